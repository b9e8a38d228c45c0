// Parses one HTTP request straight into a THttpRequestInfo, over Beast's
// parser: request line, header fields (at most MaxHeaderLines of them, in at
// most MaxHeaderBytes), and the body up to MaxBodyBytes, plain or chunked.
#pragma once

#include <boost/beast/http/basic_parser.hpp>

#include "platform/http/HttpMessage.h"

namespace vorlin {

class TRequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  TRequestParser(THttpRequestInfo& request, uint32_t maxHeaderBytes, int maxHeaderLines, uint64_t maxBodyBytes);

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target, int version,
                       error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(boost::optional<std::uint64_t> const& contentLength, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body, error_code& ec) override;
  void on_finish_impl(error_code&) override {}

  THttpRequestInfo& request_;
  int maxHeaderLines_;
  int headerLines_ = 0;
};

// Fills Document and QueryString from Target: origin form ("/a/b?x") or
// absolute form ("http://host/a/b?x"); "%XX" escapes in the path decoded
// ("+" stays). False for any other form, a malformed escape or an escaped NUL.
bool SplitRequestTarget(THttpRequestInfo& request);

}  // namespace vorlin
