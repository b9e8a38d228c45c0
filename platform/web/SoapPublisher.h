// The SOAP and WSDL end points of the web dispatch framework. The process
// publishes one port type, the publisher's own IWSDLPublish, whose single
// operation GetPortTypeList returns the names of the published port types.
//
//   TWSDLHTMLPublish (dispatch component, "wsdl*", any method):
//     "/wsdl", "/wsdl/"        the service information page (HTML)
//     "/wsdl/<port type>"      the WSDL 1.1 document of that port type
//     anything else under it   404
//   THTTPSoapDispatcher (dispatch component, "soap*", any method):
//     POST                     a SOAP 1.1 envelope in, a response or Fault out
//     any other method         405 with "Allow: POST" and a Client Fault
//
// The WSDL uses the document/literal (wrapped) style. Its soap:address is
// built from the request's host and port and the scheme: "https" with the
// secure port when secure locations are on, otherwise "http" with the port
// the request came to. XML documents are sent as "text/xml; charset=utf-8".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/web/WebModule.h"

namespace vorlin {

inline constexpr char kWSDLPublishPortType[] = "IWSDLPublish";
// The placeholder target namespace of the published documents and messages.
inline constexpr char kSoapTargetNamespace[] = "http://tempuri.org/";
inline constexpr char kSoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// The names of the published port types, in publishing order.
const std::vector<std::string>& PublishedPortTypes();

// The outcome of one SOAP call: HTTP status (200, 500 for a Fault) and the
// response envelope.
struct TSoapAnswer {
  int StatusCode = 200;
  std::string Envelope;
};

// Answers one SOAP 1.1 request envelope: GetPortTypeList of IWSDLPublish, or
// a Fault (Client for malformed XML, a DTD, a wrong envelope, an unknown
// operation or a header that must be understood; VersionMismatch for another
// envelope namespace).
TSoapAnswer InvokeSoapRequest(std::string_view requestXml);

// A SOAP 1.1 Fault envelope; faultCode is the local part ("Client", "Server").
std::string SoapFaultEnvelope(std::string_view faultCode, std::string_view faultString);

// A dispatch component with the usual enabled flag, method type any and a
// path mask.
class TSoapDispatchComponent : public IWebDispatch {
 public:
  explicit TSoapDispatchComponent(std::string_view pathInfo) : pathInfo_(pathInfo), mask_(pathInfo) {}

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  const std::string& PathInfo() const { return pathInfo_; }
  void SetPathInfo(std::string_view pathInfo);

  bool DispatchEnabled() const override { return enabled_; }
  TMethodType DispatchMethodType() const override { return TMethodType::mtAny; }
  const TWebPathMask& DispatchMask() const override { return mask_; }

 private:
  bool enabled_ = true;
  std::string pathInfo_;
  TWebPathMask mask_;
};

class TWSDLHTMLPublish : public TSoapDispatchComponent {
 public:
  TWSDLHTMLPublish() : TSoapDispatchComponent("wsdl*") {}

  // Secure locations: "https" and this port (443 is left out of the URL).
  // 0 publishes plain "http" locations with the request's own port.
  int SecurePort() const { return securePort_; }
  void SetSecurePort(int port) { securePort_ = port; }

  // Writes the service information page into the response; handled = true.
  void ServiceInfo(TWebRequest& request, TWebResponse& response, bool& handled);
  // The URL of the SOAP end point as seen by this request's client.
  std::string SoapLocation(TWebRequest& request) const;
  // The WSDL document of a published port type ("" when there is no such
  // port type; names compare regardless of case).
  std::string WSDLDocument(TWebRequest& request, std::string_view portType) const;

  bool DispatchRequest(TWebRequest& request, TWebResponse& response) override;

 private:
  int securePort_ = 0;
};

class THTTPSoapDispatcher : public TSoapDispatchComponent {
 public:
  THTTPSoapDispatcher() : TSoapDispatchComponent("soap*") {}

  bool DispatchRequest(TWebRequest& request, TWebResponse& response) override;
};

}  // namespace vorlin
