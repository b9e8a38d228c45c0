// The SOAP and WSDL end points: documents are parsed back with pugixml and
// checked with their namespaces resolved, the way a SOAP client reads them.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <string>

#include "platform/web/SoapPublisher.h"
#include "tests/support/MemoryWebExchange.h"

namespace vorlin {
namespace {

using testing::TMemoryWebRequest;
using testing::TMemoryWebResponse;

// Namespace URIs the WSDL checks compare against once prefixes are resolved, so an element is
// matched by namespace and local name and never by whatever prefix the publisher chose.
constexpr char kWsdlNs[] = "http://schemas.xmlsoap.org/wsdl/";
constexpr char kWsdlSoapNs[] = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr char kSchemaNs[] = "http://www.w3.org/2001/XMLSchema";

// Drops any prefix before the first colon: "soap:address" gives "address", and a name without a
// colon comes back whole.
std::string LocalName(const pugi::xml_node& node) {
  std::string name = node.name();
  size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Walks from node up through its ancestors to the nearest declaration of prefix; an empty prefix
// looks up the default namespace attribute "xmlns". When no ancestor declares it the result is
// empty, so an undeclared prefix never equals one of the namespace constants in the comparisons
// below.
std::string ResolvePrefix(pugi::xml_node node, const std::string& prefix) {
  std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (pugi::xml_node n = node; n; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  return {};
}

// The namespace of the element's own name: the prefix before the first colon is resolved, or the
// default namespace is used when the name has no colon.
std::string NamespaceOf(pugi::xml_node node) {
  std::string name = node.name();
  size_t colon = name.find(':');
  return ResolvePrefix(node, colon == std::string::npos ? std::string() : name.substr(0, colon));
}

// The element children of node with that namespace and local name.
std::vector<pugi::xml_node> Children(pugi::xml_node node, const std::string& ns, const std::string& local) {
  // Only element nodes count, so text and comments between children are skipped; matches keep
  // document order.
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child) == local && NamespaceOf(child) == ns)
      out.push_back(child);
  return out;
}

// Records a failure naming local unless exactly one child matches; with several it returns the
// first, with none a null node, whose attribute lookups give empty values in pugixml, so the
// checks that follow fail instead of crashing.
pugi::xml_node Child(pugi::xml_node node, const std::string& ns, const std::string& local) {
  auto children = Children(node, ns, local);
  EXPECT_EQ(children.size(), 1u) << local;
  return children.empty() ? pugi::xml_node() : children.front();
}

// A QName attribute value that must be "tns:" + one of names.
void ExpectReference(const char* value, const std::set<std::string>& names) {
  // rfind at position 0 only tests whether text starts with "tns:"; a failed ASSERT leaves just
  // this helper, and the caller goes on. substr(4) drops the prefix, so "tns:GetPortTypeList" is
  // looked up as "GetPortTypeList".
  std::string text = value;
  ASSERT_EQ(text.rfind("tns:", 0), 0u) << text;
  EXPECT_TRUE(names.count(text.substr(4))) << text;
}

// A node without a name attribute adds the empty string; duplicate names collapse into one set
// entry.
std::set<std::string> NamesOf(const std::vector<pugi::xml_node>& nodes) {
  std::set<std::string> names;
  for (const auto& node : nodes) names.insert(node.attribute("name").value());
  return names;
}

// Parses a WSDL document, checks that its parts refer to each other
// consistently, and returns the soap:address location.
std::string CheckWsdlAndGetLocation(const std::string& text) {
  // The checks follow the WSDL reference chain in order: schema elements, messages whose parts
  // name them, the port type operation whose input and output name messages, the binding naming
  // the port type, and the service port naming the binding.
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_string(text.c_str());
  // EXPECT rather than ASSERT, so that after a parse failure the remaining checks still run and
  // report what is missing.
  EXPECT_TRUE(parsed) << parsed.description();
  pugi::xml_node definitions = doc.document_element();
  EXPECT_EQ(LocalName(definitions), "definitions");
  EXPECT_EQ(NamespaceOf(definitions), kWsdlNs);
  // The target namespace must equal the published constant and also be bound to the tns prefix,
  // since every QName reference below is checked as "tns:" plus a local name.
  const std::string tns = definitions.attribute("targetNamespace").value();
  EXPECT_EQ(tns, kSoapTargetNamespace);
  EXPECT_EQ(std::string(definitions.attribute("xmlns:tns").value()), tns);

  pugi::xml_node schema = Child(Child(definitions, kWsdlNs, "types"), kSchemaNs, "schema");
  EXPECT_EQ(std::string(schema.attribute("targetNamespace").value()), tns);
  auto elements = NamesOf(Children(schema, kSchemaNs, "element"));
  EXPECT_EQ(elements, (std::set<std::string>{"GetPortTypeList", "GetPortTypeListResponse"}));

  // Each message must have exactly one part whose element is one of the two schema elements; the
  // message names gathered next are what the operation's input and output may refer to.
  auto messageNodes = Children(definitions, kWsdlNs, "message");
  for (pugi::xml_node message : messageNodes)
    ExpectReference(Child(message, kWsdlNs, "part").attribute("element").value(), elements);
  auto messages = NamesOf(messageNodes);

  pugi::xml_node portType = Child(definitions, kWsdlNs, "portType");
  EXPECT_STREQ(portType.attribute("name").value(), "IWSDLPublish");
  pugi::xml_node operation = Child(portType, kWsdlNs, "operation");
  EXPECT_STREQ(operation.attribute("name").value(), "GetPortTypeList");
  ExpectReference(Child(operation, kWsdlNs, "input").attribute("message").value(), messages);
  ExpectReference(Child(operation, kWsdlNs, "output").attribute("message").value(), messages);

  pugi::xml_node binding = Child(definitions, kWsdlNs, "binding");
  // The binding's type must name the port type checked just above.
  ExpectReference(binding.attribute("type").value(), {"IWSDLPublish"});
  pugi::xml_node soapBinding = Child(binding, kWsdlSoapNs, "binding");
  EXPECT_STREQ(soapBinding.attribute("style").value(), "document");
  EXPECT_STREQ(soapBinding.attribute("transport").value(), "http://schemas.xmlsoap.org/soap/http");
  pugi::xml_node boundOperation = Child(binding, kWsdlNs, "operation");
  EXPECT_STREQ(boundOperation.attribute("name").value(), "GetPortTypeList");
  // Both the input and the output of the bound operation must have a soap:body with literal use.
  for (const char* direction : {"input", "output"})
    EXPECT_STREQ(Child(Child(boundOperation, kWsdlNs, direction), kWsdlSoapNs, "body").attribute("use").value(),
                 "literal");

  pugi::xml_node port = Child(Child(definitions, kWsdlNs, "service"), kWsdlNs, "port");
  // The port must name this binding by the binding's own name attribute, whatever that name is.
  ExpectReference(port.attribute("binding").value(), {binding.attribute("name").value()});
  // The location is returned rather than checked, so each address case compares it with its own
  // expected text.
  return Child(port, kWsdlSoapNs, "address").attribute("location").value();
}

// One address case: securePort 0 leaves plain http on the request's server port, and a nonzero
// value switches to https on that port.
struct LocationCase {
  int securePort;
  const char* host;
  const char* serverPort;
  const char* expected;
};

TEST(WSDLPublish, AddressFollowsHostPortAndScheme) {
  // Default ports are left out of the address: http on 80 and https on 443 give no ":port". A
  // secure port replaces the server port 8080. The last host is parsed back by pugixml, so it
  // matches only if quote, angle brackets and ampersand were escaped in the attribute.
  const LocationCase cases[] = {
      {0, "example.test", "8080", "http://example.test:8080/soap/IWSDLPublish"},
      {0, "example.test", "80", "http://example.test/soap/IWSDLPublish"},
      {8443, "example.test", "8080", "https://example.test:8443/soap/IWSDLPublish"},
      {443, "example.test", "8080", "https://example.test/soap/IWSDLPublish"},
      // Whatever the client sends as host is written as attribute text, never as markup.
      {0, "a\"b<c>&d", "8080", "http://a\"b<c>&d:8080/soap/IWSDLPublish"},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.expected);
    // A fresh publisher per case, so a secure port set by an earlier case cannot carry over.
    TWSDLHTMLPublish publisher;
    publisher.SetSecurePort(c.securePort);
    TMemoryWebRequest request("GET", "/wsdl/IWSDLPublish");
    // Host and server port come from request variables, not from the request path.
    request.SetVariable(rvHost, c.host);
    request.SetVariable(rvServerPort, c.serverPort);
    TMemoryWebResponse response(request);
    // ASSERT inside the loop ends the whole test at the first case that is not dispatched.
    ASSERT_TRUE(publisher.DispatchRequest(request, response));
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.ContentType(), "text/xml; charset=utf-8");
    EXPECT_EQ(CheckWsdlAndGetLocation(response.Content()), c.expected);
  }
}

TEST(WSDLPublish, PathsUnderTheMask) {
  struct Case {
    const char* path;
    int status;
    const char* contentType;
  };
  // Matching under the mask ignores case, so "/WSDL/iwsdlpublish" still gets the WSDL; the bare
  // root, with or without a slash, gives the HTML list; an unknown interface gives a 404 HTML
  // page; "/wsdlx" still falls under the "/wsdl*" mask and gets the same 404.
  const Case cases[] = {
      {"/wsdl", 200, "text/html; charset=utf-8"},
      {"/wsdl/", 200, "text/html; charset=utf-8"},
      {"/WSDL/iwsdlpublish", 200, "text/xml; charset=utf-8"},
      {"/wsdl/IUnknownThing", 404, "text/html; charset=utf-8"},
      {"/wsdlx", 404, "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TWSDLHTMLPublish publisher;
    TMemoryWebRequest request("POST", c.path);
    TMemoryWebResponse response(request);
    // Every case reports dispatched, the 404s included, because the publisher writes those answers
    // itself; POST is accepted for these paths just as GET is.
    EXPECT_TRUE(publisher.DispatchRequest(request, response));
    EXPECT_EQ(response.StatusCode(), c.status);
    EXPECT_EQ(response.ContentType(), c.contentType);
  }
}

TEST(WSDLPublish, ServiceInfoPageLinksTheWsdl) {
  TWSDLHTMLPublish publisher;
  TMemoryWebRequest request("GET", "/");
  TMemoryWebResponse response(request);
  bool handled = false;
  // Called directly rather than through dispatch; the result is reported through the handled out
  // parameter.
  publisher.ServiceInfo(request, response, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(response.StatusCode(), 200);
  EXPECT_EQ(response.ContentType(), "text/html; charset=utf-8");
  const std::string page = response.Content();
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/wsdl/IWSDLPublish\">"), std::string::npos);
  EXPECT_NE(page.find("GetPortTypeList"), std::string::npos);
}

// ---- the SOAP end point ----

struct SoapResult {
  int status;
  std::string contentType;
  // doc owns the parsed reply and body is a handle into it, so the struct is filled in place by
  // Call; a pugi::xml_document cannot be copied.
  pugi::xml_document doc;
  pugi::xml_node body;
};

// A failed ASSERT here leaves only this helper, and the test goes on with whatever was filled in.
// Every reply, fault or not, must parse as an envelope in the SOAP envelope namespace with one
// Body.
void Call(const std::string& method, const std::string& envelope, SoapResult& result) {
  THTTPSoapDispatcher dispatcher;
  // The envelope text is the request body; the path is fixed to the published interface.
  TMemoryWebRequest request(method, "/soap/IWSDLPublish", envelope);
  TMemoryWebResponse response(request);
  ASSERT_TRUE(dispatcher.DispatchRequest(request, response));
  result.status = response.StatusCode();
  result.contentType = response.ContentType();
  const std::string content = response.Content();
  ASSERT_TRUE(result.doc.load_string(content.c_str())) << content;
  pugi::xml_node envelopeNode = result.doc.document_element();
  ASSERT_EQ(LocalName(envelopeNode), "Envelope");
  ASSERT_EQ(NamespaceOf(envelopeNode), kSoapEnvelopeNamespace);
  result.body = Child(envelopeNode, kSoapEnvelopeNamespace, "Body");
}

// Builds a SOAP 1.1 envelope with prefix e; header, when given, is inserted as raw text just
// before Body.
std::string Envelope(const std::string& body, const std::string& header = "") {
  return "<?xml version=\"1.0\"?>"
         "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
         header + "<e:Body>" + body + "</e:Body></e:Envelope>";
}

TEST(SoapEndPoint, GetPortTypeListAnswersThePublishedPortTypes) {
  SoapResult result;
  // The operation element carries a prefix bound to the target namespace.
  Call("POST", Envelope("<m:GetPortTypeList xmlns:m=\"http://tempuri.org/\"/>"), result);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.contentType, "text/xml; charset=utf-8");
  pugi::xml_node answer = Child(result.body, kSoapTargetNamespace, "GetPortTypeListResponse");
  auto portTypes = Children(answer, kSoapTargetNamespace, "PortType");
  ASSERT_EQ(portTypes.size(), 1u);
  EXPECT_STREQ(portTypes[0].text().get(), "IWSDLPublish");
}

TEST(SoapEndPoint, DefaultNamespaceAndIgnorableHeaderAreAccepted) {
  SoapResult result;
  // A default namespace instead of a prefix, an explicit end tag, and a header entry whose
  // mustUnderstand is "0", which must not lead to a fault.
  Call("POST",
       Envelope("<GetPortTypeList xmlns=\"http://tempuri.org/\"></GetPortTypeList>",
                "<e:Header><t:Trace xmlns:t=\"urn:x\" e:mustUnderstand=\"0\">1</t:Trace></e:Header>"),
       result);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(Children(result.body, kSoapTargetNamespace, "GetPortTypeListResponse").size(), 1u);
}

TEST(SoapEndPoint, FaultsForBadRequests) {
  struct Case {
    const char* title;
    std::string envelope;
    const char* faultCode;
  };
  // Any content error gets a Client fault, a DTD included even though the body is valid. An
  // envelope in another namespace gets VersionMismatch, and a header entry with mustUnderstand "1"
  // gets MustUnderstand though its body is a valid call.
  const Case cases[] = {
      {"unknown operation", Envelope("<m:DeleteEverything xmlns:m=\"http://tempuri.org/\"/>"), "Client"},
      {"known name in another namespace", Envelope("<m:GetPortTypeList xmlns:m=\"urn:other\"/>"), "Client"},
      {"malformed XML", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>", "Client"},
      {"not XML at all", "hello", "Client"},
      {"empty request", "", "Client"},
      {"no envelope", "<GetPortTypeList xmlns=\"http://tempuri.org/\"/>", "Client"},
      {"empty body", Envelope(""), "Client"},
      {"DTD", "<!DOCTYPE e:Envelope [<!ENTITY x \"y\">]>" + Envelope("<m:GetPortTypeList xmlns:m=\"http://tempuri.org/\"/>"),
       "Client"},
      {"SOAP 1.2 envelope",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>", "VersionMismatch"},
      {"header that must be understood",
       Envelope("<m:GetPortTypeList xmlns:m=\"http://tempuri.org/\"/>",
                "<e:Header><t:Tx xmlns:t=\"urn:x\" e:mustUnderstand=\"1\"/></e:Header>"),
       "MustUnderstand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SoapResult result;
    Call("POST", c.envelope, result);
    EXPECT_EQ(result.status, 500);
    EXPECT_EQ(result.contentType, "text/xml; charset=utf-8");
    pugi::xml_node fault = Child(result.body, kSoapEnvelopeNamespace, "Fault");
    // faultcode is a QName in the envelope's namespace.
    pugi::xml_node code = fault.child("faultcode");
    const std::string codeText = code.text().get();
    // "soap:Client" splits at the colon; the prefix must be declared and resolve, from faultcode
    // upward, to the envelope namespace, whatever prefix is used.
    const size_t colon = codeText.find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(codeText.substr(colon + 1), c.faultCode);
    EXPECT_EQ(ResolvePrefix(code, codeText.substr(0, colon)), kSoapEnvelopeNamespace);
    EXPECT_EQ(NamespaceOf(fault), kSoapEnvelopeNamespace);
    // The fault must carry a non-empty faultstring.
    EXPECT_STRNE(fault.child("faultstring").text().get(), "");
  }
}

TEST(SoapEndPoint, OnlyPostIsAccepted) {
  THTTPSoapDispatcher dispatcher;
  // The dispatcher still reports the request as handled, answering 405 with an Allow header of
  // POST and a Client fault; the content check relies on the literal prefix "soap".
  TMemoryWebRequest request("GET", "/soap");
  TMemoryWebResponse response(request);
  EXPECT_TRUE(dispatcher.DispatchRequest(request, response));
  EXPECT_EQ(response.StatusCode(), 405);
  EXPECT_EQ(response.GetStringVariable(rsAllow), "POST");
  EXPECT_NE(response.Content().find("faultcode>soap:Client<"), std::string::npos);
}

TEST(SoapEndPoint, MasksOfBothComponents) {
  THTTPSoapDispatcher soap;
  TWSDLHTMLPublish wsdl;
  // Mask text keeps its trailing wildcard; matching ignores case and starts at the path's
  // beginning, so "/x/soap" does not match.
  EXPECT_EQ(soap.DispatchMask().Text(), "/soap*");
  EXPECT_EQ(wsdl.DispatchMask().Text(), "/wsdl*");
  EXPECT_TRUE(soap.DispatchMask().Matches("/SOAP/IWSDLPublish"));
  EXPECT_FALSE(soap.DispatchMask().Matches("/x/soap"));
  // The method type is any, so the POST-only answer of the previous test comes from the dispatcher
  // itself.
  EXPECT_EQ(soap.DispatchMethodType(), TMethodType::mtAny);
  soap.SetEnabled(false);
  EXPECT_FALSE(soap.DispatchEnabled());
}

}  // namespace
}  // namespace vorlin
