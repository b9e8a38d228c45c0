/*
 * Implements the request and response helpers of the web interfaces: URL decoding, field parsing
 * and cookie formatting. QueryFields and ContentFields parse their text once, on first use, into
 * name=value lists capped at maxFields_. Both add the parsed length to parsedBytes_, which the
 * destructor checks to decide whether to hand heap memory back. Multipart bodies are split into
 * parts, and each part becomes either a field or a TWebRequestFile.
 */
#include "platform/web/HTTPApp.h"

#include <malloc.h>

#include <cstdio>
#include <stdexcept>

#include "platform/core/TextUtil.h"

namespace vorlin {

// The match is case-sensitive; any other text, including lowercase names, maps to mtAny.
TMethodType MethodTypeFromString(const std::string& method) {
  if (method == "GET") return TMethodType::mtGet;
  if (method == "POST") return TMethodType::mtPost;
  if (method == "HEAD") return TMethodType::mtHead;
  if (method == "PUT") return TMethodType::mtPut;
  return TMethodType::mtAny;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void TooManyFields(int maxFields) {
  throw ERequestTooLarge("The request carries more than " + std::to_string(maxFields) + " fields");
}

// Empty pieces are skipped, so "a=1&&b=2&" adds two fields. Each piece is decoded whole, so "%26"
// stays inside its value. The limit is checked before each add, so maxFields fields pass and one
// more throws.
void ParseFields(const std::string& text, TStringList& out, int maxFields) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string::npos) amp = text.size();
    if (amp > start) {
      if (out.Count() >= maxFields) TooManyFields(maxFields);
      out.Add(HTTPDecode(text.substr(start, amp - start)));
    }
    // At the last piece amp equals text.size(), so start goes past the end and the loop stops.
    start = amp + 1;
  }
}

// Below this much parsed text a request's memory is not worth handing back.
constexpr size_t kTrimAfterBytes = 1 << 20;

// Letters, digits and a few marks pass as they are, a blank becomes "+", and every other byte
// becomes lowercase %xx, e.g. ";" gives "%3b".
std::string CookieEncode(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '!' ||
        c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
}  // namespace

std::string HTTPDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // "+" is handled before escapes, so "%2B" decodes to a literal "+" and not to a blank.
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A missing digit counts as invalid, so "a%4" throws at position 2, the 1-based index of the
      // "%".
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0)
        throw std::runtime_error("Error decoding URL style (%XX) encoded string at position " +
                                 std::to_string(i + 1));
      // E.g. "%41" gives 4*16+1 = 65, the byte "A"; i then skips both digits.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

int64_t TWebRequest::GetIntegerVariable(int index) {
  auto v = ParseInt64(Trim(GetStringVariable(index)));
  // The text is trimmed before parsing; a literal "-1" also yields -1.
  return v ? *v : -1;
}

TDateTime TWebRequest::GetDateVariable(int index) {
  std::string text = Trim(GetStringVariable(index));
  if (text.empty()) return kDateNotSet;
  auto t = ParseHttpDate(text);
  return t ? UnixToDateTime(*t) : kDateNotSet;
}

TWebRequest::~TWebRequest() {
  // Requests under 1 MiB of parsed query and content text return at once.
  if (parsedBytes_ < kTrimAfterBytes) return;
  // The freed pieces of a large request lie scattered in the heap of the
  // connection's thread, where the allocator would keep them for good.
  queryFields_.Clear();
  contentFields_.Clear();
  // Swapping with an empty vector frees its capacity, which clear would keep.
  std::vector<TWebRequestFile>().swap(files_);
  // Asks glibc to return free heap memory to the system.
  malloc_trim(0);
}

TStringList& TWebRequest::QueryFields() {
  if (!queryParsed_) {
    // The flag is set before parsing, so a throw leaves whatever fields were added and the text is
    // never parsed again.
    queryParsed_ = true;
    const std::string query = Query();
    parsedBytes_ += query.size();
    ParseFields(query, queryFields_, maxFields_);
  }
  return queryFields_;
}

TStringList& TWebRequest::ContentFields() {
  if (!contentParsed_) {
    contentParsed_ = true;
    const std::string contentType = ContentType();
    // A prefix test, so parameters such as a charset after the type still match; form-urlencoded
    // is tested first.
    const bool form = StartsText("application/x-www-form-urlencoded", contentType);
    const bool multipart = !form && StartsText("multipart/form-data", contentType);
    // Any other content type leaves the fields and files empty.
    if (form || multipart) {
      const std::string content = Content();
      parsedBytes_ += content.size();
      if (form)
        ParseFields(content, contentFields_, maxFields_);
      else
        ParseMultipartFormData(contentType, content, contentFields_, files_, maxFields_);
    }
  }
  return contentFields_;
}

void TWebRequest::LimitCookieFields(int maxCookies) {
  while (cookieFields_.Count() > maxCookies) cookieFields_.Delete(cookieFields_.Count() - 1);
}

const std::vector<TWebRequestFile>& TWebRequest::Files() {
  // The files come from the same pass as the content fields, so that pass runs first.
  ContentFields();
  return files_;
}

namespace {

[[noreturn]] void MalformedMultipart() { throw std::runtime_error("Malformed multipart/form-data content"); }

// The value of a "; key=value" parameter of a header value (quotes removed);
// empty when absent.
std::string HeaderParam(std::string_view header, std::string_view key) {
  // Only parameters after a ";" are considered, so the value before the first ";" never matches.
  size_t pos = 0;
  while ((pos = header.find(';', pos)) != std::string_view::npos) {
    ++pos;
    while (pos < header.size() && header[pos] == ' ') ++pos;
    // The size test leaves room for at least the "=" after the key, so header[pos + key.size()]
    // stays in range.
    if (header.size() - pos <= key.size() || !SameText(header.substr(pos, key.size()), key) ||
        header[pos + key.size()] != '=')
      continue;
    pos += key.size() + 1;
    // A quoted value ends at the next quote, without any escape handling; a missing closing quote
    // gives an empty result. E.g. "; name=\"a b\"" gives "a b".
    if (pos < header.size() && header[pos] == '"') {
      size_t close = header.find('"', pos + 1);
      if (close == std::string_view::npos) return {};
      return std::string(header.substr(pos + 1, close - pos - 1));
    }
    size_t end = header.find(';', pos);
    return Trim(header.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
  }
  return {};
}

// The boundary parameter of the content type, also first in the list.
std::string MultipartBoundary(const std::string& contentType) {
  // The search starts at the first ";", so the media type itself is never read as a parameter.
  size_t semi = contentType.find(';');
  if (semi == std::string::npos) return {};
  return HeaderParam(std::string_view(contentType).substr(semi), "boundary");
}

void ParsePart(std::string_view part, TStringList& fields, std::vector<TWebRequestFile>& files) {
  // The part's headers end at the first blank line; everything after it is data, without the CRLF
  // that comes before the next delimiter.
  size_t headersEnd = part.find("\r\n\r\n");
  if (headersEnd == std::string_view::npos) MalformedMultipart();
  std::string_view headers = part.substr(0, headersEnd);
  std::string_view data = part.substr(headersEnd + 4);
  std::string disposition, contentType;
  size_t pos = 0;
  while (pos <= headers.size()) {
    size_t eol = headers.find("\r\n", pos);
    std::string_view line = headers.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = line.substr(0, colon);
      if (SameText(Trim(name), "Content-Disposition")) disposition = "x" + Trim(line.substr(colon + 1));
      else if (SameText(Trim(name), "Content-Type")) contentType = Trim(line.substr(colon + 1));
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 2;
  }
  // "x" stands in for the disposition type so that HeaderParam sees its ";".
  const std::string fieldName = HeaderParam(disposition, "name");
  // A part without a name is dropped.
  if (fieldName.empty()) return;
  // The test looks for "filename=" anywhere in the disposition, so a part with filename="" still
  // goes to files.
  if (disposition.find("filename=") == std::string::npos) {
    fields.Add(fieldName + "=" + std::string(data));
    return;
  }
  files.push_back({fieldName, HeaderParam(disposition, "filename"), contentType, std::string(data)});
}

}  // namespace

void ParseMultipartFormData(const std::string& contentType, const std::string& body, TStringList& fields,
                            std::vector<TWebRequestFile>& files, int maxParts) {
  if (body.empty()) return;  // a form posted without any content
  const std::string boundary = MultipartBoundary(contentType);
  if (boundary.empty()) MalformedMultipart();
  const std::string delimiter = "--" + boundary;
  // Text before the first delimiter, the preamble, is skipped.
  size_t pos = body.find(delimiter);
  if (pos == std::string::npos) MalformedMultipart();
  const std::string separator = "\r\n" + delimiter;
  for (int parts = 0;; ++parts) {
    pos += delimiter.size();
    // The closing "--" is tested before the limit, so a body with exactly maxParts parts passes.
    if (body.compare(pos, 2, "--") == 0) return;  // the closing delimiter
    if (parts >= maxParts) TooManyFields(maxParts);
    if (body.compare(pos, 2, "\r\n") != 0) MalformedMultipart();
    pos += 2;
    size_t next = body.find(separator, pos);
    if (next == std::string::npos) MalformedMultipart();
    ParsePart(std::string_view(body).substr(pos, next - pos), fields, files);
    // pos moves past the CRLF to the next "--boundary", which the next loop step skips.
    pos = next + 2;
  }
}

std::string TCookie::HeaderValue() const {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Name and value are encoded, while Domain, Path and SameSite go out as they are; each part ends
  // with "; ".
  std::string s = CookieEncode(Name) + "=" + CookieEncode(Value) + "; ";
  if (!Domain.empty()) s += "domain=" + Domain + "; ";
  if (!Path.empty()) s += "path=" + Path + "; ";
  if (Expires != kDateNotSet) {
    DateParts p = DecodeDateTime(Expires);
    char buf[64];
    // Uses kDays with Sunday at index 0 and kMonths with January at month 1, writing a GMT date
    // with a two-digit day and a four-digit year.
    std::snprintf(buf, sizeof buf, "expires=%s, %02d %s %04d %02d:%02d:%02d GMT; ", kDays[p.dayOfWeek], p.day,
                  kMonths[p.month - 1], p.year, p.hour, p.minute, p.second);
    s += buf;
  }
  if (Secure) s += "secure; ";
  if (HttpOnly) s += "HttpOnly; ";
  if (!SameSite.empty()) s += "SameSite=" + SameSite + "; ";
  // Removes the "; " left after the last part.
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "; ") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace vorlin
