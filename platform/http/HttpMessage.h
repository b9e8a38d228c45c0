// The records of one HTTP exchange as the listener's hooks see them: the
// parsed request and the response under construction. Both are reused from
// request to request on a connection, so clearing keeps capacity.
#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

// Header fields in arrival order. Names compare without regard to ASCII case.
// Kept in one text buffer so that a reused list does not allocate per field.
class THttpHeaderList {
 public:
  void Add(std::string_view name, std::string_view value);
  // Removes every field of that name, then adds one unless value is empty.
  void Set(std::string_view name, std::string_view value);
  void Clear();

  int Count() const { return static_cast<int>(entries_.size()); }
  std::string_view Name(int index) const;
  std::string_view Value(int index) const;
  // The value of the first field of that name; empty when there is none.
  std::string_view Values(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  struct Entry {
    uint32_t nameOffset, nameLength, valueOffset, valueLength;
  };
  int IndexOf(std::string_view name) const;

  std::string text_;
  std::vector<Entry> entries_;
};

struct THttpRequestInfo {
  std::string Method;          // as received ("GET")
  std::string RawRequestLine;  // "GET /a/b.html?x=1 HTTP/1.1"
  std::string Target;          // the raw request target
  std::string Document;        // the decoded path; hooks may change it
  std::string QueryString;     // raw, without "?"; empty when there is none
  std::string Version;         // "HTTP/1.0" or "HTTP/1.1"
  THttpHeaderList Headers;
  std::string Body;
  std::string RemoteIP;  // IPv4 clients of a dual-stack listener in dotted form
  int LocalPort = 0;
  bool Secure = false;

  bool IsHead() const { return Method == "HEAD"; }
  void Clear();
};

// An open file that a response sends as its body; closes it when done.
class TFileBody {
 public:
  TFileBody() = default;
  TFileBody(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~TFileBody();
  TFileBody(TFileBody&& other) noexcept;
  TFileBody& operator=(TFileBody&& other) noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int64_t Size() const { return size_; }
  void Close();

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

class THttpResponseInfo {
 public:
  int StatusCode = 200;
  std::string ReasonText;          // empty: the standard phrase of StatusCode
  std::string ContentType;         // empty: no Content-Type header
  int64_t ContentLength = -1;      // -1: the length of the body
  std::string ContentText;
  std::string ContentDisposition;
  std::string ContentEncoding;
  std::string ContentVersion;
  std::string Location;
  std::string Server;
  std::string WWWAuthenticate;
  std::string AuthRealm;
  std::optional<std::time_t> Date;  // not set: the time of the answer
  std::optional<std::time_t> Expires;
  std::optional<std::time_t> LastModified;
  THttpHeaderList CustomHeaders;
  std::vector<std::string> Cookies;  // complete Set-Cookie values

  // A body other than ContentText; setting one drops the other kinds.
  void SetContentStream(std::unique_ptr<std::istream> stream);
  void SetContentFile(TFileBody file);
  std::istream* ContentStream() const { return stream_.get(); }
  const TFileBody& ContentFile() const { return file_; }
  TFileBody& ContentFile() { return file_; }

  // The length of the body as it will be sent (-1: a stream of unknown size).
  int64_t BodyLength() const;
  void Clear();

 private:
  std::unique_ptr<std::istream> stream_;
  TFileBody file_;
};

// The standard reason phrase of a status code ("Not Found"); "Unknown" otherwise.
const char* ReasonPhrase(int statusCode);

// Appends the status line and the header of an answer to out: "Connection:
// keep-alive" or "Connection: close", and Date; Content-Length for bodyLength >= 0;
// CR and LF inside values are dropped so that no value can start a header
// of its own.
void AppendResponseHead(const THttpResponseInfo& response, int64_t bodyLength, bool keepAlive, std::string& out);

// "Sun, 06 Nov 1994 08:49:37 GMT" of now, formatted once per second per thread.
std::string_view HttpDateNow();

}  // namespace vorlin
