/*
 * Tests how a request context expands template tags and renders page content. Covered are the
 * standard tags (request parameters, session, client address, script and current URLs, includes,
 * banners, dates and script lines) and the HTML-encoding of request values. Also covered is how
 * RenderContent picks a template, calls AcceptPost only for a POST and refuses a context that did
 * not initialise. Small subclasses override InitContext, RequestAcceptPost and TemplateFile to
 * steer those paths, and a one-field data set drives record mode.
 */
#include <gtest/gtest.h>

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "tests/pages/PagesTestSupport.h"

namespace vorlin::testing {
namespace {

TEST(RequestContextTags, StandardTagsOfEveryPage) {
  // The tag_param_ prefix matches in either case, but the upper-case TAG_REQIP renders nothing. A
  // missing parameter, a missing include file and an unknown tag all render empty, and "&" in the
  // current URL is written as "&amp;".
  ContextFixture f("GET", "/Page", "ID=x&name=Jan");
  f.request.CookieFields().Add(std::string("ZMQSESSIONID=") + kSession);
  f.request.SetVariable(rvRemoteAddr, "10.1.2.3");
  auto context = f.Create();
  struct Case {
    std::string text, want;
  } cases[] = {
      {"<#tag_param_name>", "Jan"},
      {"<#TAG_PARAM_name>", "Jan"},
      {"<#tag_param_missing>", ""},
      {"<#tag_sessionid>", kSession},
      {"<#tag_reqip>", "10.1.2.3"},
      {"<#TAG_REQIP>", ""},
      {"<#tag_requestscript>", "http://example.test:8080"},
      {"<#tag_currenturl>", "http://example.test:8080/Page?ID=x&amp;name=Jan"},
      {"<#tag_scriptversion>", "1.00 , build 1"},
      {"<#tag_navigator>|<#tag_filter_control>|<#tag_sort_control>", "||"},
      {"<#tag_include>", ""},
      {"<#tag_include file=missing.html>", ""},
      {"<#unknown_tag>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ContextFixture::Render(*context, c.text), c.want) << c.text;
}

TEST(RequestContextTags, ReflectedRequestValuesShowAsText) {
  // The path and the decoded query both carry markup and quotes; each rendered value must show
  // them as entities, never as raw "<" or '"'.
  ContextFixture f("GET", "/p\"><script>", "q=%3Cscript%3Ealert(%22x%22)%3C%2Fscript%3E");
  auto context = f.Create();
  EXPECT_EQ(ContextFixture::Render(*context, "<#tag_param_q>"), "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;");
  const std::string url = ContextFixture::Render(*context, "<#tag_currenturl>");
  EXPECT_EQ(url.find('<'), std::string::npos) << url;
  EXPECT_EQ(url.find('"'), std::string::npos) << url;
  // The Host variable is changed after the context was created, and the rendered script URL must
  // still contain no raw "<".
  f.request.SetVariable(rvHost, "h\"><b>");
  EXPECT_EQ(ContextFixture::Render(*context, "<#tag_requestscript>").find('<'), std::string::npos);
}

TEST(RequestContextTags, BannersMayHoldTagsAndCommentsAreSkipped) {
  ContextFixture f("GET", "/x");
  f.request.CookieFields().Add(std::string("ZMQSESSIONID=") + kSession);
  // Banner lines are name=value pairs. The line starting with ";" and the empty line are skipped,
  // leaving 2 banners. A value may hold tags, which are expanded, and "FOOT" finds the banner
  // foot, so names match without case. The skipped "off" renders empty.
  f.options.global_banners.SetText("sess=S:<#tag_sessionid>\r\n;off=hidden\r\n\r\nfoot=<b>F</b>\r\n");
  auto context = f.Create();
  EXPECT_EQ(context->Banners.Count(), 2);
  EXPECT_EQ(ContextFixture::Render(*context, "<#sess>|<#FOOT>|<#off>"), std::string("S:") + kSession + "|<b>F</b>|");
}

TEST(RequestContextTags, IncludeFilesNestAndSeeTags) {
  ContextFixture f("GET", "/x", "a=1");
  f.templates.Write("inner.html", "in(<#tag_param_a>)");
  // The outer file quotes its include name and the test's tag does not; both forms work. The
  // included text gains a CRLF, and TemplateDepth is back at 0 once nesting ends.
  f.templates.Write("outer.html", "out[<#tag_include file=\"inner.html\">]");
  auto context = f.Create();
  EXPECT_EQ(ContextFixture::Render(*context, "<#tag_include file=outer.html>"), "out[in(1)\r\n]");
  EXPECT_EQ(context->TemplateDepth, 0);
}

TEST(RequestContextTags, CurrentDateWithAndWithoutFormat) {
  ContextFixture f("GET", "/x");
  auto context = f.Create();
  // Rendered twice around midnight would differ; compare against the date
  // taken just before and after.
  const std::string before = FormatDateTime("yyyy-mm-dd", Now());
  const std::string got = ContextFixture::Render(*context, "<#tag_current_date format=yyyy-mm-dd>");
  const std::string after = FormatDateTime("yyyy-mm-dd", Now());
  EXPECT_TRUE(got == before || got == after) << got;
  // Only the length is compared, against DateToStr's output for now.
  EXPECT_EQ(ContextFixture::Render(*context, "<#tag_current_date>").size(), DateToStr(Now()).size());
  EXPECT_NE(ContextFixture::Render(*context, "<#tag_current_datetime>"), "");
}

TEST(RequestContextTags, ScriptTagEmitsScriptLines) {
  ContextFixture f("GET", "/x");
  auto context = f.Create();
  // With no script lines the tag renders empty; once a line is added, it appears in the output.
  EXPECT_EQ(ContextFixture::Render(*context, "<#tag_script>"), "");
  context->ScriptLines().Add("var x = 1;");
  EXPECT_NE(ContextFixture::Render(*context, "<#tag_script>").find("var x = 1;"), std::string::npos);
}

// A context whose InitContext finds no account.
class TUninitialisedContext : public tRequestContext {
 public:
  using tRequestContext::tRequestContext;
  // Marks the context as not initialised, as if no account were found.
  void InitContext() override { Initialized = false; }
};

TEST(RequestContextContent, UninitialisedContextRefusesToRender) {
  ContextFixture f("GET", "/x", "a=1");
  auto context = f.Create<TUninitialisedContext>();
  TPageProducer producer;
  producer.HTMLDoc().SetText("<#tag_param_a>");
  try {
    // RenderContent and TableContent both throw, while ProcessTag quietly leaves the replacement
    // empty.
    context->RenderContent(producer);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bad context initialization");
  }
  EXPECT_THROW(context->TableContent(nullptr), std::runtime_error);
  std::string replacement;
  context->ProcessTag(TTag::tgCustom, "tag_param_a", TStringList(), replacement);
  EXPECT_EQ(replacement, "");
}

// Counts AcceptPost calls; serves a template file.
class TPostContext : public tRequestContext {
 public:
  using tRequestContext::tRequestContext;
  // Counts AcceptPost calls. The context returns this object from RequestAcceptPost and serves
  // `file` as its template.
  struct Accept : TBaseImplementsIRequestAcceptPost {
    using TBaseImplementsIRequestAcceptPost::TBaseImplementsIRequestAcceptPost;
    void AcceptPost() override { ++calls; }
    int calls = 0;
  };
  Accept accept{*this};
  std::string file;
  IRequestAcceptPost* RequestAcceptPost() override { return &accept; }
  std::string TemplateFile() override { return file; }
};

TEST(RequestContextContent, TemplateFileAndAcceptPost) {
  for (const char* method : {"GET", "POST"}) {
    // The same query is set for both methods, and for the POST the body also carries a=2. The
    // template file replaces the producer's own text in both cases, but AcceptPost runs only for
    // the POST. After the render, OnHTMLTag is unset again.
    ContextFixture f(method, "/x", "", "a=2", "application/x-www-form-urlencoded");
    f.request.SetVariable(rvQuery, "a=2");
    auto context = f.Create<TPostContext>();
    context->file = f.templates.Write("page.html", "A=<#tag_param_a>");
    TPageProducer producer;
    producer.HTMLDoc().SetText("own template");
    EXPECT_EQ(context->RenderContent(producer), "A=2");
    EXPECT_EQ(context->accept.calls, std::string(method) == "POST" ? 1 : 0);
    EXPECT_FALSE(producer.OnHTMLTag());  // the event is removed again
  }
}

TEST(RequestContextContent, EmptyTemplateFileKeepsProducersTemplate) {
  ContextFixture f("GET", "/x", "a=3");
  auto context = f.Create();
  EXPECT_EQ(ContextFixture::Render(*context, "own <#tag_param_a>"), "own 3");
}

TEST(RequestContextContent, MissingPageTemplateRaises) {
  ContextFixture f("GET", "/x");
  auto context = f.Create<TPostContext>();
  context->file = f.templates.File("nope.html");
  TPageProducer producer;
  // A template file that does not exist makes RenderContent throw rather than fall back to the
  // producer's text.
  EXPECT_THROW(context->RenderContent(producer), std::runtime_error);
}

// A record template bound to a data set of the context.
class TRecordDataSet : public TProducerDataSet {
 public:
  // Always open and never at its end; it has one field, NAME, shown as "Row", and any other name
  // reports no field.
  bool Active() const override { return true; }
  void Open() override {}
  bool Eof() const override { return false; }
  void Next() override {}
  bool FieldDisplayText(std::string_view name, std::string& text) const override {
    if (name != "NAME") return false;
    text = "Row";
    return true;
  }
};

TEST(RequestContextContent, RecordProducerWithoutDataContextShowsNoFields) {
  ContextFixture f("GET", "/x");
  auto context = f.Create();
  TDataSetPageProducer producer;
  producer.HTMLDoc().SetText("[<#NAME>]");
  // Without a data set the record field renders empty, and the output gains a trailing CRLF.
  EXPECT_EQ(context->RenderContent(producer), "[]\r\n");
  EXPECT_EQ(producer.DataSet(), nullptr);
}

TEST(RequestContextContent, ExpandTemplateInRecordMode) {
  ContextFixture f("GET", "/x", "a=4");
  auto context = f.Create();
  TRecordDataSet dataSet;
  TStringList lines;
  lines.SetText("<#NAME> <#tag_param_a>");
  // In record mode NAME comes from the data set, and tag_param_a is still expanded by the context.
  context->ExpandTemplate(lines, &dataSet);
  EXPECT_EQ(lines.Text(), "Row 4\r\n");
}

}  // namespace
}  // namespace vorlin::testing
