// The server's HTTP listener and the bridge from one parsed HTTP request to
// the web request and web response objects that the web modules work on.
//
// A listener runs the phases of the HTTP layer with the server's filters:
// its connect and headers hooks (client address, user agent), then for GET,
// HEAD and POST the forced redirect to HTTPS, the before-command hook (the
// static files; a quick command hook may answer them on the event loop
// instead), and finally the web request handler, which gets a
// TIdHTTPAppRequest and a TIdHTTPAppResponse. A request that no module
// handles is answered 404; one that the handler has no room for, 503 with
// Retry-After at once; one for which no module can be had (its options
// cannot be read), 500 with the reference of its log line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/HttpServer.h"
#include "platform/web/HTTPApp.h"

namespace vorlin {

class TLX_WebServerOptions;

// The hooks that the listener's owner installs.
// On a worker thread, for every GET, HEAD and POST before the web modules;
// sets handled when it answered the request.
using TBeforeCommandProc = std::function<void(THttpContext& context, bool& handled)>;
// On the event loop, for GET, HEAD and POST of plain connections, after the
// redirect to HTTPS: answers the request when it can without waiting (and
// then returns true), or leaves it untouched to the before-command hook and
// the web modules on a worker. Must not block.
using TQuickCommandProc = std::function<bool(THttpContext& context)>;
// On the event loop, before anything of the connection is read; false closes
// it without an answer. Must not block.
using TConnectProc = std::function<bool(const std::string& peerIP)>;
// On the event loop, once the header is in; false refuses the request (403,
// empty body). Must not block.
using THeadersAvailableProc = std::function<bool(const THttpRequestInfo& request)>;

class TIdHTTPWebBrokerBridge : private THttpServerEvents {
 public:
  TIdHTTPWebBrokerBridge();
  // Deactivates the listener (waits for the connections in work).
  ~TIdHTTPWebBrokerBridge() override;

  TIdHTTPWebBrokerBridge(const TIdHTTPWebBrokerBridge&) = delete;
  TIdHTTPWebBrokerBridge& operator=(const TIdHTTPWebBrokerBridge&) = delete;

  // Set before activating; an empty hook lets everything pass.
  void SetBeforeCommand(TBeforeCommandProc proc) { beforeCommand_ = std::move(proc); }
  void SetQuickCommand(TQuickCommandProc proc) { quickCommand_ = std::move(proc); }
  void SetOnConnect(TConnectProc proc) { onConnect_ = std::move(proc); }
  void SetOnHeadersAvailable(THeadersAvailableProc proc) { onHeaders_ = std::move(proc); }
  // The server options whose force_https and SSLPort apply; none: no redirect.
  // They must outlive the listener's activity.
  void SetOptions(const TLX_WebServerOptions* options) { options_ = options; }

  int DefaultPort() const { return server_.Port(); }
  void SetDefaultPort(int port) { server_.SetPort(port); }
  // Makes this the HTTPS listener.
  void SetTls(const TTlsSettings& settings) { server_.SetTls(settings); }
  THttpLimits& Limits() { return server_.Limits(); }

  bool Active() const { return server_.Active(); }
  // Activating binds the port and loads the TLS files; errors leave as
  // exceptions (port in use, certificate or key unusable).
  void SetActive(bool active);
  // Closes the client connections (see THttpServer::CloseConnections); how
  // many there were.
  int CloseConnections() { return server_.CloseConnections(); }

 private:
  bool OnConnect(const std::string& peerIP) override;
  bool OnHeadersAvailable(const THttpRequestInfo& request) override;
  void OnCommand(THttpContext& context) override;
  bool OnQuickCommand(THttpContext& context) override;
  bool RedirectToHttps(THttpContext& context);
  void PassToWebModules(THttpContext& context);

  THttpServer server_;
  const TLX_WebServerOptions* options_ = nullptr;
  TBeforeCommandProc beforeCommand_;
  TQuickCommandProc quickCommand_;
  TConnectProc onConnect_;
  THeadersAvailableProc onHeaders_;
};

using TIdHTTPWEbBrokerBridgeList = std::vector<std::unique_ptr<TIdHTTPWebBrokerBridge>>;

// A web request over one HTTP request. Query and content are both the
// combined parameters: the body, then "&" and the query string when the
// request line has one (the query string alone when the body is empty).
class TIdHTTPAppRequest : public TWebRequest {
 public:
  // Takes every cookie the client sent, URL-decoded, into the cookie fields;
  // a malformed escape throws "Error decoding URL style (%XX) encoded string
  // at position N".
  explicit TIdHTTPAppRequest(THttpContext& context);

  std::string GetStringVariable(int index) override;
  std::string GetFieldByName(const std::string& name) override;
  int ReadClient(char* buffer, int count) override;
  int WriteClient(const char* buffer, int count) override;
  bool WriteHeaders(int statusCode, const std::string& reasonString, const std::string& headers) override;
  std::string TranslateURI(const std::string& uri) override { return uri; }
  bool IsSecure() override;

  THttpContext& Context() { return context_; }

 private:
  std::string Header(const char* name) const;

  THttpContext& context_;
  std::string parameters_;
  size_t readCursor_ = 0;
};

// A web response over the HTTP response record of the same exchange.
class TIdHTTPAppResponse : public TWebResponse {
 public:
  // Status 200, content type "text/html", no dates set.
  explicit TIdHTTPAppResponse(TIdHTTPAppRequest& request);

  // Indices outside the tables throw "Invalid Index N in TIdHTTPAppResponse.<operation>".
  std::string GetStringVariable(int index) override;
  void SetStringVariable(int index, const std::string& value) override;
  TDateTime GetDateVariable(int index) override;
  void SetDateVariable(int index, TDateTime value) override;
  int64_t GetIntegerVariable(int index) override;
  void SetIntegerVariable(int index, int64_t value) override;

  std::string Content() override;
  void SetContent(const std::string& content) override;
  void SetContentStream(std::unique_ptr<std::istream> stream) override;
  int StatusCode() override;
  void SetStatusCode(int code) override;

  // Marks the response sent, copies cookies and custom headers into the
  // record and writes header and content at once.
  void SendResponse() override;
  // The same as a 302 answer with Location uri.
  void SendRedirect(const std::string& uri) override;
  bool Sent() override { return sent_; }

 private:
  void CopyCookiesAndCustomHeaders();

  THttpContext& context_;
  THttpResponseInfo& record_;
  bool sent_ = false;
};

}  // namespace vorlin
