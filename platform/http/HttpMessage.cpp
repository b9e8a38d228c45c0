/*
 * Implements the HTTP message records and the writing of a response head. The header list keeps
 * every name and value in one growing text buffer, with an entry of offsets per field. The
 * response body is a text, a stream or an open file, and setting a stream or a file drops the
 * other kinds. BodyLength checks the file first, then the stream, then the text.
 * AppendResponseHead writes the status line and then the fields in a fixed order, removing CR and
 * LF from every name and value, and keeps the Date and Last-Modified text in per-thread caches.
 */
#include "platform/http/HttpMessage.h"

#include <unistd.h>

#include <charconv>
#include <utility>

#include "platform/core/DateTime.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---- THttpHeaderList ----

void THttpHeaderList::Add(std::string_view name, std::string_view value) {
  // Each offset is taken just before its append, so an entry stays valid when text_ later grows or
  // moves.
  Entry e;
  e.nameOffset = static_cast<uint32_t>(text_.size());
  e.nameLength = static_cast<uint32_t>(name.size());
  text_.append(name);
  e.valueOffset = static_cast<uint32_t>(text_.size());
  e.valueLength = static_cast<uint32_t>(value.size());
  text_.append(value);
  entries_.push_back(e);
}

void THttpHeaderList::Set(std::string_view name, std::string_view value) {
  std::string ownName(name), ownValue(value);  // name/value may point into text_
  // Going from the end keeps the indexes still to be checked valid while erasing. Text of removed
  // fields stays in text_ until Clear.
  for (int i = Count() - 1; i >= 0; --i)
    if (SameText(Name(i), ownName)) entries_.erase(entries_.begin() + i);
  // An empty value therefore only removes the field.
  if (!ownValue.empty()) Add(ownName, ownValue);
}

void THttpHeaderList::Clear() {
  text_.clear();
  entries_.clear();
}

std::string_view THttpHeaderList::Name(int index) const {
  // at() throws std::out_of_range for an index outside 0..Count()-1 instead of reading past the
  // entries.
  const Entry& e = entries_.at(static_cast<size_t>(index));
  return std::string_view(text_).substr(e.nameOffset, e.nameLength);
}

std::string_view THttpHeaderList::Value(int index) const {
  const Entry& e = entries_.at(static_cast<size_t>(index));
  return std::string_view(text_).substr(e.valueOffset, e.valueLength);
}

// A linear scan in arrival order, so the first field of a repeated name wins; -1 when none
// matches.
int THttpHeaderList::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Name(i), name)) return i;
  return -1;
}

std::string_view THttpHeaderList::Values(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? std::string_view() : Value(i);
}

bool THttpHeaderList::Has(std::string_view name) const { return IndexOf(name) >= 0; }

// ---- THttpRequestInfo ----

void THttpRequestInfo::Clear() {
  Method.clear();
  RawRequestLine.clear();
  Target.clear();
  Document.clear();
  QueryString.clear();
  Version.clear();
  Headers.Clear();
  Body.clear();
  RemoteIP.clear();
  LocalPort = 0;
  Secure = false;
}

// ---- TFileBody ----

TFileBody::~TFileBody() { Close(); }

TFileBody::TFileBody(TFileBody&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

TFileBody& TFileBody::operator=(TFileBody&& other) noexcept {
  // The self-check keeps a self-move from closing the descriptor it would then take over.
  // Otherwise the descriptor held here is closed first, so it does not stay open.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void TFileBody::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

// ---- THttpResponseInfo ----

void THttpResponseInfo::SetContentStream(std::unique_ptr<std::istream> stream) {
  file_.Close();
  ContentText.clear();
  stream_ = std::move(stream);
}

void THttpResponseInfo::SetContentFile(TFileBody file) {
  stream_.reset();
  ContentText.clear();
  file_ = std::move(file);
}

int64_t THttpResponseInfo::BodyLength() const {
  // The stream's length counts from its current read position: a 100-byte stream already read to
  // 30 gives 70.
  if (file_.IsOpen()) return file_.Size();
  if (stream_) {
    std::istream& s = *stream_;
    // Flags from an earlier end of stream are cleared first, since tellg fails while they are set.
    s.clear();
    auto here = s.tellg();
    s.seekg(0, std::ios::end);
    auto end = s.tellg();
    // Seeks back, so the body is still sent from where it stood.
    s.seekg(here);
    if (here < 0 || end < 0 || !s) {
      // Flags are cleared again so that later reads are not blocked by this failed measurement.
      s.clear();
      return -1;
    }
    return static_cast<int64_t>(end - here);
  }
  return static_cast<int64_t>(ContentText.size());
}

void THttpResponseInfo::Clear() {
  StatusCode = 200;
  ReasonText.clear();
  ContentType.clear();
  ContentLength = -1;
  ContentText.clear();
  ContentDisposition.clear();
  ContentEncoding.clear();
  ContentVersion.clear();
  Location.clear();
  Server.clear();
  WWWAuthenticate.clear();
  AuthRealm.clear();
  Date.reset();
  Expires.reset();
  LastModified.reset();
  CustomHeaders.Clear();
  Cookies.clear();
  stream_.reset();
  file_.Close();
}

// ---- writing ----

const char* ReasonPhrase(int statusCode) {
  switch (statusCode) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

namespace {
void AppendClean(std::string& out, std::string_view value) {
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  AppendClean(out, name);
  out.append(": ");
  AppendClean(out, value);
  out.append("\r\n");
}

void AppendDateField(std::string& out, std::string_view name, std::time_t t) {
  AppendField(out, name, FormatHttpDate(t));
}
}  // namespace

std::string_view HttpDateNow() {
  // Per-thread, so no lock is needed. The returned view points into this thread's string and stays
  // valid until the same thread formats a later second.
  thread_local std::time_t cachedSecond = -1;
  thread_local std::string cachedText;
  std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    cachedSecond = now;
    cachedText = FormatHttpDate(now);
  }
  return cachedText;
}

void AppendResponseHead(const THttpResponseInfo& r, int64_t bodyLength, bool keepAlive, std::string& out) {
  char number[24];
  out.append("HTTP/1.1 ");
  // to_chars writes no terminator, so its end pointer bounds the append. 24 chars hold any int64_t
  // in decimal.
  out.append(number, std::to_chars(number, number + sizeof number, r.StatusCode).ptr);
  out += ' ';
  AppendClean(out, r.ReasonText.empty() ? std::string_view(ReasonPhrase(r.StatusCode)) : r.ReasonText);
  // A Connection field is always written, and it always comes first after the status line.
  out.append(keepAlive ? "\r\nConnection: keep-alive\r\n" : "\r\nConnection: close\r\n");
  if (!r.ContentType.empty()) AppendField(out, "Content-Type", r.ContentType);
  // A negative length leaves out Content-Length, so the end of the connection has to end the body.
  if (bodyLength >= 0) {
    out.append("Content-Length: ");
    out.append(number, std::to_chars(number, number + sizeof number, bodyLength).ptr);
    out.append("\r\n");
  }
  if (!r.ContentDisposition.empty()) AppendField(out, "Content-Disposition", r.ContentDisposition);
  if (!r.ContentEncoding.empty()) AppendField(out, "Content-Encoding", r.ContentEncoding);
  if (!r.ContentVersion.empty()) AppendField(out, "Content-Version", r.ContentVersion);
  if (!r.Location.empty()) AppendField(out, "Location", r.Location);
  if (!r.Server.empty()) AppendField(out, "Server", r.Server);
  // An explicit WWW-Authenticate wins. AuthRealm is used only for a 401 answer, as a Basic
  // challenge.
  if (!r.WWWAuthenticate.empty())
    AppendField(out, "WWW-Authenticate", r.WWWAuthenticate);
  else if (!r.AuthRealm.empty() && r.StatusCode == 401)
    AppendField(out, "WWW-Authenticate", "Basic realm=\"" + r.AuthRealm + "\"");
  if (r.Date)
    AppendDateField(out, "Date", *r.Date);
  else
    AppendField(out, "Date", HttpDateNow());
  if (r.Expires) AppendDateField(out, "Expires", *r.Expires);
  if (r.LastModified) {
    // Files are mostly asked for again and again: keep the last text.
    thread_local std::time_t lastTime = -1;
    thread_local std::string lastText;
    // Formatted only when the time differs from this thread's last one.
    if (*r.LastModified != lastTime) {
      lastTime = *r.LastModified;
      lastText = FormatHttpDate(lastTime);
    }
    AppendField(out, "Last-Modified", lastText);
  }
  for (const auto& cookie : r.Cookies) AppendField(out, "Set-Cookie", cookie);
  // Custom fields go last and are not checked against the fields written above.
  for (int i = 0; i < r.CustomHeaders.Count(); ++i)
    AppendField(out, r.CustomHeaders.Name(i), r.CustomHeaders.Value(i));
  // The empty line ends the head; the body, if any, is written after it by the caller.
  out.append("\r\n");
}

}  // namespace vorlin
