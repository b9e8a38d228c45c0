// Parses one HTTP request straight into a THttpRequestInfo, over Beast's
// parser: request line, header fields (at most MaxHeaderLines of them, in at
// most MaxHeaderBytes), and the body up to MaxBodyBytes, plain or chunked.
//
// Beyond Beast's own checks it refuses what would let two parties frame or
// address the same request differently: a transfer coding other than
// "chunked" (501), "chunked" that is not the last coding (400), any
// Transfer-Encoding on an HTTP/1.0 request (400), an HTTP/1.1
// request without exactly one Host field (400), and a Host field that is not
// host[:port] (400); only such a Host ever reaches the hooks. Folded header
// lines are the caller's to find (HasFoldedHeaderLine), because Beast
// unfolds them before the parser sees the fields.
#pragma once

#include <boost/beast/http/basic_parser.hpp>

#include "platform/http/HttpMessage.h"

namespace vorlin {

class TRequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  TRequestParser(THttpRequestInfo& request, uint32_t maxHeaderBytes, int maxHeaderLines, uint64_t maxBodyBytes);

  // The status that a request refused by the checks above gets; 0 when the
  // parser's error (if any) is Beast's own.
  int RejectStatus() const { return rejectStatus_; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target, int version,
                       error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(boost::optional<std::uint64_t> const& contentLength, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
  void on_finish_impl(error_code&) override {}
  void Reject(int status, error_code& ec);

  THttpRequestInfo& request_;
  int maxHeaderLines_;
  int headerLines_ = 0;
  int hostFields_ = 0;
  bool http11_ = false;
  int rejectStatus_ = 0;
};

// The value is host[:port]: a name of letters, digits, "-", "." and "_", or
// an IPv6 address in brackets; the port at most five digits.
bool IsValidHostField(std::string_view value);

// The header bytes hold a line that begins with a blank or a tab (an
// obsolete continuation of the line before).
bool HasFoldedHeaderLine(std::string_view headerBytes);

// Fills Document and QueryString from Target: origin form ("/a/b?x") or
// absolute form ("http://host/a/b?x"); "%XX" escapes in the path decoded
// ("+" stays). False for any other form, a malformed escape or an escaped NUL.
bool SplitRequestTarget(THttpRequestInfo& request);

}  // namespace vorlin
