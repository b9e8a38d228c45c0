/*
 * Checks the login page context built through ContextFixture: where a login sends the user back
 * to, which form fields it reads, how its tags encode values, and when the bad-login text shows.
 * It also checks how the simple page context picks and renders its template. Each case builds a
 * fresh in-memory request, sets options before Create, and renders tag text through
 * ContextFixture::Render.
 */
#include <gtest/gtest.h>

#include "tests/pages/PagesTestSupport.h"

namespace vorlin::testing {
namespace {

TEST(LoginContext, DestinationIsTheRequestedPageUnlessFromTheForm) {
  // On a plain GET the destination is the request path, and the query drops logout=1 but keeps the
  // other pairs in order.
  ContextFixture f("GET", "/zmtest", "a=1&logout=1&b=2");
  auto page = f.Create<TLoginContext>(false);
  EXPECT_EQ(page->logdest, "/zmtest");
  EXPECT_EQ(page->logqry, "a=1&b=2");

  // With true passed to Create, the values come from the URL-encoded form content instead, so %2F
  // and %3D arrive decoded.
  ContextFixture g("POST", "/CheckLogin", "", "logdest=%2Fzmtest2&logqry=x%3D1&USRNAME=u&PSWD=p&quiet=1",
                   "application/x-www-form-urlencoded");
  auto form = g.Create<TLoginContext>(true);
  EXPECT_EQ(form->logdest, "/zmtest2");
  EXPECT_EQ(form->logqry, "x=1");
  EXPECT_EQ(form->USRNAME, "u");
  EXPECT_EQ(form->PSWD, "p");
  EXPECT_EQ(form->quiet, "1");
}

TEST(LoginContext, LoginTagsAreEncoded) {
  ContextFixture f("POST", "/CheckLogin", "",
                   "logdest=%2Fzmtest2%22%3E%3Cscript%3E&logqry=a%3D1%26b%3D%3C", "application/x-www-form-urlencoded");
  // The action path and the session cookie are set before Create so the context reads them; the
  // expected token is then sealed from that same session.
  f.options.LoginActionPath = "/CheckLogin";
  f.request.CookieFields().Add(std::string("ZMQSESSIONID=") + kSession);
  auto context = f.Create<TLoginContext>(true);
  const std::string token = f.options.SessionSeal->FormToken(kSession);
  struct Case {
    std::string text, want;
  } cases[] = {
      {"<#LINK>", "http://example.test:8080/zmtest2&quot;&gt;&lt;script&gt;?a=1&amp;b=&lt;"},
      // The login form posts to this address: it carries the session's form token.
      {"<#tag_logaction>", "http://example.test:8080/CheckLogin?ZMQTOKEN=" + token},
      {"<#tag_destination>", "/zmtest2&quot;&gt;&lt;script&gt;"},
      {"<#tag_destquery>", "a=1&amp;b=&lt;"},
      {"<#tag_sessionid>", kSession},  // standard tags still answer first
      {"<#tag_formtoken>", "<input type=\"hidden\" name=\"ZMQTOKEN\" value=\"" + token + "\">"},
  };
  // Each tag is rendered alone, so a failing case names only its own tag.
  for (const Case& c : cases) EXPECT_EQ(ContextFixture::Render(*context, c.text), c.want) << c.text;
}

TEST(LoginContext, LinkWithoutQueryHasNoQuestionMark) {
  ContextFixture f("GET", "/zmtest2");
  auto context = f.Create<TLoginContext>(false);
  EXPECT_EQ(ContextFixture::Render(*context, "<#LINK>"), "http://example.test:8080/zmtest2");
}

TEST(LoginContext, BadLoginTextOnlyAfterFailureAndNotQuiet) {
  // Expected: nothing without a failure, the default option's text after one, the English text
  // with lang=eng, and nothing when quiet=1 even after a failure.
  struct Case {
    bool failed;
    std::string query, want;
  } cases[] = {
      {false, "", ""},
      {true, "", "Spatne"},
      {true, "lang=eng", "Bad login"},
      {true, "lang=eng&quiet=1", ""},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/CheckLogin", c.query);
    f.options.bad_login = "Spatne";
    f.options.bad_logineng = "Bad login";
    auto context = f.Create<TLoginContext>(false);
    // LoginFailed is set after Create, so the tag reads it at render time.
    context->LoginFailed = c.failed;
    EXPECT_EQ(ContextFixture::Render(*context, "<#tag_badlogin>"), c.want) << c.query;
  }
}

TEST(SimplePageContext, TemplateFromSimplePagesIds) {
  struct Case {
    std::string query, wantName;
  } cases[] = {
      {"", "default.html"},
      {"ID=about", "about.html"},
      {"ID=unknown", ""},
  };
  for (const Case& c : cases) {
    ContextFixture f("GET", "/Page", c.query);
    // ID selects a line of simple_pages_ids; no ID takes the DEFAULT entry, and an unknown ID
    // resolves the empty name against the templates folder.
    f.options.simple_pages_ids.SetText("DEFAULT=default.html\r\nabout=about.html\r\n");
    auto context = f.Create<TSimplePageContext>();
    EXPECT_EQ(context->TemplateFile(), ResolveTemplatePath(c.wantName, f.templates.Path())) << c.query;
  }
}

TEST(SimplePageContext, RendersItsTemplate) {
  ContextFixture f("GET", "/Page", "ID=about&who=%3Cb%3E");
  f.options.simple_pages_ids.SetText("about=about.html\r\n");
  f.templates.Write("about.html", "About <#tag_param_who>");
  auto context = f.Create<TSimplePageContext>();
  TDataSetPageProducer producer;
  // The who parameter is HTML-encoded by tag_param_who, so %3Cb%3E shows as &lt;b&gt;.
  EXPECT_EQ(context->RenderContent(producer), "About &lt;b&gt;");
}

}  // namespace
}  // namespace vorlin::testing
