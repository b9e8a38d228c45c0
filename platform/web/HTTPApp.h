// The web dispatch framework's request and response objects: what a web
// module sees of one HTTP exchange. The HTTP layer provides the concrete
// classes (server/host/IdHTTPWebBrokerBridge); the web modules only ever use
// these interfaces.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/StringList.h"

namespace vorlin {

enum class TMethodType { mtAny, mtGet, mtPut, mtPost, mtHead };

TMethodType MethodTypeFromString(const std::string& method);

// Indices of the request's string variables.
enum TRequestVariable : int {
  rvMethod = 0, rvProtocolVersion, rvURL, rvQuery, rvPathInfo, rvPathTranslated, rvCacheControl, rvDate,
  rvAccept, rvFrom, rvHost, rvIfModifiedSince, rvReferer, rvUserAgent, rvContentEncoding, rvContentType,
  rvContentLength, rvContentVersion, rvDerivedFrom, rvExpires, rvTitle, rvRemoteAddr, rvRemoteHost,
  rvScriptName, rvServerPort, rvContent, rvConnection, rvCookie, rvAuthorization
};

// "%XX" escapes and "+" as blank. Throws std::runtime_error with
// "Error decoding URL style (%XX) encoded string at position N" on a
// malformed escape (N is 1-based).
std::string HTTPDecode(const std::string& text);

// A request that carries more fields (or multipart parts) than the limit
// allows; answered with status 413.
class ERequestTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server has no room for the request now (every place in work and its
// line full, or the line's wait over): answered at once with status 503 and
// a Retry-After of RetryAfterSeconds, never with a wait.
class EServiceUnavailable : public std::runtime_error {
 public:
  EServiceUnavailable(const std::string& message, int retryAfterSeconds)
      : std::runtime_error(message), RetryAfterSeconds(retryAfterSeconds) {}
  int RetryAfterSeconds;
};

// The number of fields (and of multipart parts) one request may carry unless
// a limit is set on it.
inline constexpr int kDefaultMaxRequestFields = 4000;

// One file of a multipart/form-data request.
struct TWebRequestFile {
  std::string FieldName;
  std::string FileName;
  std::string ContentType;
  std::string Bytes;
};

// Splits a multipart/form-data body: plain parts become name=value lines of
// fields (values as sent), parts with a file name become files. An empty
// body has neither. Throws
// std::runtime_error("Malformed multipart/form-data content") when the
// content type has no boundary or the body does not follow it, and
// ERequestTooLarge when it has more than maxParts parts.
void ParseMultipartFormData(const std::string& contentType, const std::string& body, TStringList& fields,
                            std::vector<TWebRequestFile>& files, int maxParts = kDefaultMaxRequestFields);

class TWebRequest {
 public:
  // Gives the memory of a large request back to the system.
  virtual ~TWebRequest();

  // The raw variables of the HTTP layer (see TRequestVariable).
  virtual std::string GetStringVariable(int index) = 0;
  // A raw request header, looked up by name.
  virtual std::string GetFieldByName(const std::string& name) = 0;
  // Copies up to count bytes of the content from the read cursor.
  virtual int ReadClient(char* buffer, int count) = 0;
  // Sends bytes raw on the connection.
  virtual int WriteClient(const char* buffer, int count) = 0;
  // Writes a complete raw answer in one call.
  virtual bool WriteHeaders(int statusCode, const std::string& reasonString, const std::string& headers) = 0;
  virtual std::string TranslateURI(const std::string& uri) = 0;
  // True when the request came over TLS.
  virtual bool IsSecure() { return false; }

  // Derived forms of the variables.
  int64_t GetIntegerVariable(int index);  // -1 when the text is no number
  TDateTime GetDateVariable(int index);   // kDateNotSet when empty or unparsable

  std::string Method() { return GetStringVariable(rvMethod); }
  TMethodType MethodType() { return MethodTypeFromString(Method()); }
  std::string ProtocolVersion() { return GetStringVariable(rvProtocolVersion); }
  std::string URL() { return GetStringVariable(rvURL); }
  std::string Query() { return GetStringVariable(rvQuery); }
  std::string PathInfo() { return GetStringVariable(rvPathInfo); }
  std::string Host() { return GetStringVariable(rvHost); }
  std::string Referer() { return GetStringVariable(rvReferer); }
  std::string UserAgent() { return GetStringVariable(rvUserAgent); }
  std::string ContentType() { return GetStringVariable(rvContentType); }
  std::string Content() { return GetStringVariable(rvContent); }
  std::string RemoteAddr() { return GetStringVariable(rvRemoteAddr); }
  std::string ScriptName() { return GetStringVariable(rvScriptName); }
  std::string ServerPort() { return GetStringVariable(rvServerPort); }

  // Cookie fields as name=value lines (decoded by the HTTP layer).
  TStringList& CookieFields() { return cookieFields_; }
  // The query's fields, parsed on first use from Query() (name=value lines,
  // URL-decoded, "&"-separated).
  TStringList& QueryFields();
  // The content's fields, parsed on first use from Content(): for
  // form-urlencoded content its fields, for multipart/form-data content the
  // parts without a file name (see ParseMultipartFormData).
  TStringList& ContentFields();
  // The uploaded files of multipart/form-data content, in request order.
  const std::vector<TWebRequestFile>& Files();

  // The most fields that QueryFields and ContentFields take (and parts of
  // multipart content); beyond it they raise ERequestTooLarge. Set it before
  // the fields are first read.
  void SetMaxFields(int maxFields) { maxFields_ = maxFields; }
  int MaxFields() const { return maxFields_; }
  // Keeps only the first maxCookies cookie fields.
  void LimitCookieFields(int maxCookies);

 protected:
  TStringList cookieFields_;

 private:
  int maxFields_ = kDefaultMaxRequestFields;
  size_t parsedBytes_ = 0;  // content and query text parsed, for the memory hand-back
  bool queryParsed_ = false;
  bool contentParsed_ = false;
  TStringList queryFields_;
  TStringList contentFields_;
  std::vector<TWebRequestFile> files_;
};

// One cookie of a web response.
struct TCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  TDateTime Expires = kDateNotSet;  // not set: a browser-session cookie
  bool Secure = false;
  bool HttpOnly = false;   // not readable by page scripts
  std::string SameSite;    // "Lax", "Strict", "None"; empty: not sent
  // The complete Set-Cookie value: URL-encoded name and value, then the
  // domain, path, expires, secure, HttpOnly and SameSite parts.
  std::string HeaderValue() const;
};

// Indices of the response's string, date and integer variables.
enum TResponseStringVariable : int {
  rsVersion = 0, rsReasonString, rsServer, rsWWWAuthenticate, rsRealm, rsAllow, rsLocation,
  rsContentEncoding, rsContentType, rsContentVersion, rsDerivedFrom, rsTitle
};
enum TResponseDateVariable : int { rdDate = 0, rdExpires, rdLastModified };
enum TResponseIntegerVariable : int { riContentLength = 0 };

class TWebResponse {
 public:
  explicit TWebResponse(TWebRequest& request) : request_(request) {}
  virtual ~TWebResponse() = default;

  TWebRequest& HTTPRequest() { return request_; }

  virtual std::string GetStringVariable(int index) = 0;
  virtual void SetStringVariable(int index, const std::string& value) = 0;
  virtual TDateTime GetDateVariable(int index) = 0;
  virtual void SetDateVariable(int index, TDateTime value) = 0;
  virtual int64_t GetIntegerVariable(int index) = 0;
  virtual void SetIntegerVariable(int index, int64_t value) = 0;

  virtual std::string Content() = 0;
  // Stores the text and sets the content length to its length.
  virtual void SetContent(const std::string& content) = 0;
  virtual void SetContentStream(std::unique_ptr<std::istream> stream) = 0;
  virtual int StatusCode() = 0;
  virtual void SetStatusCode(int code) = 0;

  virtual void SendResponse() = 0;
  virtual void SendRedirect(const std::string& uri) = 0;
  virtual bool Sent() = 0;

  std::string ContentType() { return GetStringVariable(rsContentType); }
  void SetContentType(const std::string& v) { SetStringVariable(rsContentType, v); }
  std::string Location() { return GetStringVariable(rsLocation); }
  void SetLocation(const std::string& v) { SetStringVariable(rsLocation, v); }

  std::vector<TCookie>& Cookies() { return cookies_; }
  TCookie& AddCookie() { return cookies_.emplace_back(); }
  // name=value lines, sent as extra headers.
  TStringList& CustomHeaders() { return customHeaders_; }

 protected:
  TWebRequest& request_;
  std::vector<TCookie> cookies_;
  TStringList customHeaders_;
};

}  // namespace vorlin
