// The registration, form-to-mail and reminder contexts up to the mail
// transport: the security code, the composed body, the header, the result
// templates and tags, the reminder's blocks and rate limit. Without an SMTP
// server in the options every send ends in the failure text, which shows
// that the whole path ran; the mail itself is read back in the HTTP tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>

#include "common/html/acgiHtml.h"
#include "server/pages/CntxRegister.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

// The name of the form field that carries the security code; tests that check the code set it as
// pgREGISTSecCodeField.
constexpr char kCodeField[] = "kod";

// A fixture with the session cookie of kSession and the result templates.
struct MailPageFixture : AppContextFixture {
  // Every request goes to /Register with kSession's cookie. No SMTP server is set, so every send
  // fails at the transport and the failure template is chosen.
  explicit MailPageFixture(std::string method, std::string form = {}, std::string query = {})
      : AppContextFixture(std::move(method), "/Register", std::move(query), std::move(form)) {
    Cookie("ZMQSESSIONID", kSession);
    // Each result template's text is its own file name, so a render shows which page was chosen,
    // for example "fail.html".
    for (const char* name : {"ok.html", "fail.html"}) templates.Write(name, name);
    options.pgREGISTOK = options.pgREMINDOK = "ok.html";
    options.pgREGISTFAIL = options.pgREMINDFAIL = "fail.html";
    options.EMAIL_Registrace_From = "web@example.cz";
    options.EMAIL_Registrace_To = "office@example.cz";
  }

};

// The code the security picture of kSession shows, daysBack days ago.
std::string SecurityCode(int daysBack) {
  // The day number is the floored value of Now(), and the code is SessionIDHashOf of the session
  // for that day, so daysBack = 1 gives yesterday's picture.
  const auto today = static_cast<int32_t>(std::floor(Now()));
  return std::to_string(tRequestContext::SessionIDHashOf(kSession, today - daysBack));
}

// Runs the POST step of the page and gives the result tag's text.
template <class TContext>
std::string PostAndRender(TContext& context, std::string_view tag = "tag_regresult") {
  // Rendering the tag runs the page's POST step first, as the reminder tests show: ResultText is
  // empty before the render and set after it.
  return AppContextFixture::Render(context, "<#" + std::string(tag) + ">");
}

// ---- registration --------------------------------------------------------------------

TEST(RegistrationContext, AcceptsTodaysAndYesterdaysCodeOnly) {
  struct Case {
    const char* name;
    // SessionIDHash values lie between 999 and 9999, as ReqCntxTest checks, so the code 12 can
    // never match a picture.
    int daysBack;  // -1: a code no picture shows; -2: no code field
    bool accepted;
  };
  for (const Case& c : {Case{"today", 0, true}, Case{"yesterday", 1, true}, Case{"two days ago", 2, false},
                        Case{"wrong", -1, false}, Case{"missing", -2, false}}) {
    SCOPED_TRACE(c.name);
    std::string form = "name=Jan";
    // Only today's (0) and yesterday's (1) codes pass. A two-day-old code fails the same way as a
    // wrong or missing one.
    if (c.daysBack >= 0) form += std::string("&") + kCodeField + "=" + SecurityCode(c.daysBack);
    if (c.daysBack == -1) form += std::string("&") + kCodeField + "=12";
    MailPageFixture f("POST", form);
    f.options.pgREGISTSecCodeField = kCodeField;
    if (c.accepted) {
      auto context = f.Create<TVorlinRegistrationContext>();
      // An accepted code is removed from the request fields, so it is never mailed with the form.
      EXPECT_EQ(context->RequestFields().Values(kCodeField), "");
    } else {
      // The inner catch checks the message and rethrows, so EXPECT_THROW still verifies the
      // exception type.
      EXPECT_THROW(
          {
            try {
              f.Create<TVorlinRegistrationContext>();
            } catch (const std::runtime_error& error) {
              EXPECT_STREQ(error.what(), "Security code verification failed");
              throw;
            }
          },
          std::runtime_error);
    }
  }
}

TEST(RegistrationContext, MailsTheFormWithoutPublishedNamesOrCode) {
  // The form is URL-encoded. The mailed body keeps only jmeno and firma, decoded and in form
  // order: "+" becomes a space and %26 becomes "&". lang, rows, locationreferer and the code field
  // are dropped. Each line ends in CRLF.
  MailPageFixture f("POST", "jmeno=Jan+Nov%C3%A1k&lang=eng&rows=5&locationreferer=eA%3D%3D&" + std::string(kCodeField) +
                                "=" + SecurityCode(0) + "&firma=A%26B");
  f.options.pgREGISTSecCodeField = kCodeField;
  auto context = f.Create<TVorlinRegistrationContext>();
  const std::string result = PostAndRender(*context);

  EXPECT_EQ(context->Worker()->Params.Body, "jmeno=Jan Novák\r\nfirma=A&B\r\n");
  EXPECT_EQ(context->Worker()->Params.Subject, "Registrace");
  EXPECT_EQ(context->Worker()->Params.MailFrom, "web@example.cz");
  EXPECT_EQ(context->Worker()->Params.MailTo, "office@example.cz");
  // No SMTP server is set: the failure text and template.
  EXPECT_FALSE(context->Worker()->MailSent);
  // With no SMTP server the result is the failure template, and the reason is given in ResultText.
  EXPECT_EQ(result, "fail.html");
  EXPECT_EQ(context->Worker()->ResultText, "Registrace se nezdařila: SMTP server musí být nastaven!");
}

// A GET runs no POST step: the result tag is empty, and an empty TemplateFile leaves the
// producer's own template in use.
TEST(RegistrationContext, GetShowsNoResultAndKeepsTheProducersTemplate) {
  MailPageFixture f("GET", {}, "jmeno=Jan");
  auto context = f.Create<TVorlinRegistrationContext>();
  EXPECT_EQ(PostAndRender(*context), "");
  EXPECT_EQ(context->TemplateFile(), "");
}

TEST(RegistrationContext, ReportsAMissingRecipient) {
  MailPageFixture f("POST", "jmeno=Jan");
  // With a server set, the check that fails is the missing recipient, reported in the same failure
  // format.
  f.options.SMTPServer = "127.0.0.1";
  f.options.EMAIL_Registrace_To.clear();
  auto context = f.Create<TVorlinRegistrationContext>();
  PostAndRender(*context);
  EXPECT_EQ(context->Worker()->ResultText, "Registrace se nezdařila: Cílová e-mail adresa musí být nastavena!");
}

// The worker is constructed already decided: the preset text is put into FailFormat's %s as it
// stands, including "<b>". AcceptPost then keeps that text, composes no body and sends nothing.
TEST(FormToMailWorker, HandlesOneMailAndKeepsAPresetFailure) {
  MailPageFixture f("POST", "a=1");
  auto context = f.Create<TVorlinRegistrationContext>();
  TVorlinFormToMailParams params;
  params.FailFormat = "Chyba: %s!";
  TVorlinFormToMail preset(*context, std::string("předem <b>"), params);
  EXPECT_EQ(preset.ResultText, "Chyba: předem <b>!");
  preset.AcceptPost();
  EXPECT_EQ(preset.ResultText, "Chyba: předem <b>!");
  EXPECT_EQ(preset.Params.Body, "") << "a decided worker composes nothing";
  EXPECT_FALSE(preset.MailSent);
}

// ---- form-to-mail ----------------------------------------------------------------------

TEST(FormToMailContext, WithoutLoginAsksForTheLoginPage) {
  // Without a login the context only sets NotLoggedIn and creates no mail worker.
  MailPageFixture f("POST", "zprava=ahoj");
  auto context = f.Create<TVorlinFormToMailContext>();
  EXPECT_TRUE(context->NotLoggedIn);
  EXPECT_EQ(context->Worker(), nullptr);
}

TEST(FormToMailContext, MailsTheFormUnderAHeaderNamingTheAccount) {
  // The f2m_ fields name the result pages and the subject; they do not appear in the mailed body.
  MailPageFixture f("POST", "f2m_OK=ok.html&f2m_FAIL=fail.html&f2m_SUBJECT=Dotaz&zprava=Dobr%C3%BD+den");
  f.LogIn(kCustomerUser);
  auto context = f.Create<TVorlinFormToMailContext>();
  ASSERT_FALSE(context->NotLoggedIn);
  EXPECT_EQ(PostAndRender(*context, "tag_actionresult"), "fail.html");

  // The header names the application, the account, the catalog (empty here) and the role, each
  // with a trailing space before CRLF, then a rule of 59 dashes.
  const std::string header =
      "Aplikace: Obchod – objednávky a faktury \r\nÚčet: Jana Nováková \r\nKatalog:  \r\nRole: Zákazník \r\n" +
      std::string(59, '-') + "\r\n";
  EXPECT_EQ(context->Worker()->Params.Body, header + "zprava=Dobrý den\r\n");
  EXPECT_EQ(context->Worker()->Params.Subject, "Dotaz");
  EXPECT_EQ(context->Worker()->ResultText, "Odeslání formuláře se nezdařilo: SMTP server musí být nastaven!");
}

// Each name leaves the templates folder, by "..", by an absolute path or by climbing out of a
// subfolder, and creating the context throws ETemplatePathError before anything is mailed.
TEST(FormToMailContext, ResultTemplatesMustLieInsideTheTemplatesFolder) {
  for (const char* name : {"../fail.html", "/etc/passwd", "sub/../../fail.html"}) {
    SCOPED_TRACE(name);
    MailPageFixture f("POST", "f2m_OK=ok.html&f2m_FAIL=" + URLEncode(name) + "&zprava=x");
    f.LogIn(kCustomerUser);
    EXPECT_THROW(f.Create<TVorlinFormToMailContext>(), ETemplatePathError);
  }
}

// Both result names must be present and non-empty, and each must be an existing file. An empty
// f2m_OK counts as missing.
TEST(FormToMailContext, BothResultPagesMustExistBeforeAnyMail) {
  struct Case {
    const char* form;
    const char* message;
  } cases[] = {
      {"f2m_FAIL=fail.html", "The form names no result page (f2m_OK)"},
      {"f2m_OK=&f2m_FAIL=fail.html", "The form names no result page (f2m_OK)"},
      {"f2m_OK=ok.html", "The form names no result page (f2m_FAIL)"},
      {"f2m_OK=missing.html&f2m_FAIL=fail.html", "The result page \"missing.html\" of the form does not exist"},
      {"f2m_OK=ok.html&f2m_FAIL=sub", "The result page \"sub\" of the form does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    MailPageFixture f("POST", std::string(c.form) + "&zprava=x");
    // This creates the folder "sub", so the last case names a directory, which is reported as a
    // page that does not exist.
    f.templates.Write("sub/a.html", "a");
    f.LogIn(kCustomerUser);
    try {
      f.Create<TVorlinFormToMailContext>();
      ADD_FAILURE() << "the page was made";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// ---- reminder -------------------------------------------------------------------------

TEST(RemindContext, MailsEveryAccountOfTheAddressOneBlockEach) {
  // The stored addresses differ in case from the form's and both match, so addresses are compared
  // without regard to case. MailTo keeps the form's spelling.
  MailPageFixture f("POST", "email=Spolecna%40Example.cz");
  f.Account(kCustomerUser).AccountE_mail = "spolecna@example.cz";
  f.Account(kSellerUser).AccountE_mail = "SPOLECNA@example.CZ";
  auto context = f.Create<TVorlinRemindContext>();
  // The body holds one block per account: a rule of 46 dashes, the role, then the user name and
  // password in quotes. Lines are separated by a bare CR.
  const std::string rule(46, '-');
  EXPECT_EQ(context->Worker()->Params.Body,
            "Vaše přihlašovací údaje jsou (bez uvozovek):\r" + rule +
                "\rpro roli Zákazník:\ruživatelské jméno \"novakova\" \rheslo \"jana-heslo\" \r" + rule +
                "\rpro roli Obchodník:\ruživatelské jméno \"dvorak\" \rheslo \"karel-heslo\" \r");
  EXPECT_EQ(context->Worker()->Params.MailTo, "Spolecna@Example.cz");
  EXPECT_EQ(context->Worker()->Params.Subject, "Přihlašovací údaje");
  // The body is composed when the context is created, but no result is decided until the post is
  // accepted.
  EXPECT_EQ(context->Worker()->ResultText, "") << "a GET or POST with accounts decides nothing before sending";
}

// An address with no account gets the same wording and the same ok.html page as a known one, and
// no mail is sent. ResultText holds the address unencoded, "<b>" included.
TEST(RemindContext, AnUnknownAddressGetsTheAnswerOfAKnownOneAndNoMail) {
  const std::string answer =
      "Pokud k adrese <b>nikdo@example.cz patří přihlašovací účet, poslali jsme na ni přihlašovací údaje";
  MailPageFixture f("POST", "email=%3Cb%3Enikdo%40example.cz");
  auto context = f.Create<TVorlinRemindContext>();
  EXPECT_EQ(context->Worker()->ResultText, "") << "nothing is decided before the post is accepted";
  EXPECT_EQ(AppContextFixture::Render(*context, "<#tag_regresult>"), "ok.html");
  EXPECT_EQ(context->Worker()->ResultText, answer);
  EXPECT_FALSE(context->Worker()->MailSent);
  // After the render, TemplateFile is the full path of the chosen result page inside the templates
  // folder.
  EXPECT_EQ(context->TemplateFile(), f.templates.Path() + "/ok.html");

  // A GET decides nothing, for any address.
  MailPageFixture get("GET", {}, "email=nikdo%40example.cz");
  auto asked = get.Create<TVorlinRemindContext>();
  EXPECT_EQ(asked->Worker()->ResultText, "");
  EXPECT_EQ(asked->TemplateFile(), "");
}

TEST(RemindContext, TagsAreHtmlEncoded) {
  MailPageFixture f("GET", {}, "email=%3Cb%3Enikdo%40example.cz");
  // With the failure page name cleared and ResultText emptied, the result tag renders empty while
  // tag_rememail shows the address HTML-encoded.
  f.options.pgREMINDFAIL.clear();  // the failure page is then the producer's own text
  auto context = f.Create<TVorlinRemindContext>();
  context->Worker()->ResultText.clear();
  // Without a result the producer keeps its template: the tags show.
  EXPECT_EQ(AppContextFixture::Render(*context, "<#tag_regresult>|<#tag_rememail>"), "|&lt;b&gt;nikdo@example.cz");
}

TEST(RemindContext, AMailThatDidNotGoOutLeavesTheAddressFreeForAnotherTry) {
  // The address includes this process's id, and it is mailed twice in a row within the same
  // minute.
  const std::string address = "limit-" + std::to_string(::getpid()) + "@example.cz";
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    MailPageFixture f("POST", "email=" + address);
    f.Account(kCustomerUser).AccountE_mail = address;
    auto context = f.Create<TVorlinRemindContext>();
    PostAndRender(*context);
    // Unset SMTP server: each request went as far as the transport.
    EXPECT_EQ(context->Worker()->ResultText, "Odeslání formuláře se nezdařilo: SMTP server musí být nastaven!");
  }
}

TEST(ReminderRateLimit, OneMailPerAddressPerMinute) {
  TReminderRateLimit limit;
  const auto start = TReminderRateLimit::TClock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limit.TryAcquire("a@example.cz", start));
  EXPECT_FALSE(limit.TryAcquire("A@EXAMPLE.cz", start + std::chrono::seconds(59)));
  EXPECT_TRUE(limit.TryAcquire("b@example.cz", start + std::chrono::seconds(59)));
  EXPECT_TRUE(limit.TryAcquire("a@example.cz", start + std::chrono::seconds(60)));
}

// Unlike TRateLimit, which drops its oldest key, a full reminder table refuses a new address. It
// accepts one again at 60 s, when all entries taken at `start` have expired.
TEST(ReminderRateLimit, RefusesNewAddressesWhenFullUntilTheOldestExpire) {
  TReminderRateLimit limit;
  const auto start = TReminderRateLimit::TClock::time_point{} + std::chrono::hours(1);
  for (size_t i = 0; i < TReminderRateLimit::kMaxAddresses; ++i)
    ASSERT_TRUE(limit.TryAcquire(std::to_string(i) + "@example.cz", start));
  EXPECT_FALSE(limit.TryAcquire("new@example.cz", start + std::chrono::seconds(1)));
  EXPECT_TRUE(limit.TryAcquire("new@example.cz", start + std::chrono::seconds(60)));
}

}  // namespace
}  // namespace vorlin::testing
