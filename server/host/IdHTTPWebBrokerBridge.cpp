/*
 * Connects the HTTP server's events to the web modules. The connect and header events go to the
 * installed hooks. Each command is first checked for the HTTPS redirect, then goes to the
 * before-command hook and, if that leaves it unhandled, to HandleWebRequest through a
 * TIdHTTPAppRequest and a TIdHTTPAppResponse built over the same context. The request object
 * merges body and query into one parameter string and collects the cookies. The response object
 * writes into the context's response record directly, but keeps cookies and the Allow,
 * Derived-From and Title headers apart until SendResponse or SendRedirect copies them in.
 */
#include "server/host/IdHTTPWebBrokerBridge.h"

#include <cstring>
#include <stdexcept>

#include "platform/core/HtmlText.h"
#include "platform/core/ServerLog.h"
#include "platform/core/TextUtil.h"
#include "server/host/LX_Common.h"
#include "server/host/LX_WebModule.h"

namespace vorlin {

namespace {
// "name:port", "[v6]:port" or just the name.
struct THostHeader {
  std::string_view name;
  std::string_view port;  // empty when the header names none
};

// Host "h:8080" gives h and 8080; "[::1]:8443" gives [::1] and 8443; "[::1]", "::1" and "h" come
// back whole with no port.
THostHeader SplitHost(std::string_view host) {
  size_t colon = host.rfind(':');
  size_t bracket = host.rfind(']');
  // A last colon before the closing bracket belongs to the IPv6 address, not to a port.
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return {host, {}};
  // Without brackets, more than one colon means a bare address such as ::1, not a name and a port.
  if (bracket == std::string_view::npos && host.find(':') != colon) return {host, {}};  // a bare IPv6 address
  return {host.substr(0, colon), host.substr(colon + 1)};
}

// The port a request was addressed to: the Host header's, else the local one.
int RequestPort(const THttpRequestInfo& request) {
  // A port that ParseInt rejects falls back to LocalPort, just like a missing port.
  THostHeader host = SplitHost(request.Headers.Values("Host"));
  if (!host.port.empty())
    if (auto port = ParseInt(host.port)) return *port;
  return request.LocalPort;
}

// The path part of a request target as received (origin or absolute form).
std::string_view RawPath(std::string_view target) {
  if (!target.empty() && target[0] == '/') return target;
  size_t scheme = target.find("://");
  size_t slash = scheme == std::string_view::npos ? scheme : target.find('/', scheme + 3);
  return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
}

// A small page of the answers that no module makes.
void AnswerPlainPage(THttpResponseInfo& response, int status, const std::string& message) {
  // Clear drops whatever a module had already set, so only this page is answered.
  response.Clear();
  response.StatusCode = status;
  response.ContentType = "text/html; charset=utf-8";
  response.ContentText = "<!DOCTYPE html><html lang=\"cs\"><head><meta charset=\"utf-8\"><title>Chyba</title></head><body><p>" +
                         HtmlEscape(message) + "</p></body></html>";
}

void AnswerBusy(THttpResponseInfo& response, const EServiceUnavailable& busy) {
  AnswerPlainPage(response, 503, busy.what());
  // The client is told to retry after the number of seconds that the exception carries.
  response.CustomHeaders.Add("Retry-After", std::to_string(busy.RetryAfterSeconds));
}

void AnswerFailure(THttpResponseInfo& response, const std::exception& error) {
  // The error text goes only to the log; the visitor sees FailureNoticeText built from the
  // reference that the log returns.
  const std::string reference = ServerLogWithReference(TLogLevel::Error, error.what());
  AnswerPlainPage(response, 500, FailureNoticeText(reference));
}

// Being noreturn lets the response's switches end in a call to this function without a return
// value.
[[noreturn]] void InvalidIndex(int index, const char* operation) {
  throw std::runtime_error("Invalid Index " + std::to_string(index) + " in TIdHTTPAppResponse." + operation);
}

// kDateNotSet maps to an empty optional and back, so "not set" survives the round trip through the
// record.
std::optional<std::time_t> ToRecordDate(TDateTime value) {
  if (value == kDateNotSet) return std::nullopt;
  return DateTimeToUnix(value);
}

TDateTime FromRecordDate(const std::optional<std::time_t>& value) {
  return value ? UnixToDateTime(*value) : kDateNotSet;
}
}  // namespace

// ---- TIdHTTPWebBrokerBridge ----

TIdHTTPWebBrokerBridge::TIdHTTPWebBrokerBridge() : server_(*this) {}

// Deactivating in the body waits for running connections before the hook members are destroyed, so
// no callback can reach a destroyed hook.
TIdHTTPWebBrokerBridge::~TIdHTTPWebBrokerBridge() { server_.Deactivate(); }

void TIdHTTPWebBrokerBridge::SetActive(bool active) {
  if (active)
    server_.Activate();
  else
    server_.Deactivate();
}

bool TIdHTTPWebBrokerBridge::OnConnect(const std::string& peerIP) {
  return !onConnect_ || onConnect_(peerIP);
}

bool TIdHTTPWebBrokerBridge::OnHeadersAvailable(const THttpRequestInfo& request) {
  return !onHeaders_ || onHeaders_(request);
}

void TIdHTTPWebBrokerBridge::OnCommand(THttpContext& context) {
  // The redirect is checked before the hook, so no static file is served over a port that must
  // send the client to HTTPS.
  if (RedirectToHttps(context)) return;
  bool handled = false;
  // handled starts false, so a hook that answers nothing leaves the request to the web modules.
  if (beforeCommand_) beforeCommand_(context, handled);
  if (!handled) PassToWebModules(context);
}

// The redirect comes first here too, so that no file is served over a port
// that must send the client to HTTPS.
bool TIdHTTPWebBrokerBridge::OnQuickCommand(THttpContext& context) {
  // With no quick hook, false leaves both the redirect and the request to OnCommand on a worker.
  if (!quickCommand_) return false;
  return RedirectToHttps(context) || quickCommand_(context);
}

bool TIdHTTPWebBrokerBridge::RedirectToHttps(THttpContext& context) {
  // No options, ForceHttps off or an SSLPort of 0 turn the redirect off.
  if (options_ == nullptr || !options_->ForceHttps || options_->SSLPort == 0) return false;
  const THttpRequestInfo& request = context.Request();
  // A request already addressed to the SSL port is not redirected; without this check every HTTPS
  // request would redirect to itself.
  if (RequestPort(request) == options_->SSLPort) return false;

  std::string url = "https://";
  url += SplitHost(request.Headers.Values("Host")).name;
  if (options_->SSLPort != 443) url += ":" + std::to_string(options_->SSLPort);
  // The path as it came (still escaped), so that no decoded character can
  // break the Location header.
  std::string_view target = RawPath(request.Target);
  // The raw query is cut off here because the query is appended from QueryString below.
  url += target.substr(0, target.find('?'));
  if (!request.QueryString.empty()) url += "?" + request.QueryString;

  THttpResponseInfo& response = context.Response();
  response.Clear();
  response.StatusCode = 302;
  response.Location = url;
  // The 302 is written at once; true tells both callers that the request is finished.
  context.WriteResponse();
  return true;
}

void TIdHTTPWebBrokerBridge::PassToWebModules(THttpContext& context) {
  TIdHTTPAppRequest request(context);
  TIdHTTPAppResponse response(request);
  bool handled = false;
  try {
    // Any exception is caught here, so a failing module still gets an answer whenever nothing has
    // been written yet.
    handled = HandleWebRequest(request, response);
  } catch (const EServiceUnavailable& busy) {
    // Written() is checked because a module may already have written part of the answer, and a
    // written answer cannot be replaced.
    if (!context.Written()) AnswerBusy(context.Response(), busy);
    return;
  } catch (const std::exception& error) {
    // No module could be had (its options cannot be read, ...): the visitor
    // gets the reference of the log line, not the reason.
    if (!context.Written()) AnswerFailure(context.Response(), error);
    return;
  }
  if (handled) {
    // A module that handled the request but did not send it gets it sent here.
    if (!response.Sent()) response.SendResponse();
  } else if (!context.Written()) {
    // Unhandled and unwritten: the record is cleared, so the 404 carries none of the status or
    // type that the response object set.
    context.Response().Clear();
    context.Response().StatusCode = 404;
  }
}

// ---- TIdHTTPAppRequest ----

TIdHTTPAppRequest::TIdHTTPAppRequest(THttpContext& context) : context_(context) {
  const THttpRequestInfo& request = context.Request();
  // Body "a=1" with query "b=2" gives "a=1&b=2"; an empty body gives just "b=2".
  parameters_ = request.Body;
  if (!request.QueryString.empty()) {
    if (!parameters_.empty()) parameters_ += '&';
    parameters_ += request.QueryString;
  }
  for (int i = 0; i < request.Headers.Count(); ++i) {
    // Every Cookie header is read, not only the first one.
    if (!SameText(request.Headers.Name(i), "Cookie")) continue;
    std::string_view cookies = request.Headers.Value(i);
    size_t start = 0;
    // Using <= also reads the piece after the last ";". "a=1; b=2" yields "a=1" and "b=2", and the
    // empty pieces of ";;" are skipped. start passes the size only after the last piece, which
    // ends the loop.
    while (start <= cookies.size()) {
      size_t end = cookies.find(';', start);
      if (end == std::string_view::npos) end = cookies.size();
      std::string cookie = Trim(cookies.substr(start, end - start));
      // HTTPDecode throws on a malformed escape; that escapes the constructor.
      if (!cookie.empty()) cookieFields_.Add(HTTPDecode(cookie));
      start = end + 1;
    }
  }
}

std::string TIdHTTPAppRequest::Header(const char* name) const {
  return std::string(context_.Request().Headers.Values(name));
}

// URL, PathInfo and PathTranslated all give Document; Query and Content both give the merged
// parameters. ScriptName, Cookie and any unknown index give "", whereas the response's unknown
// indices throw.
std::string TIdHTTPAppRequest::GetStringVariable(int index) {
  const THttpRequestInfo& request = context_.Request();
  switch (index) {
    case rvMethod: return request.Method;
    case rvProtocolVersion: return request.Version;
    case rvURL:
    case rvPathInfo:
    case rvPathTranslated: return request.Document;
    case rvQuery:
    case rvContent: return parameters_;
    case rvCacheControl: return Header("CACHE_CONTROL");
    case rvDate: return Header("DATE");
    case rvAccept: return Header("Accept");
    case rvFrom: return Header("From");
    case rvHost: return std::string(SplitHost(request.Headers.Values("Host")).name);
    case rvIfModifiedSince: return Header("IF_MODIFIED_SINCE");
    case rvReferer: return Header("Referer");
    case rvUserAgent: return Header("User-Agent");
    case rvContentEncoding: return Header("Content-Encoding");
    case rvContentType: return Header("Content-Type");
    // The length of the merged parameters, not of the body alone: "a=1" plus query "b=2" gives 7.
    case rvContentLength: return std::to_string(parameters_.size());
    case rvContentVersion: return Header("CONTENT_VERSION");
    case rvDerivedFrom: return Header("DERIVED_FROM");
    case rvExpires: return Header("EXPIRES");
    case rvTitle: return Header("TITLE");
    case rvRemoteAddr: return request.RemoteIP;
    case rvRemoteHost: return Header("REMOTE_HOST");
    case rvScriptName: return std::string();
    case rvServerPort: return std::to_string(RequestPort(request));
    case rvConnection: return Header("CONNECTION");
    case rvCookie: return std::string();
    case rvAuthorization: return Header("AUTHORIZATION");
    default: return std::string();
  }
}

bool TIdHTTPAppRequest::IsSecure() { return context_.Request().Secure; }

std::string TIdHTTPAppRequest::GetFieldByName(const std::string& name) {
  return std::string(context_.Request().Headers.Values(name));
}

int TIdHTTPAppRequest::ReadClient(char* buffer, int count) {
  // Reads the merged parameters from readCursor_ onwards. With 10 bytes and count 4, successive
  // calls return 4, 4, 2 and then 0.
  if (count <= 0 || readCursor_ >= parameters_.size()) return 0;
  size_t n = std::min(static_cast<size_t>(count), parameters_.size() - readCursor_);
  std::memcpy(buffer, parameters_.data() + readCursor_, n);
  readCursor_ += n;
  return static_cast<int>(n);
}

int TIdHTTPAppRequest::WriteClient(const char* buffer, int count) {
  if (count <= 0) return 0;
  // Returns either the whole count or 0, never a partial count.
  return context_.WriteRaw(std::string_view(buffer, static_cast<size_t>(count))) ? count : 0;
}

// An empty reason takes the standard phrase for the status, and every head says Connection: close.
// The headers text is split into lines, empty lines are dropped, and a blank line ends the head.
bool TIdHTTPAppRequest::WriteHeaders(int statusCode, const std::string& reasonString, const std::string& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(statusCode) + " " +
                     (reasonString.empty() ? std::string(ReasonPhrase(statusCode)) : reasonString) +
                     "\r\nConnection: close\r\n";
  TStringList lines;
  lines.SetText(headers);
  for (const auto& line : lines)
    if (!line.empty()) head += line + "\r\n";
  head += "\r\n";
  return context_.WriteRaw(head);
}

// ---- TIdHTTPAppResponse ----

TIdHTTPAppResponse::TIdHTTPAppResponse(TIdHTTPAppRequest& request)
    : TWebResponse(request), context_(request.Context()), record_(request.Context().Response()) {
  // The record belongs to the context, so status, dates and type are reset here to keep earlier
  // values out of the module's answer.
  record_.StatusCode = 200;
  record_.Date.reset();
  record_.Expires.reset();
  record_.LastModified.reset();
  record_.ContentType = "text/html";
}

std::string TIdHTTPAppResponse::GetStringVariable(int index) {
  switch (index) {
    case rsVersion: return context_.Request().Version;
    // An empty ReasonText answers the standard phrase of the current status.
    case rsReasonString: return record_.ReasonText.empty() ? ReasonPhrase(record_.StatusCode) : record_.ReasonText;
    case rsServer: return record_.Server;
    case rsWWWAuthenticate: return record_.WWWAuthenticate;
    case rsRealm: return record_.AuthRealm;
    case rsAllow: return customHeaders_.Values("Allow");
    case rsLocation: return record_.Location;
    case rsContentEncoding: return record_.ContentEncoding;
    case rsContentType: return record_.ContentType;
    case rsContentVersion: return record_.ContentVersion;
    case rsDerivedFrom: return customHeaders_.Values("Derived-From");
    case rsTitle: return customHeaders_.Values("Title");
    default: InvalidIndex(index, "GetStringVariable");
  }
}

// Allow, Derived-From and Title live among the custom headers, which are
// copied into the record when the response is sent.
void TIdHTTPAppResponse::SetStringVariable(int index, const std::string& value) {
  switch (index) {
    // Version cannot be set; the value is ignored without an error.
    case rsVersion: return;
    case rsReasonString: record_.ReasonText = value; return;
    case rsServer: record_.Server = value; return;
    case rsWWWAuthenticate: record_.WWWAuthenticate = value; return;
    case rsRealm: record_.AuthRealm = value; return;
    // Stored among the custom headers and copied into the record only when the response is sent.
    case rsAllow: customHeaders_.SetValue("Allow", value); return;
    case rsLocation: record_.Location = value; return;
    case rsContentEncoding: record_.ContentEncoding = value; return;
    case rsContentType: record_.ContentType = value; return;
    case rsContentVersion: record_.ContentVersion = value; return;
    case rsDerivedFrom: customHeaders_.SetValue("Derived-From", value); return;
    case rsTitle: customHeaders_.SetValue("Title", value); return;
    default: InvalidIndex(index, "SetStringVariable");
  }
}

TDateTime TIdHTTPAppResponse::GetDateVariable(int index) {
  switch (index) {
    case rdDate: return FromRecordDate(record_.Date);
    case rdExpires: return FromRecordDate(record_.Expires);
    case rdLastModified: return FromRecordDate(record_.LastModified);
    default: InvalidIndex(index, "GetDateVariable");
  }
}

void TIdHTTPAppResponse::SetDateVariable(int index, TDateTime value) {
  switch (index) {
    // Setting kDateNotSet clears the date in the record.
    case rdDate: record_.Date = ToRecordDate(value); return;
    case rdExpires: record_.Expires = ToRecordDate(value); return;
    case rdLastModified: record_.LastModified = ToRecordDate(value); return;
    default: InvalidIndex(index, "SetDateVariable");
  }
}

int64_t TIdHTTPAppResponse::GetIntegerVariable(int index) {
  // riContentLength is the only integer variable; any other index throws.
  if (index != riContentLength) InvalidIndex(index, "GetIntegerVariable");
  return record_.ContentLength;
}

void TIdHTTPAppResponse::SetIntegerVariable(int index, int64_t value) {
  if (index != riContentLength) InvalidIndex(index, "SetIntegerVariable");
  record_.ContentLength = value;
}

std::string TIdHTTPAppResponse::Content() { return record_.ContentText; }

void TIdHTTPAppResponse::SetContent(const std::string& content) {
  // The stream is dropped first, so the text and not an earlier stream becomes the content; the
  // length is the text's byte count.
  record_.SetContentStream(nullptr);
  record_.ContentText = content;
  record_.ContentLength = static_cast<int64_t>(content.size());
}

void TIdHTTPAppResponse::SetContentStream(std::unique_ptr<std::istream> stream) {
  record_.SetContentStream(std::move(stream));
  // A length of -1 is stored for a stream, whose length is not computed here.
  record_.ContentLength = -1;
}

int TIdHTTPAppResponse::StatusCode() { return record_.StatusCode; }

void TIdHTTPAppResponse::SetStatusCode(int code) { record_.StatusCode = code; }

void TIdHTTPAppResponse::CopyCookiesAndCustomHeaders() {
  // Both lists are replaced, not appended to, so a second send does not duplicate cookies or
  // headers.
  record_.Cookies.clear();
  for (const TCookie& cookie : cookies_) record_.Cookies.push_back(cookie.HeaderValue());
  record_.CustomHeaders.Clear();
  for (int i = 0; i < customHeaders_.Count(); ++i)
    record_.CustomHeaders.Add(customHeaders_.Names(i), customHeaders_.ValueFromIndex(i));
}

void TIdHTTPAppResponse::SendResponse() {
  // sent_ is set before the write, so PassToWebModules will not send a second time.
  sent_ = true;
  record_.ContentLength = -1;
  CopyCookiesAndCustomHeaders();
  context_.WriteResponse();
}

void TIdHTTPAppResponse::SendRedirect(const std::string& uri) {
  sent_ = true;
  // The copy comes before status and Location are set, so the 302 and the uri win over anything a
  // module put among the custom headers.
  CopyCookiesAndCustomHeaders();
  record_.StatusCode = 302;
  record_.Location = uri;
  record_.ContentLength = -1;
  context_.WriteResponse();
}

}  // namespace vorlin
