/*
 * Answers SOAP 1.1 requests over HTTP and publishes the WSDL and an HTML overview for the port
 * types in kPortTypes. InvokeSoapRequest checks the envelope and mandatory headers, then hands the
 * first Body element to InvokeOperation; every failure becomes a fault envelope with status 500.
 * THTTPSoapDispatcher accepts only POST, and exceptions thrown during invocation become Server
 * faults. TWSDLHTMLPublish maps the path after its mask's fixed prefix to the service page, a WSDL
 * built by the Append* helpers, or a 404. Documents are built with pugixml and saved as indented
 * UTF-8 text.
 */
#include "platform/web/SoapPublisher.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "platform/core/HtmlText.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

constexpr char kXmlContentType[] = "text/xml; charset=utf-8";
constexpr char kHtmlContentType[] = "text/html; charset=utf-8";
constexpr char kWsdlNamespace[] = "http://schemas.xmlsoap.org/wsdl/";
constexpr char kWsdlSoapNamespace[] = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr char kSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
constexpr char kSoapHttpTransport[] = "http://schemas.xmlsoap.org/soap/http";
constexpr char kSoap12EnvelopeNamespace[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kGetPortTypeList[] = "GetPortTypeList";

// The element names of the one published operation, in the document/literal
// wrapped style: the request wrapper is the operation's name, the response
// wrapper gets "Response" appended, each port type name is a <PortType>.
constexpr char kGetPortTypeListResponse[] = "GetPortTypeListResponse";
constexpr char kPortTypeElement[] = "PortType";

// Collects each chunk that pugixml writes during save into one string.
struct TStringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

std::string SaveDocument(const pugi::xml_document& doc) {
  TStringWriter writer;
  // Indents with two spaces and writes UTF-8; the declaration node added by NewDocument is written
  // as the first line.
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return std::move(writer.text);
}

pugi::xml_document NewDocument() {
  pugi::xml_document doc;
  // Adds a version 1.0, UTF-8 XML declaration, so every saved document starts with it.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  return doc;
}

pugi::xml_node AppendChild(pugi::xml_node parent, const char* name,
                           std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
  pugi::xml_node node = parent.append_child(name);
  // Attributes are added in the order given, so the WSDL root lists its namespace declarations as
  // written.
  for (const auto& [key, value] : attributes) node.append_attribute(key) = value;
  return node;
}

// A new envelope whose Body is returned.
pugi::xml_node AppendEnvelopeBody(pugi::xml_document& doc) {
  // The "soap" prefix bound here is also the prefix that SoapFaultEnvelope puts on fault codes.
  pugi::xml_node envelope = AppendChild(doc, "soap:Envelope", {{"xmlns:soap", kSoapEnvelopeNamespace}});
  return envelope.append_child("soap:Body");
}

// --- reading namespaced XML (pugixml keeps names as written) ---

std::string_view LocalName(std::string_view qualified) {
  // Splits at the first colon: "soap:Body" gives "Body", and a name without a colon is returned
  // whole.
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view Prefix(std::string_view qualified) {
  size_t colon = qualified.find(':');
  // An unprefixed name yields an empty prefix, which ResolvePrefix looks up as the default
  // namespace.
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

// The namespace that a prefix stands for at node; "" when undeclared (or the
// default namespace when the prefix is empty and none is declared).
std::string_view ResolvePrefix(pugi::xml_node node, std::string_view prefix) {
  // The lookup key is the attribute name as written: "xmlns" for the default namespace, else
  // "xmlns:" plus the prefix.
  std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  // Walks from the node through its ancestors, so the nearest declaration wins; the returned view
  // points into the document and lives only as long as it does.
  for (pugi::xml_node n = node; n; n = n.parent()) {
    pugi::xml_attribute attribute = n.attribute(declaration.c_str());
    if (attribute) return attribute.value();
  }
  return {};
}

bool IsElement(pugi::xml_node node, std::string_view ns, std::string_view local) {
  // Compares the local name first, so the ancestor walk in ResolvePrefix runs only for matching
  // names.
  return node.type() == pugi::node_element && LocalName(node.name()) == local &&
         ResolvePrefix(node, Prefix(node.name())) == ns;
}

pugi::xml_node FirstElementChild(pugi::xml_node node) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) return child;
  return {};
}

// SOAP 1.1: a header entry with mustUnderstand="1" that the receiver does not
// know must fail the call. This end point knows no header entries.
pugi::xml_node FirstMandatoryHeader(pugi::xml_node header) {
  for (pugi::xml_node entry : header.children()) {
    if (entry.type() != pugi::node_element) continue;
    for (pugi::xml_attribute attribute : entry.attributes()) {
      std::string_view name = attribute.name();
      // An unprefixed mustUnderstand attribute is ignored; only one whose prefix resolves to the
      // envelope namespace counts.
      if (LocalName(name) != "mustUnderstand" || Prefix(name).empty()) continue;
      if (ResolvePrefix(entry, Prefix(name)) != kSoapEnvelopeNamespace) continue;
      std::string_view value = attribute.value();
      // Only "1" and "true" make an entry mandatory, so "0", "false" or any other value lets the
      // entry pass unread.
      if (value == "1" || value == "true") return entry;
    }
  }
  return {};
}

// Every fault uses status 500, whichever fault code it carries.
TSoapAnswer Fault(std::string_view code, std::string_view text) { return {500, SoapFaultEnvelope(code, text)}; }

std::string GetPortTypeListResponse() {
  pugi::xml_document doc = NewDocument();
  pugi::xml_node wrapper = AppendChild(AppendEnvelopeBody(doc), kGetPortTypeListResponse,
                                       {{"xmlns", kSoapTargetNamespace}});
  for (const std::string& portType : PublishedPortTypes())
    wrapper.append_child(kPortTypeElement).text().set(portType.c_str());
  return SaveDocument(doc);
}

TSoapAnswer InvokeOperation(pugi::xml_node operation) {
  // Resolved before the match so the fault text can show the namespace the caller actually used.
  std::string_view ns = ResolvePrefix(operation, Prefix(operation.name()));
  // Matching needs both the local name and the target namespace, so the right name in another
  // namespace still gets an unknown-operation fault.
  if (IsElement(operation, kSoapTargetNamespace, kGetPortTypeList)) return {200, GetPortTypeListResponse()};
  return Fault("Client", "Unknown operation \"" + std::string(LocalName(operation.name())) + "\" in namespace \"" +
                             std::string(ns) + "\"");
}

// --- WSDL ---

struct TPortTypeInfo {
  const char* name;
  const char* operation;
};

constexpr TPortTypeInfo kPortTypes[] = {{kWSDLPublishPortType, kGetPortTypeList}};

const TPortTypeInfo* FindPortType(std::string_view name) {
  // Names are compared with SameText, and the first entry that matches is returned.
  for (const TPortTypeInfo& info : kPortTypes)
    if (SameText(info.name, name)) return &info;
  return nullptr;
}

void AppendTypes(pugi::xml_node definitions) {
  pugi::xml_node schema = AppendChild(AppendChild(definitions, "wsdl:types"), "xs:schema",
                                      {{"targetNamespace", kSoapTargetNamespace},
                                       {"elementFormDefault", "qualified"}});
  // The request wrapper is declared as an empty sequence, so the operation takes no arguments.
  AppendChild(AppendChild(AppendChild(schema, "xs:element", {{"name", kGetPortTypeList}}), "xs:complexType"),
              "xs:sequence");
  pugi::xml_node sequence =
      AppendChild(AppendChild(AppendChild(schema, "xs:element", {{"name", kGetPortTypeListResponse}}),
                              "xs:complexType"),
                  "xs:sequence");
  // minOccurs 0 and maxOccurs unbounded allow a response with any number of PortType strings, none
  // included.
  AppendChild(sequence, "xs:element",
              {{"name", kPortTypeElement}, {"type", "xs:string"}, {"minOccurs", "0"}, {"maxOccurs", "unbounded"}});
}

void AppendMessages(pugi::xml_node definitions, const TPortTypeInfo& info) {
  // For operation "GetPortTypeList" this gives messages "GetPortTypeListRequest" and
  // "GetPortTypeListResponse", whose parts refer to elements tns:GetPortTypeList and
  // tns:GetPortTypeListResponse.
  const std::string request = std::string(info.operation) + "Request";
  const std::string response = std::string(info.operation) + "Response";
  const std::string requestElement = std::string("tns:") + info.operation;
  const std::string responseElement = "tns:" + response;
  AppendChild(AppendChild(definitions, "wsdl:message", {{"name", request.c_str()}}), "wsdl:part",
              {{"name", "parameters"}, {"element", requestElement.c_str()}});
  AppendChild(AppendChild(definitions, "wsdl:message", {{"name", response.c_str()}}), "wsdl:part",
              {{"name", "parameters"}, {"element", responseElement.c_str()}});
}

void AppendPortType(pugi::xml_node definitions, const TPortTypeInfo& info) {
  // These message names must match the ones AppendMessages declares, because both are built from
  // the operation name the same way.
  const std::string input = std::string("tns:") + info.operation + "Request";
  const std::string output = std::string("tns:") + info.operation + "Response";
  pugi::xml_node operation = AppendChild(AppendChild(definitions, "wsdl:portType", {{"name", info.name}}),
                                         "wsdl:operation", {{"name", info.operation}});
  AppendChild(operation, "wsdl:input", {{"message", input.c_str()}});
  AppendChild(operation, "wsdl:output", {{"message", output.c_str()}});
}

void AppendBinding(pugi::xml_node definitions, const TPortTypeInfo& info) {
  const std::string binding = std::string(info.name) + "Binding";
  const std::string type = std::string("tns:") + info.name;
  // The soapAction is the target namespace, the port type name, "/" and the operation name joined
  // together.
  const std::string action = std::string(kSoapTargetNamespace) + info.name + "/" + info.operation;
  pugi::xml_node node =
      AppendChild(definitions, "wsdl:binding", {{"name", binding.c_str()}, {"type", type.c_str()}});
  AppendChild(node, "soap:binding", {{"style", "document"}, {"transport", kSoapHttpTransport}});
  pugi::xml_node operation = AppendChild(node, "wsdl:operation", {{"name", info.operation}});
  AppendChild(operation, "soap:operation", {{"soapAction", action.c_str()}, {"style", "document"}});
  AppendChild(AppendChild(operation, "wsdl:input"), "soap:body", {{"use", "literal"}});
  AppendChild(AppendChild(operation, "wsdl:output"), "soap:body", {{"use", "literal"}});
}

void AppendService(pugi::xml_node definitions, const TPortTypeInfo& info, const std::string& location) {
  const std::string service = std::string(info.name) + "Service";
  const std::string port = std::string(info.name) + "Port";
  // Refers to the binding by the name that AppendBinding gives it: port type name plus "Binding".
  const std::string binding = std::string("tns:") + info.name + "Binding";
  pugi::xml_node node = AppendChild(definitions, "wsdl:service", {{"name", service.c_str()}});
  pugi::xml_node portNode =
      AppendChild(node, "wsdl:port", {{"name", port.c_str()}, {"binding", binding.c_str()}});
  AppendChild(portNode, "soap:address", {{"location", location.c_str()}});
}

// --- the service information page ---


std::string ServiceInfoPage() {
  std::string rows;
  for (const TPortTypeInfo& info : kPortTypes) {
    // The escaped name is used both in the link text and in the href path.
    const std::string name = HtmlEscape(info.name);
    rows += "<tr><td>" + name + "</td><td>" + HtmlEscape(info.operation) + "</td><td><a href=\"/wsdl/" + name +
            "\">/wsdl/" + name + "</a></td></tr>\n";
  }
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<title>Web services</title>\n"
         "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
         "th,td{border:1px solid #bbb;padding:.3em .8em;text-align:left}</style>\n"
         "</head>\n"
         "<body>\n"
         "<h1>Web services</h1>\n"
         "<table>\n"
         "<tr><th>Port type</th><th>Operations</th><th>WSDL</th></tr>\n" +
         rows +
         "</table>\n"
         "</body>\n"
         "</html>\n";
}

void AnswerXml(TWebResponse& response, int status, const std::string& body) {
  response.SetStatusCode(status);
  response.SetContentType(kXmlContentType);
  response.SetContent(body);
}

}  // namespace

const std::vector<std::string>& PublishedPortTypes() {
  // Built once on first use; static initialisation in C++ makes concurrent first calls wait for
  // that one build.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const TPortTypeInfo& info : kPortTypes) v.emplace_back(info.name);
    return v;
  }();
  return names;
}

std::string SoapFaultEnvelope(std::string_view faultCode, std::string_view faultString) {
  pugi::xml_document doc = NewDocument();
  pugi::xml_node fault = AppendEnvelopeBody(doc).append_child("soap:Fault");
  // faultcode and faultstring are unqualified in SOAP 1.1.
  fault.append_child("faultcode").text().set(("soap:" + std::string(faultCode)).c_str());
  // Copied into a std::string so that pugixml gets a NUL-terminated string.
  fault.append_child("faultstring").text().set(std::string(faultString).c_str());
  return SaveDocument(doc);
}

TSoapAnswer InvokeSoapRequest(std::string_view requestXml) {
  pugi::xml_document doc;
  // No entity of a DTD is ever expanded by pugixml; a DTD is refused anyway,
  // as SOAP forbids one in a message.
  pugi::xml_parse_result parsed =
      doc.load_buffer(requestXml.data(), requestXml.size(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed)
    return Fault("Client", std::string("Malformed XML: ") + parsed.description() + " at offset " +
                               std::to_string(parsed.offset));
  // Only top-level nodes are checked, since a DOCTYPE can only occur there.
  for (pugi::xml_node node : doc.children())
    if (node.type() == pugi::node_doctype) return Fault("Client", "A SOAP message must not contain a DTD");

  pugi::xml_node envelope = doc.document_element();
  // A document without any element has an empty name here, so it also gets this fault.
  if (LocalName(envelope.name()) != "Envelope") return Fault("Client", "The document is no SOAP envelope");
  std::string_view envelopeNs = ResolvePrefix(envelope, Prefix(envelope.name()));
  if (envelopeNs != kSoapEnvelopeNamespace) {
    // A SOAP 1.2 envelope gets its own message; any other namespace, an empty one included, is
    // named in the fault.
    if (envelopeNs == kSoap12EnvelopeNamespace)
      return Fault("VersionMismatch", "Only SOAP 1.1 envelopes are accepted");
    return Fault("VersionMismatch", "Unknown envelope namespace \"" + std::string(envelopeNs) + "\"");
  }

  pugi::xml_node body;
  // Every Header before the Body is checked, and other children are ignored; the loop stops at the
  // first Body, so headers after it are never examined.
  for (pugi::xml_node child : envelope.children()) {
    if (IsElement(child, kSoapEnvelopeNamespace, "Header")) {
      pugi::xml_node mandatory = FirstMandatoryHeader(child);
      if (mandatory)
        return Fault("MustUnderstand",
                     "Header entry \"" + std::string(LocalName(mandatory.name())) + "\" is not understood");
    } else if (IsElement(child, kSoapEnvelopeNamespace, "Body")) {
      body = child;
      break;
    }
  }
  if (!body) return Fault("Client", "The envelope has no Body");
  // Only the first element child of the Body is invoked, and any further elements are ignored.
  pugi::xml_node operation = FirstElementChild(body);
  if (!operation) return Fault("Client", "The Body names no operation");
  return InvokeOperation(operation);
}

void TSoapDispatchComponent::SetPathInfo(std::string_view pathInfo) {
  // The mask is rebuilt only when the path text actually changes.
  if (pathInfo == pathInfo_) return;
  pathInfo_ = pathInfo;
  mask_ = TWebPathMask(pathInfo);
}

void TWSDLHTMLPublish::ServiceInfo(TWebRequest&, TWebResponse& response, bool& handled) {
  response.SetStatusCode(200);
  response.SetContentType(kHtmlContentType);
  // The page is built once and then reused, since it depends only on kPortTypes.
  static const std::string page = ServiceInfoPage();
  response.SetContent(page);
  handled = true;
}

std::string TWSDLHTMLPublish::SoapLocation(TWebRequest& request) const {
  std::string host = request.Host();
  if (host.empty()) host = "localhost";
  const bool secure = securePort_ != 0;
  // With no secure port set, the request's own port is used after trimming; a secure port replaces
  // it and switches the scheme to https.
  std::string port = secure ? std::to_string(securePort_) : Trim(request.ServerPort());
  const char* defaultPort = secure ? "443" : "80";
  std::string location = secure ? "https://" : "http://";
  location += host;
  if (!port.empty() && port != defaultPort) location += ":" + port;
  location += "/soap/";
  return location;
}

std::string TWSDLHTMLPublish::WSDLDocument(TWebRequest& request, std::string_view portType) const {
  const TPortTypeInfo* info = FindPortType(portType);
  // An unknown port type yields an empty string, which DispatchRequest answers with a 404.
  if (info == nullptr) return {};
  pugi::xml_document doc = NewDocument();
  const std::string serviceName = std::string(info->name) + "Service";
  pugi::xml_node definitions = AppendChild(doc, "wsdl:definitions",
                                           {{"name", serviceName.c_str()},
                                            {"targetNamespace", kSoapTargetNamespace},
                                            {"xmlns:wsdl", kWsdlNamespace},
                                            {"xmlns:soap", kWsdlSoapNamespace},
                                            {"xmlns:xs", kSchemaNamespace},
                                            {"xmlns:tns", kSoapTargetNamespace}});
  AppendTypes(definitions);
  AppendMessages(definitions, *info);
  AppendPortType(definitions, *info);
  AppendBinding(definitions, *info);
  // The endpoint address is the /soap/ location followed by the port type name.
  AppendService(definitions, *info, SoapLocation(request) + info->name);
  return SaveDocument(doc);
}

bool TWSDLHTMLPublish::DispatchRequest(TWebRequest& request, TWebResponse& response) {
  // What follows the mask's fixed beginning ("/wsdl" of "/wsdl*") names the
  // port type.
  std::string_view root = DispatchMask().Text();
  // Cuts the mask at its first wildcard character; a mask without one is kept whole.
  root = root.substr(0, root.find_first_of("*?["));
  const std::string path = request.PathInfo();
  std::string_view rest = path;
  // A path that does not start with the root is kept whole, so it reaches the port-type lookup as
  // it stands.
  if (StartsText(root, rest)) rest.remove_prefix(root.size());
  // "/wsdl" and "/wsdl/" both show the service information page.
  if (rest.empty() || rest == "/") {
    bool handled = true;
    ServiceInfo(request, response, handled);
    return true;
  }
  // The rest must start with "/", so "/wsdl/X" looks up "X" while "/wsdlX" goes straight to the
  // 404 page.
  std::string document = rest.front() == '/' ? WSDLDocument(request, rest.substr(1)) : std::string();
  if (document.empty()) {
    response.SetStatusCode(404);
    response.SetContentType(kHtmlContentType);
    response.SetContent("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Not found</title></head>"
                        "<body><h1>No such port type</h1></body></html>\n");
    return true;
  }
  AnswerXml(response, 200, document);
  return true;
}

bool THTTPSoapDispatcher::DispatchRequest(TWebRequest& request, TWebResponse& response) {
  if (request.MethodType() != TMethodType::mtPost) {
    // A 405 answer carries an Allow header naming POST, together with a Client fault.
    response.SetStringVariable(rsAllow, "POST");
    AnswerXml(response, 405, SoapFaultEnvelope("Client", "SOAP requests must use the POST method"));
    return true;
  }
  TSoapAnswer answer;
  try {
    // Exceptions from parsing or invocation become a Server fault with status 500 and the
    // exception text as the fault string.
    answer = InvokeSoapRequest(request.Content());
  } catch (const std::exception& error) {
    answer = Fault("Server", error.what());
  }
  AnswerXml(response, answer.StatusCode, answer.Envelope);
  return true;
}

}  // namespace vorlin
