#include "platform/http/RequestParser.h"

#include <boost/beast/http/error.hpp>

namespace vorlin {

namespace http = boost::beast::http;

TRequestParser::TRequestParser(THttpRequestInfo& request, uint32_t maxHeaderBytes, int maxHeaderLines,
                               uint64_t maxBodyBytes)
    : request_(request), maxHeaderLines_(maxHeaderLines) {
  header_limit(maxHeaderBytes);
  body_limit(maxBodyBytes);
}

void TRequestParser::on_request_impl(http::verb, string_view methodText, string_view target, int version,
                                     error_code&) {
  request_.Method.assign(methodText.data(), methodText.size());
  request_.Target.assign(target.data(), target.size());
  request_.Version = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
  // The parser accepts only "METHOD SP target SP HTTP/x.y", so this is the
  // line exactly as received.
  request_.RawRequestLine.assign(methodText.data(), methodText.size());
  request_.RawRequestLine += ' ';
  request_.RawRequestLine.append(target.data(), target.size());
  request_.RawRequestLine += ' ';
  request_.RawRequestLine += request_.Version;
}

void TRequestParser::on_field_impl(http::field, string_view nameText, string_view value, error_code& ec) {
  if (++headerLines_ > maxHeaderLines_) {
    ec = http::error::header_limit;
    return;
  }
  request_.Headers.Add(std::string_view(nameText.data(), nameText.size()),
                       std::string_view(value.data(), value.size()));
}

void TRequestParser::on_body_init_impl(boost::optional<std::uint64_t> const& contentLength, error_code&) {
  // Bounded by the body limit, which the parser checked against the length.
  if (contentLength) request_.Body.reserve(static_cast<size_t>(*contentLength));
}

std::size_t TRequestParser::on_body_impl(string_view body, error_code&) {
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
      int hi = i + 1 < raw.size() ? HexDigit(raw[i + 1]) : -1;
      int lo = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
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
    if (c != prefix[i]) return false;
  }
  return true;
}
}  // namespace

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
  if (target.empty() || target[0] != '/') return false;
  size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  if (question == std::string_view::npos)
    request.QueryString.clear();
  else
    request.QueryString.assign(target.substr(question + 1));
  return DecodePath(path, request.Document);
}

}  // namespace vorlin
