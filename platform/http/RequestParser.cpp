/*
 * Turns Beast's request-parser callbacks into a filled THttpRequestInfo and adds framing checks on
 * top. on_request_impl records the request line and version, on_field_impl counts and vets each
 * header field before storing it, on_header_impl checks the Host count once all fields are in, and
 * the body hooks append the body. A refused request sets rejectStatus_ together with Beast's
 * bad_value error, which stops the parse. After parsing, SplitRequestTarget splits Target into
 * Document and QueryString with the path percent-decoded.
 */
#include "platform/http/RequestParser.h"

#include <boost/beast/http/error.hpp>
#include <cctype>

namespace vorlin {

namespace http = boost::beast::http;

TRequestParser::TRequestParser(THttpRequestInfo& request, uint32_t maxHeaderBytes, int maxHeaderLines,
                               uint64_t maxBodyBytes)
    : request_(request), maxHeaderLines_(maxHeaderLines) {
  // Beast enforces these two limits itself and fails with its own errors, so RejectStatus stays 0
  // for them.
  header_limit(maxHeaderBytes);
  body_limit(maxBodyBytes);
}

void TRequestParser::on_request_impl(http::verb, string_view methodText, string_view target, int version,
                                     error_code&) {
  // on_field_impl and on_header_impl read http11_, and Beast calls them only after the request
  // line.
  http11_ = version >= 11;
  request_.Method.assign(methodText.data(), methodText.size());
  request_.Target.assign(target.data(), target.size());
  // Any version other than 10 is recorded as HTTP/1.1.
  request_.Version = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
  // The parser accepts only "METHOD SP target SP HTTP/x.y", so this is the
  // line exactly as received.
  request_.RawRequestLine.assign(methodText.data(), methodText.size());
  request_.RawRequestLine += ' ';
  request_.RawRequestLine.append(target.data(), target.size());
  request_.RawRequestLine += ' ';
  request_.RawRequestLine += request_.Version;
}

namespace {
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// 0 when the codings frame the body (only "chunked"), else the refusal.
int StatusOfTransferCodings(std::string_view value) {
  bool chunkedSeen = false;
  bool otherSeen = false;
  size_t start = 0;
  // The "<=" lets the piece after the last comma, or an empty value, be examined. Empty pieces, as
  // in "chunked, ,", are skipped.
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view coding = value.substr(start, end - start);
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
    start = end + 1;
    if (coding.empty()) continue;
    if (chunkedSeen) return 400;  // the body would end before a coding that follows
    if (SameLetters(coding, "chunked"))
      chunkedSeen = true;
    else
      otherSeen = true;
  }
  // Traced: "chunked" gives 0, "gzip, chunked" gives 501, "chunked, gzip" already returned 400,
  // and an empty value or only commas gives 501.
  return otherSeen || !chunkedSeen ? 501 : 0;
}
}  // namespace

void TRequestParser::Reject(int status, error_code& ec) {
  rejectStatus_ = status;
  ec = http::error::bad_value;
}

void TRequestParser::on_field_impl(http::field field, string_view nameText, string_view value, error_code& ec) {
  // Counted before any check, so every field, stored or refused, counts toward the limit. Past the
  // limit the error is Beast's header_limit, and RejectStatus stays 0.
  if (++headerLines_ > maxHeaderLines_) {
    ec = http::error::header_limit;
    return;
  }
  std::string_view text(value.data(), value.size());
  if (field == http::field::host) {
    ++hostFields_;
    if (!IsValidHostField(text)) return Reject(400, ec);
  } else if (field == http::field::transfer_encoding) {
    // HTTP/1.0 has no transfer codings: a peer that frames the body by the
    // Content-Length would read another request out of this one's body.
    if (!http11_) return Reject(400, ec);
    if (int status = StatusOfTransferCodings(text)) return Reject(status, ec);
  }
  // Only fields that passed the checks are stored, under the name as received.
  request_.Headers.Add(std::string_view(nameText.data(), nameText.size()),
                       std::string_view(value.data(), value.size()));
}

void TRequestParser::on_header_impl(error_code& ec) {
  // Runs once, after the last field. An HTTP/1.0 request may omit Host, but two Host fields are
  // refused in any version.
  if (hostFields_ > 1 || (http11_ && hostFields_ == 0)) Reject(400, ec);
}

void TRequestParser::on_body_init_impl(boost::optional<std::uint64_t> const& contentLength, error_code&) {
  // Bounded by the body limit, which the parser checked against the length.
  if (contentLength) request_.Body.reserve(static_cast<size_t>(*contentLength));
}

std::size_t TRequestParser::on_body_impl(string_view body, error_code&) {
  // Returning the full size tells Beast every byte was consumed.
  request_.Body.append(body.data(), body.size());
  return body.size();
}

std::size_t TRequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  request_.Body.append(body.data(), body.size());
  return body.size();
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodePath(std::string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // A "%" without two hex digits after it fails the decode, as "%4" at the end or "%G1" do.
      // "%2F" decodes to "/", so Document can hold slashes that arrived escaped.
      int hi = i + 1 < raw.size() ? HexDigit(raw[i + 1]) : -1;
      int lo = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Checked after decoding, so both a raw NUL and "%00" fail.
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only s is folded to lower case, so prefix must be passed in lower case.
    if (c != prefix[i]) return false;
  }
  return true;
}
}  // namespace

bool IsValidHostField(std::string_view value) {
  size_t hostEnd;
  if (!value.empty() && value[0] == '[') {
    hostEnd = value.find(']');
    // hostEnd < 3 refuses brackets with fewer than two characters between them, such as "[:]". The
    // inside must hold a colon and only hex digits, colons and dots.
    if (hostEnd == std::string_view::npos || hostEnd < 3) return false;
    std::string_view address = value.substr(1, hostEnd - 1);
    if (address.find(':') == std::string_view::npos ||
        address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return false;
    // Steps past "]" so that whatever follows is treated as the port part.
    ++hostEnd;
  } else {
    hostEnd = value.find(':');
    if (hostEnd == std::string_view::npos) hostEnd = value.size();
    if (hostEnd == 0) return false;
    for (char c : value.substr(0, hostEnd))
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
  }
  if (hostEnd == value.size()) return true;
  std::string_view port = value.substr(hostEnd);
  // The port text includes its colon, so six characters allow five digits, as in ":65535". A lone
  // ":" also passes this test.
  return port[0] == ':' && port.size() <= 6 && port.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

bool HasFoldedHeaderLine(std::string_view headerBytes) {
  // Only bytes right after a '\n' are tested, so the first line is never looked at, and a '\n'
  // that is the last byte ends the scan.
  for (size_t i = headerBytes.find('\n'); i != std::string_view::npos && i + 1 < headerBytes.size();
       i = headerBytes.find('\n', i + 1))
    if (headerBytes[i + 1] == ' ' || headerBytes[i + 1] == '\t') return true;
  return false;
}

bool SplitRequestTarget(THttpRequestInfo& request) {
  std::string_view target = request.Target;
  if (target == "*") {
    request.Document = "*";
    request.QueryString.clear();
    return true;
  }
  if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) {
    size_t authority = target.find("://") + 3;
    size_t path = target.find_first_of("/?", authority);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
    if (target[0] == '?') return false;
  }
  // Anything else is refused, such as an empty target or the "host:443" authority form.
  if (target.empty() || target[0] != '/') return false;
  size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  if (question == std::string_view::npos)
    request.QueryString.clear();
  else
    request.QueryString.assign(target.substr(question + 1));
  // The query string stays raw; only the path is decoded.
  return DecodePath(path, request.Document);
}

}  // namespace vorlin
