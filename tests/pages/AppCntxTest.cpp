// The application contexts over the shop model: who is logged in, which
// evidence items an account may open, and the tags and scripts of the pages.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/TextUtil.h"
#include "tests/pages/AppCntxTestSupport.h"
#include "tests/support/ModelElements.h"

namespace vorlin::testing {
namespace {

// Each case gets a fresh fixture whose cookie lambda runs before the context is created, so a
// cookie from an earlier case never carries into the next one.
TEST(VorlinRegisteredContext, AccountOfTheUserCookieWithARoleIsLoggedIn) {
  // A account without role, and one that has left the model since its login.
  constexpr int kRolelessAccount = 77;
  // Built the same way as the roleless account's identity but never added to the model here, so
  // its sealed cookie names no account the context can find.
  const std::string departedAccount = ModelTestId(78);
  struct Case {
    std::string name;
    std::function<void(AppContextFixture&)> cookie;
    bool loggedIn;
  } cases[] = {
      {"no cookie", [](AppContextFixture&) {}, false},
      {"customer", [](AppContextFixture& f) { f.LogIn(kCustomerUser); }, true},
      {"seller", [](AppContextFixture& f) { f.LogIn(kSellerUser); }, true},
      {"account without role",
       [](AppContextFixture& f) {
         // The account is added with its test identity and no role; LogInAs then seals that
         // identity exactly as a real login would, so only the missing role can refuse it.
         AddWithTestId<TUserAccount>(f.Model(), kRolelessAccount);
         f.LogInAs(ModelTestId(kRolelessAccount));
       },
       false},
      {"account no longer in the model", [&](AppContextFixture& f) { f.LogInAs(departedAccount); }, false},
      {"identity without the seal",
       [](AppContextFixture& f) {
         // The encoded identity goes into the cookie without passing through SealUserLogin, so a
         // correct account alone must not log the user in.
         f.Cookie("ZMQCGIUSERID", EncodeGUIDText(f.Account(kCustomerUser).InstanceID()));
       },
       false},
      {"logged out", [](AppContextFixture& f) { f.Cookie("ZMQCGIUSERID", "logged_out"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case requests the same page, so the cookie is the only thing that differs between
    // cases.
    AppContextFixture f("GET", "/main");
    c.cookie(f);
    auto context = f.Create<TVorlinRegisteredContext>();
    // The three fields must agree: Initialized and a non-null Account together, NotLoggedIn as
    // their exact complement.
    EXPECT_EQ(context->Initialized, c.loggedIn);
    EXPECT_EQ(context->NotLoggedIn, !c.loggedIn);
    EXPECT_EQ(context->Account != nullptr, c.loggedIn);
  }
}

TEST(VorlinRegisteredContext, UserCookieHoldsTheScrambledAccountIdentity) {
  AppContextFixture f("GET", "/main");
  f.LogIn(kCustomerUser);
  auto context = f.Create<TVorlinRegisteredContext>();
  // The cookie holds the sealed, encoded text, yet GetCGIUserID returns the plain InstanceID, so
  // the context unseals and decodes it before looking the account up.
  EXPECT_EQ(context->GetCGIUserID(), f.Account(kCustomerUser).InstanceID());
  EXPECT_EQ(context->Account, &f.Account(kCustomerUser));
}

TEST(VorlinEvidenceContext, OnlyAVisibleItemOfTheAccountsRoleInitialises) {
  struct Case {
    std::string name;
    std::string id;
    std::function<void(TInetMgrModel&)> change;
    bool initialised;
  } cases[] = {
      {"own role", kCustomerOrdersItem, {}, true},
      {"identity in lower case", LowerCase(kCustomerOrdersItem), {}, true},
      {"visible override",
       kCustomerOrdersItem,
       [](TInetMgrModel& m) {
         // An override with nothing changed on it leaves the item visible to the role.
         static_cast<TEvidenceItem*>(m.EvidenceItems().FindByInstanceID(kCustomerOrdersItem))->UserOverride(true);
       },
       true},
      {"hidden by override",
       kCustomerOrdersItem,
       [](TInetMgrModel& m) {
         // UserOverride returns the override, so Visible is set on the override and not on the
         // item itself.
         static_cast<TEvidenceItem*>(m.EvidenceItems().FindByInstanceID(kCustomerOrdersItem))
             ->UserOverride(true)
             ->Visible = false;
       },
       false},
      {"item of another role", kSellerProductsItem, {}, false},
      {"unknown item", ModelTestId(99, 4), {}, false},
      {"no item", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The item identity arrives as the ID field of the query; the lower-case and empty cases check
    // how that field is matched.
    AppContextFixture f("GET", "/ShowList", "ID=" + c.id);
    // The model is changed before the login and before the context is built, so the context sees
    // the changed item.
    if (c.change) c.change(f.Model());
    f.LogIn(kCustomerUser);
    auto context = f.Create<TVorlinEvidenceContext>();
    EXPECT_EQ(context->Initialized, c.initialised);
    // A refused item also sets NotLoggedIn, even though the cookie in every case is a valid login.
    EXPECT_EQ(context->NotLoggedIn, !c.initialised);
    EXPECT_EQ(context->EvidenceItem != nullptr, c.initialised);
    // History is set only together with EvidenceItem, so every refusal leaves both null.
    EXPECT_EQ(context->History != nullptr, c.initialised);
  }
}

TEST(VorlinEvidenceContext, WithoutLoginTheItemIsNotLookedAt) {
  AppContextFixture f("GET", "/ShowList", std::string("ID=") + kCustomerOrdersItem);
  auto context = f.Create<TVorlinEvidenceContext>();
  EXPECT_TRUE(context->NotLoggedIn);
  EXPECT_FALSE(context->Initialized);
  EXPECT_EQ(context->EvidenceItem, nullptr);
  // Rendering through a context that never initialised throws rather than producing a page.
  EXPECT_THROW(AppContextFixture::Render(*context, "x"), std::runtime_error);
}

TEST(VorlinRegisteredContext, AccountTagsAreEncoded) {
  AppContextFixture f("GET", "/main");
  // Markup in the name must come out HTML-escaped in the account-name tag, as the first case
  // expects.
  f.Account(kCustomerUser).AccountName = "Jana <b>Nováková</b>";
  f.LogIn(kCustomerUser);
  // The limit is rendered as its bare number, with no unit added.
  f.options.UploadStreamSizeLimit = 512;
  auto context = f.Create<TVorlinRegisteredContext>();
  struct Case {
    std::string text, want;
  } cases[] = {
      {"<#tag_account_name>", "Jana &lt;b&gt;Nováková&lt;/b&gt;"},
      {"<#tag_user_role>", "Zákazník"},
      {"<#tag_catalog_type>", "Obchod – objednávky a faktury"},
      {"<#tag_UploadStreamSizeLimit>", "512"},
  };
  // Each tag is rendered on its own, and a failing case prints its tag.
  for (const Case& c : cases) EXPECT_EQ(AppContextFixture::Render(*context, c.text), c.want) << c.text;
}

TEST(VorlinRegisteredContext, RoleTagShowsTheRolesOverrideName) {
  AppContextFixture f("GET", "/main");
  f.Account(kCustomerUser).Role()->UserOverride(true)->RoleName = "Odběratel & partner";
  f.LogIn(kCustomerUser);
  auto context = f.Create<TVorlinRegisteredContext>();
  // The role tag takes the override's name, and its ampersand is escaped like any other text.
  EXPECT_EQ(AppContextFixture::Render(*context, "<#tag_user_role>"), "Odběratel &amp; partner");
}

TEST(VorlinRegisteredContext, EvidenceListMarksOnlyTheActiveItem) {
  AppContextFixture f("GET", "/main");
  // The class attribute of the active entry takes this option's value.
  f.options.class_aktivni = "aktivni";
  f.LogIn(kCustomerUser);
  auto context = f.Create<TVorlinRegisteredContext>();
  const std::string orders = std::string("<A HREF=\"http://example.test:8080/ShowList?ID=") + kCustomerOrdersItem +
                             "\">Moje objednávky</A>";
  const std::string invoices = std::string("<A HREF=\"http://example.test:8080/ShowList?ID=") +
                               kCustomerInvoicesItem + "\">Moje faktury</A>";
  // The second argument matches an item's name regardless of letter case, so "moje FAKTURY" marks
  // only the invoices entry; each entry ends with "\r".
  EXPECT_EQ(context->EvidenceListHTML("/ShowList", "moje FAKTURY"),
            "<li>" + orders + "</li>\r<li class=\"aktivni\">" + invoices + "</li>\r");
  // An empty name marks no entry.
  EXPECT_EQ(context->EvidenceListHTML("/ShowList", ""), "<li>" + orders + "</li>\r<li>" + invoices + "</li>\r");
}

TEST(VorlinRegisteredContext, EvidenceListFollowsOrderVisibilityAndOverrides) {
  AppContextFixture f("GET", "/main");
  auto item = [&](const char* id) { return static_cast<TEvidenceItem*>(f.Model().EvidenceItems().FindByInstanceID(id)); };
  // After this change the expected list puts the invoices item before the orders item, so the list
  // follows OrderInList.
  item(kCustomerOrdersItem)->OrderInList = 5;
  TUserOverride_EvidenceItem* invoices = item(kCustomerInvoicesItem)->UserOverride(true);
  invoices->EvidenceName = "Faktury";
  // Forcing secure access switches that entry's link to https and to SSLPort, while the other
  // entry keeps Port.
  invoices->ForceSecureAccess = true;
  f.options.Port = 8080;
  f.options.SSLPort = 8443;
  f.LogIn(kCustomerUser);
  auto context = f.Create<TVorlinRegisteredContext>();
  EXPECT_EQ(context->EvidenceListHTML("/ShowList", "x"),
            std::string("<li><A HREF=\"https://example.test:8443/ShowList?ID=") + kCustomerInvoicesItem +
                "\">Faktury</A></li>\r<li><A HREF=\"http://example.test:8080/ShowList?ID=" + kCustomerOrdersItem +
                "\">Moje objednávky</A></li>\r");

  // The context was built before these changes, yet the next call sees them, so the list is
  // computed on each call and not at creation.
  item(kCustomerOrdersItem)->UserOverride(true)->Visible = false;
  invoices->Visible = false;
  // When every item is hidden the result is empty, not the table_empty text that a role with no
  // items gets below.
  EXPECT_EQ(context->EvidenceListHTML("/ShowList", "x"), "");
}

TEST(VorlinRegisteredContext, RoleWithoutItemsShowsTheEmptyTableText) {
  AppContextFixture f("GET", "/main");
  f.options.table_empty = "<p>Nic</p>";
  TUserAccount& account = f.Account(kSellerUser);
  TEvidenceItemsList& items = account.Role()->EvidenceItems();
  while (items.Count() > 0) items.Items(0).Delete();
  f.LogIn(kSellerUser);
  EXPECT_EQ(f.Create<TVorlinRegisteredContext>()->EvidenceListHTML("/ShowList", ""), "<p>Nic</p>");
}

TEST(VorlinContext, ClientScriptsCarryTheCurrentPageAsReferer) {
  // The decoded referer below ends after ID=1, so the logout field of the query is left out of it.
  AppContextFixture f("GET", "/ShowList", "ID=1&logout=1");
  auto context = f.Create<TVorlinContext>();
  // Base64 of "http://example.test:8080/ShowList?ID=1", then "+", "/" and
  // "=" of the alphabet as lower-case escapes.
  const std::string r = "aHR0cDovL2V4YW1wbGUudGVzdDo4MDgwL1Nob3dMaXN0P0lEPTE%3d";
  // The expected escape differs from this Base64 only in its last character: the padding "="
  // appears as "%3d".
  ASSERT_EQ(Base64Decode("aHR0cDovL2V4YW1wbGUudGVzdDo4MDgwL1Nob3dMaXN0P0lEPTE="),
            "http://example.test:8080/ShowList?ID=1");
  // Both functions carry the same referer, and the list begins with an empty line.
  const std::vector<std::string> want = {"",
                                         "function GoToUrl(_href){",
                                         " var s='&locationreferer=" + r + "';",
                                         " window.location=_href+s;",
                                         " return false}",
                                         "",
                                         "function PromptedUrl(_href,_prompt,_element){",
                                         " var s='&locationreferer=" + r + "';",
                                         "  var r = confirm (_prompt);",
                                         "  if (r !== false) ",
                                         "    {window.location=_href+s} ",
                                         " else  ",
                                         "   if (_element)  ",
                                         "      {_element.checked=!(_element.checked)};",
                                         " }"};
  EXPECT_EQ(context->ScriptLines().Lines(), want);
}

TEST(VorlinContext, ScriptRefererEscapesEveryByteButTheKeptOnes) {
  // A URL whose Base64 holds "+" and "/".
  AppContextFixture f("GET", "/a", "q=%FF%FE%FD~~~");
  auto context = f.Create<TVorlinContext>();
  const std::string encoded = Base64Encode(context->CurrentURL());
  ASSERT_NE(encoded.find_first_of("+/"), std::string::npos);
  // Index 2 is the first "var s=" line of the script.
  const std::string line = context->ScriptLines()[2];
  // 16 is the length of "locationreferer=", so start points at the first byte of the value.
  const size_t start = line.find("locationreferer=") + 16;
  const std::string r = line.substr(start, line.find("';") - start);
  // No "+", "/" or "=" may survive unescaped, and the escapes must use lower-case hex digits.
  EXPECT_EQ(r.find_first_of("+/="), std::string::npos) << line;
  EXPECT_NE(r.find("%2b"), std::string::npos) << line;
  EXPECT_NE(r.find("%2f"), std::string::npos) << line;
}

TEST(VorlinLoginContext, BoardLinesAreJoinedWithBreaks) {
  AppContextFixture f("GET", "/main");
  // Leading and trailing spaces and the empty lines are dropped; the remaining lines are joined
  // with "<br>".
  f.options.BlackBoard_AllUsers.SetText("  Vítejte\r\nv obchodě  \r\n\r\n");
  auto context = f.Create<TVorlinLoginContext>(false);
  EXPECT_EQ(AppContextFixture::Render(*context, "<#tag_board>"), "Vítejte<br>v obchodě");
}

TEST(VorlinErrorContext, StatusAndMessageTags) {
  AppContextFixture f("GET", "/ShowList");
  // With no error page set in the options the template name is empty.
  EXPECT_EQ(f.Create<TVorlinErrorContext>()->TemplateFile(), "");
  // The status set on the response before the context is created is what the status tag shows,
  // followed by its reason phrase.
  f.response.SetStatusCode(404);
  const std::runtime_error error("Chybí <tabulka>");
  auto withError = f.Create<TVorlinErrorContext>(&error);
  EXPECT_EQ(AppContextFixture::Render(*withError, "<#tag_errorstatus>|<#tag_errormessage>"),
            "Chyba č.404: Not Found|Chybí &lt;tabulka&gt;");
  auto generic = f.Create<TVorlinErrorContext>();
  // Without an exception the message tag falls back to a fixed generic text.
  EXPECT_EQ(AppContextFixture::Render(*generic, "<#tag_errormessage>"), "Generic system error");
}

TEST(VorlinErrorContext, TemplateIsTheErrorPageOfTheOptions) {
  AppContextFixture f("GET", "/ShowList");
  f.options.pgERROR = "chyba.html";
  f.templates.Write("chyba.html", "<p><#tag_errormessage></p>");
  const std::runtime_error error("Spadlo to");
  auto context = f.Create<TVorlinErrorContext>(&error);
  // The options name only the file, and TemplateFile resolves it inside the templates folder.
  EXPECT_EQ(context->TemplateFile(), f.templates.File("chyba.html"));
  TPageProducer producer;
  // RenderContent reads that file and replaces its tags, and the exception's message is what fills
  // the message tag.
  EXPECT_EQ(context->RenderContent(producer), "<p>Spadlo to</p>");
}

TEST(HtmlSubmit, CaptionNameAndClass) {
  TVorlinOptions options;
  // The name and class attributes appear only when a name is passed and the class option is set.
  EXPECT_EQ(HtmlSubmit(options, "OK"), "<input type=\"submit\" value=\"OK\">");
  options.class_submitbutton = "btn";
  EXPECT_EQ(HtmlSubmit(options, "OK", "btn_1"), "<input type=\"submit\" value=\"OK\" name=\"btn_1\" class=\"btn\">");
}

TEST(VorlinContext, NeedsApplicationOptions) {
  TMemoryWebRequest request("GET", "/main");
  TMemoryWebResponse response(request);
  TWebAppOptions plain;
  // Plain web options without the application's own options are refused with invalid_argument.
  EXPECT_THROW(CreateContext<TVorlinContext>(request, plain, response), std::invalid_argument);
}

}  // namespace
}  // namespace vorlin::testing
