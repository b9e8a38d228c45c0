/*
 * Serves a web module an in-memory request and records what the module sends back. The request
 * keeps its CGI-style variables and headers in maps, hands out its body through a read cursor and
 * appends all output to Written. The response keeps its variables, content and status in fields,
 * takes its version from the request, and counts sends instead of transmitting anything.
 */
#include "tests/support/MemoryWebExchange.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace vorlin::testing {

// path is copied into the URL and path info before it is moved into the translated path, and
// content is copied into rvQuery before it is moved into rvContent; each move must come last
// because it empties its source.
TMemoryWebRequest::TMemoryWebRequest(std::string method, std::string path, std::string content) {
  variables_[rvMethod] = std::move(method);
  variables_[rvProtocolVersion] = "HTTP/1.1";
  variables_[rvURL] = path;
  variables_[rvPathInfo] = path;
  variables_[rvPathTranslated] = std::move(path);
  variables_[rvHost] = "example.test";
  variables_[rvServerPort] = "8080";
  variables_[rvRemoteAddr] = "127.0.0.1";
  // The length is the body's byte count, taken before the move below; e.g. content "a=1" gives
  // "3".
  variables_[rvContentLength] = std::to_string(content.size());
  variables_[rvQuery] = content;
  variables_[rvContent] = std::move(content);
}

// A variable that neither the constructor nor SetVariable set reads as an empty string, not an
// error.
std::string TMemoryWebRequest::GetStringVariable(int index) {
  auto it = variables_.find(index);
  return it == variables_.end() ? std::string() : it->second;
}

// Header names must match exactly, case included, because the map compares plain strings.
std::string TMemoryWebRequest::GetFieldByName(const std::string& name) {
  auto it = headers_.find(name);
  return it == headers_.end() ? std::string() : it->second;
}

// Hands out the body in pieces: each call copies at most count bytes from readCursor_ on and
// advances the cursor, so it returns 0 once all is read, and a negative count is treated as 0.
// E.g. a 10-byte body read with count 4 yields 4, 4, 2, 0.
int TMemoryWebRequest::ReadClient(char* buffer, int count) {
  const std::string& content = variables_[rvContent];
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), content.size() - readCursor_);
  std::memcpy(buffer, content.data() + readCursor_, n);
  readCursor_ += n;
  return static_cast<int>(n);
}

// Appends raw bytes, zeros included, and reports all count bytes as written.
int TMemoryWebRequest::WriteClient(const char* buffer, int count) {
  Written.append(buffer, static_cast<size_t>(count));
  return count;
}

// Writes "200 OK\r\n" style text with no protocol prefix, then the headers as given, into the same
// Written buffer as WriteClient, so Written holds both in call order.
bool TMemoryWebRequest::WriteHeaders(int statusCode, const std::string& reasonString, const std::string& headers) {
  Written += std::to_string(statusCode) + " " + reasonString + "\r\n" + headers;
  return true;
}

// rsVersion always comes from the request's ProtocolVersion; any other string that was never set
// reads as empty.
std::string TMemoryWebResponse::GetStringVariable(int index) {
  if (index == rsVersion) return request_.ProtocolVersion();
  auto it = strings_.find(index);
  return it == strings_.end() ? std::string() : it->second;
}

// Writes to rsVersion are dropped, which keeps the response's version tied to the request.
void TMemoryWebResponse::SetStringVariable(int index, const std::string& value) {
  if (index != rsVersion) strings_[index] = value;
}

// A date that was never set reads as kDateNotSet.
TDateTime TMemoryWebResponse::GetDateVariable(int index) {
  auto it = dates_.find(index);
  return it == dates_.end() ? kDateNotSet : it->second;
}

void TMemoryWebResponse::SetDateVariable(int index, TDateTime value) { dates_[index] = value; }

// Content length is the only integer variable; any other index throws std::out_of_range, for
// writes as well.
int64_t TMemoryWebResponse::GetIntegerVariable(int index) {
  if (index != riContentLength) throw std::out_of_range("no such integer variable");
  return contentLength_;
}

void TMemoryWebResponse::SetIntegerVariable(int index, int64_t value) {
  if (index != riContentLength) throw std::out_of_range("no such integer variable");
  contentLength_ = value;
}

// Also sets the content length to the byte count, which overrides an earlier SetIntegerVariable.
void TMemoryWebResponse::SetContent(const std::string& content) {
  content_ = content;
  contentLength_ = static_cast<int64_t>(content.size());
}

// Reads the whole stream into content_ at once; the stream is destroyed when the parameter goes
// out of scope.
void TMemoryWebResponse::SetContentStream(std::unique_ptr<std::istream> stream) {
  content_.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
  contentLength_ = static_cast<int64_t>(content_.size());
}

// Nothing goes to the request; the call is only counted, so a test can detect a double send
// through SendCount().
void TMemoryWebResponse::SendResponse() { ++sendCount_; }

// Sets status 302 and the Location string, and counts as one send, just like SendResponse.
void TMemoryWebResponse::SendRedirect(const std::string& uri) {
  status_ = 302;
  strings_[rsLocation] = uri;
  ++sendCount_;
}

}  // namespace vorlin::testing
