// A request context under test: an in-memory exchange, options and a
// temporary templates folder.
#pragma once

#include <memory>
#include <string>

#include "common/html/acgiHtml.h"
#include "server/pages/ReqCntx.h"
#include "tests/support/MemoryWebExchange.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

inline constexpr const char* kSession = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

struct ContextFixture {
  // method, path and query; content for POST.
  ContextFixture(std::string method, std::string path, std::string query = {}, std::string content = {},
                 std::string contentType = {})
      : request(std::move(method), std::move(path), content), response(request) {
    request.SetVariable(rvQuery, std::move(query));
    request.SetVariable(rvContentType, std::move(contentType));
    options.path_to_templates = templates.Path();
  }

  template <class TContext = tRequestContext, class... Args>
  std::unique_ptr<TContext> Create(Args&&... args) {
    return CreateContext<TContext>(request, options, response, std::forward<Args>(args)...);
  }

  // Renders text as a page template through the context's tags.
  static std::string Render(tRequestContext& context, const std::string& text) {
    TPageProducer producer;
    producer.HTMLDoc().SetText(text);
    std::string out = context.RenderContent(producer);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  TempDir templates;
  TMemoryWebRequest request;
  TMemoryWebResponse response;
  TWebAppOptions options;
};

}  // namespace vorlin::testing
