// The demo's registration, reminder and "Napište nám" pages through the real
// server program, with the mail read back from a real SMTP server on
// loopback: the security code of the session's picture, the mailed fields,
// the result templates, the refused template names, the reminder's rate
// limit and one answer for every address, the subject's folding and
// refused characters, sessions the server did not issue, the limits per
// client address and per account, a module set serving the next request
// without the last one's template, and an SMTP server that is down or
// refuses the sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/TextUtil.h"
#include "platform/web/HTTPApp.h"
#include "server/pages/ReqCntx.h"
#include "tests/demo/DemoServer.h"
#include "tests/support/Ports.h"
#include "tests/support/SmtpSink.h"

namespace vorlin::testing {
namespace {

constexpr char kRegistrationOk[] = "<title>Registrace odeslána</title>";
constexpr char kRegistrationFailed[] = "<title>Registrace se nezdařila</title>";
constexpr char kReminderOk[] = "<title>Žádost o přihlašovací údaje přijata</title>";
constexpr char kWriteUsOk[] = "<title>Zpráva odeslána</title>";
constexpr char kWriteUsFailed[] = "<title>Zprávu se nepodařilo odeslat</title>";
constexpr char kTryLater[] = "zkuste to prosím znovu později";
constexpr char kFromAddress[] = "web@kancelar-domov.example";
constexpr char kRegistrationAddress[] = "registrace@kancelar-domov.example";

// The code the picture /Img?IMGType=1 shows to the client's session today
// (the cookie travels encoded).
std::string SecurityCode(const BrowserClient& client) {
  const auto today = static_cast<int32_t>(std::floor(Now()));
  return std::to_string(tRequestContext::SessionIDHashOf(HTTPDecode(client.Cookie("ZMQSESSIONID")), today));
}

// The form token a page shows; empty when it shows none.
std::string FormTokenIn(const std::string& page) {
  const size_t at = page.find("ZMQTOKEN=");
  return at == std::string::npos ? std::string() : page.substr(at + 9, 32);
}

// The body's lines without the line ends and trailing empty lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
  }
  // The transport ends the body with a line break of its own.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The demo on SQLite sending to the sink, one server for the tests below.
class DemoMailPagesHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink_ = new SmtpSink();
    static TempDir folder;
    server_ = new DemoServer("Provider=SQLite;Data Source=" + SqliteCopy(folder),
                             {{"SMTPServer", "127.0.0.1"}, {"SMTPPort", std::to_string(sink_->Port())}});
  }
  static void TearDownTestSuite() {
    delete server_;
    delete sink_;
  }

  static BrowserClient Visitor() {
    BrowserClient client = server_->Client();
    client.Get("/Page?ID=REGISTRACE");  // the page gives the session of the picture
    return client;
  }
  // The messages that arrived after the count before.
  static std::vector<SmtpMessage> NewMessages(size_t before, size_t expected) {
    std::vector<SmtpMessage> all = sink_->WaitForMessages(before + expected, std::chrono::seconds(10));
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
  }

  static SmtpSink* sink_;
  static DemoServer* server_;
};

SmtpSink* DemoMailPagesHttpTest::sink_ = nullptr;
DemoServer* DemoMailPagesHttpTest::server_ = nullptr;

TEST_F(DemoMailPagesHttpTest, RegistrationPageShowsTheSecurityPictureAndItsField) {
  BrowserClient client = server_->Client();
  const HttpAnswer page = client.Get("/Page?ID=REGISTRACE");
  EXPECT_TRUE(Has(page.body, "<img src=\"Img?IMGType=1\"")) << page.body;
  EXPECT_TRUE(Has(page.body, "name=\"kontrolni_kod\""));
  EXPECT_TRUE(Has(page.body, "action=\"Register\""));
  const HttpAnswer picture = client.Get("/Img?IMGType=1");
  EXPECT_EQ(picture.Header("Content-Type"), "image/jpeg");
  EXPECT_GT(picture.body.size(), 100u);
}

TEST_F(DemoMailPagesHttpTest, RegistrationWithTheRightCodeMailsTheFormWithoutCodeOrPageFields) {
  BrowserClient client = Visitor();
  const size_t before = sink_->Messages().size();
  const HttpAnswer answer = client.PostForm("/Register", {{"jmeno", "Jan Novák"},
                                                          {"email", "jan@example.cz"},
                                                          {"lang", "eng"},
                                                          {"rows", "5"},
                                                          {"locationreferer", "eA=="},
                                                          {"kontrolni_kod", SecurityCode(client)},
                                                          {"poznamka", "A & B <ne>"}});
  EXPECT_TRUE(Has(answer.body, kRegistrationOk)) << answer.body;
  EXPECT_TRUE(Has(answer.body, "Registrace proběhla úspěšně"));

  const std::vector<SmtpMessage> mails = NewMessages(before, 1);
  ASSERT_EQ(mails.size(), 1u);
  const SmtpMessage& mail = mails[0];
  EXPECT_EQ(mail.Header("Subject"), "Registrace");
  EXPECT_EQ(mail.envelopeFrom, kFromAddress);
  EXPECT_EQ(mail.recipients, std::vector<std::string>{kRegistrationAddress});
  ASSERT_EQ(mail.bodies.size(), 1u);
  EXPECT_EQ(Lines(mail.bodies[0].text),
            (std::vector<std::string>{"jmeno=Jan Novák", "email=jan@example.cz", "poznamka=A & B <ne>"}));
}

TEST_F(DemoMailPagesHttpTest, RegistrationWithoutTheRightCodeShowsTheErrorPageAndSendsNothing) {
  for (const char* code : {"", "12", "99999"}) {
    SCOPED_TRACE(code);
    BrowserClient client = Visitor();
    const size_t before = sink_->Messages().size();
    std::vector<std::pair<std::string, std::string>> fields = {{"jmeno", "Jan"}};
    if (*code) fields.emplace_back("kontrolni_kod", code);
    const HttpAnswer answer = client.PostForm("/Register", fields);
    EXPECT_TRUE(Has(answer.body, kErrorPage)) << answer.body;
    EXPECT_TRUE(Has(answer.body, "Security code verification failed"));
    EXPECT_EQ(sink_->Messages().size(), before);
  }
}

TEST_F(DemoMailPagesHttpTest, WriteUsMailsTheFormUnderTheAccountsHeader) {
  BrowserClient client = LogIn(*server_, kJana);
  const size_t before = sink_->Messages().size();
  const HttpAnswer answer = client.PostForm("/f2m", {{"f2m_OK", "napiste_ok.html"},
                                                     {"f2m_FAIL", "napiste_chyba.html"},
                                                     {"f2m_SUBJECT", "Dotaz na zboží"},
                                                     {"tema", "Dodání"},
                                                     {"zprava", "Kdy dorazí objednávka?"}});
  EXPECT_TRUE(Has(answer.body, kWriteUsOk)) << answer.body;
  EXPECT_TRUE(Has(answer.body, "Formulář byl úspěšně odeslán"));

  const std::vector<SmtpMessage> mails = NewMessages(before, 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Header("Subject"), "Dotaz na zboží");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{kRegistrationAddress});
  ASSERT_EQ(mails[0].bodies.size(), 1u);
  const std::vector<std::string> lines = Lines(mails[0].bodies[0].text);
  ASSERT_EQ(lines.size(), 7u) << mails[0].bodies[0].text;
  EXPECT_TRUE(lines[0].starts_with("Aplikace: ")) << lines[0];
  EXPECT_EQ(lines[1], "Účet: Jana Nováková ");
  EXPECT_TRUE(lines[3].starts_with("Role: ")) << lines[3];
  EXPECT_EQ(lines[4], std::string(59, '-'));
  EXPECT_EQ(lines[5], "tema=Dodání");
  EXPECT_EQ(lines[6], "zprava=Kdy dorazí objednávka?");
}

TEST_F(DemoMailPagesHttpTest, WriteUsRefusesTemplatesOutsideTheTemplatesFolderAndNeedsALogin) {
  BrowserClient client = LogIn(*server_, kJana);
  const size_t before = sink_->Messages().size();
  const HttpAnswer climbing = client.PostForm(
      "/f2m", {{"f2m_OK", "../vorlin.ini"}, {"f2m_FAIL", "napiste_chyba.html"}, {"zprava", "x"}});
  EXPECT_TRUE(Has(climbing.body, kErrorPage)) << climbing.body;
  EXPECT_FALSE(Has(climbing.body, "SMTPPort"));

  BrowserClient visitor = server_->ClientWithSession();
  const HttpAnswer anonymous =
      visitor.PostForm("/f2m", {{"f2m_OK", "napiste_ok.html"}, {"f2m_FAIL", "napiste_chyba.html"}, {"zprava", "x"}});
  EXPECT_TRUE(Has(anonymous.body, kLoginPage)) << anonymous.body;
  EXPECT_EQ(sink_->Messages().size(), before);
}

TEST_F(DemoMailPagesHttpTest, ReminderMailsTheLoginDataOnceAMinute) {
  BrowserClient client = server_->ClientWithSession();
  const size_t before = sink_->Messages().size();
  const HttpAnswer first = client.PostForm("/Rem", {{"email", "Petr.Svoboda@Example.cz"}});
  EXPECT_TRUE(Has(first.body, kReminderOk)) << first.body;
  EXPECT_TRUE(Has(first.body, "Petr.Svoboda@Example.cz"));

  const std::vector<SmtpMessage> mails = NewMessages(before, 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Header("Subject"), "Přihlašovací údaje");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"Petr.Svoboda@Example.cz"});
  ASSERT_EQ(mails[0].bodies.size(), 1u);
  EXPECT_EQ(Lines(mails[0].bodies[0].text),
            (std::vector<std::string>{"Vaše přihlašovací údaje jsou (bez uvozovek):", std::string(46, '-'),
                                      "pro roli Zákazník:", "uživatelské jméno \"svoboda\" ", "heslo \"truhlar\" "}));

  // Every line of the body ends with CR LF on the wire: no lone CR is left
  // in the text.
  EXPECT_EQ(mails[0].bodies[0].text.find('\r'), std::string::npos);
  EXPECT_EQ(mails[0].raw.find("=0D"), std::string::npos) << mails[0].raw;

  // Within the minute: the same answer, and no second mail.
  const HttpAnswer again = client.PostForm("/Rem", {{"email", "Petr.Svoboda@Example.cz"}});
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(sink_->WaitForMessages(before + 2, std::chrono::milliseconds(500)).size(), before + 1);
}

// Whether an address has an account shows in no answer: the page is the
// same but for the address, and only the account's address gets a mail.
TEST_F(DemoMailPagesHttpTest, ReminderAnswersAnUnknownAddressAsAKnownOne) {
  BrowserClient client = server_->ClientWithSession();
  const size_t before = sink_->Messages().size();
  const std::string known = "jana.novakova@example.cz", unknown = "nikdo.jiny@example.cz";
  const HttpAnswer knownAnswer = client.PostForm("/Rem", {{"email", known}});
  const HttpAnswer unknownAnswer = client.PostForm("/Rem", {{"email", unknown}});
  EXPECT_TRUE(Has(knownAnswer.body, kReminderOk)) << knownAnswer.body;
  EXPECT_EQ(knownAnswer.status, unknownAnswer.status);
  EXPECT_EQ(StringReplace(knownAnswer.body, known, "@", rfReplaceAll),
            StringReplace(unknownAnswer.body, unknown, "@", rfReplaceAll));
  EXPECT_FALSE(Has(unknownAnswer.body, "nebyl nalezen"));

  const std::vector<SmtpMessage> mails = NewMessages(before, 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{known});
  EXPECT_EQ(sink_->WaitForMessages(before + 2, std::chrono::milliseconds(500)).size(), before + 1);
}

// A pooled module set serves requests of every kind in turn: a page that
// names no template of its own must not show the one the request before
// left in the set's producer. The pool hands out its sets in turn, so a few
// main pages first leave every set of the pool with the main page's
// template.
TEST_F(DemoMailPagesHttpTest, TheNextRequestOfAModuleSetDoesNotShowTheLastOnesTemplate) {
  BrowserClient client = LogIn(*server_, kJana);
  const size_t before = sink_->Messages().size();
  auto everySetShowedTheMainPage = [&] {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Has(client.Get("/main").body, "Vítejte, Jana Nováková"));
  };
  // A reminder asked with GET has no result and no page of its own.
  everySetShowedTheMainPage();
  const HttpAnswer reminder = client.Get("/Rem?email=jana.novakova%40example.cz");
  EXPECT_EQ(reminder.status, 200);
  EXPECT_EQ(reminder.body, "");

  // A form mail without a success page is refused before any mail goes
  // out, whatever page the set showed before.
  everySetShowedTheMainPage();
  const HttpAnswer noPage = client.PostForm("/f2m", {{"f2m_OK", ""}, {"f2m_FAIL", "napiste_chyba.html"}, {"zprava", "x"}});
  EXPECT_TRUE(Has(noPage.body, kErrorPage)) << noPage.body;
  EXPECT_FALSE(Has(noPage.body, "Vítejte"));
  // A success page that does not exist: no mail that the user would take
  // for a failure.
  const HttpAnswer missing =
      client.PostForm("/f2m", {{"f2m_OK", "nenapsano.html"}, {"f2m_FAIL", "napiste_chyba.html"}, {"zprava", "x"}});
  EXPECT_TRUE(Has(missing.body, kErrorPage)) << missing.body;
  EXPECT_EQ(sink_->WaitForMessages(before + 1, std::chrono::milliseconds(500)).size(), before);
}

// Subjects as a form may send them: a long one is folded (or encoded) into
// lines a mail server takes, control characters are refused before anything
// is sent.
TEST_F(DemoMailPagesHttpTest, WriteUsFoldsALongSubjectAndRefusesControlCharacters) {
  BrowserClient client = LogIn(*server_, kJana);
  std::string words;
  for (int i = 0; words.size() < 2000; ++i) words += (i ? " dotaz" : "Dotaz") + std::to_string(i);
  const std::string subjects[] = {words, std::string(1500, 'x'), "Žluťoučký kůň " + std::string(1200, 'y')};
  for (const std::string& subject : subjects) {
    SCOPED_TRACE(subject.substr(0, 20));
    const size_t before = sink_->Messages().size();
    const HttpAnswer answer = client.PostForm(
        "/f2m", {{"f2m_OK", "napiste_ok.html"}, {"f2m_FAIL", "napiste_chyba.html"}, {"f2m_SUBJECT", subject}});
    EXPECT_TRUE(Has(answer.body, kWriteUsOk)) << answer.body;
    const std::vector<SmtpMessage> mails = NewMessages(before, 1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Header("Subject"), subject);
    const std::string head = mails[0].raw.substr(0, mails[0].raw.find("\r\n\r\n"));
    size_t longest = 0;
    for (size_t pos = 0; pos <= head.size();) {
      const size_t end = std::min(head.find("\r\n", pos), head.size());
      longest = std::max(longest, end - pos);
      pos = end + 2;
    }
    EXPECT_LE(longest, 998u) << head;
  }

  const size_t before = sink_->Messages().size();
  for (const std::string& subject : {std::string("Do\x01taz"), std::string("Dotaz\0Bcc: x", 13), std::string("Do\x7ftaz")}) {
    const HttpAnswer answer = client.PostForm(
        "/f2m", {{"f2m_OK", "napiste_ok.html"}, {"f2m_FAIL", "napiste_chyba.html"}, {"f2m_SUBJECT", subject}});
    EXPECT_TRUE(Has(answer.body, kWriteUsFailed)) << answer.body;
    // The refusal's reason is the operator's: the page names its log line.
    EXPECT_TRUE(Has(LogLine(*server_, LogReference(answer.body)), "must not contain a control character"))
        << answer.body;
  }
  EXPECT_EQ(sink_->WaitForMessages(before + 1, std::chrono::milliseconds(500)).size(), before);
}

// A bot that makes up a session and computes its code gets nowhere: the
// server takes no session it did not issue.
TEST_F(DemoMailPagesHttpTest, RegistrationWithASessionTheServerDidNotIssueSendsNothing) {
  const std::string forged = "{6F9619FF-8B86-4011-B42D-00C04FC964FF}";
  const auto today = static_cast<int32_t>(std::floor(Now()));
  const std::string forgedCode = std::to_string(tRequestContext::SessionIDHashOf(forged, today));
  const size_t before = sink_->Messages().size();

  // Posted right away: no session, so no form token either.
  BrowserClient bot = server_->Client();
  bot.SetCookie("ZMQSESSIONID", forged);
  const HttpAnswer direct = bot.PostForm("/Register", {{"jmeno", "Bot"}, {"kontrolni_kod", forgedCode}});
  EXPECT_TRUE(Has(direct.body, "Cross link not allowed")) << direct.body;

  // Through the form: the page starts a session of the server's own, whose
  // token the bot now has, but its code is not the forged one's.
  bot.SetCookie("ZMQSESSIONID", forged);
  bot.Get("/Page?ID=REGISTRACE");
  EXPECT_NE(bot.Cookie("ZMQSESSIONID"), forged);
  ASSERT_FALSE(bot.FormToken().empty());
  const HttpAnswer viaForm = bot.PostForm("/Register", {{"jmeno", "Bot"}, {"kontrolni_kod", forgedCode}});
  EXPECT_TRUE(Has(viaForm.body, "Security code verification failed")) << viaForm.body;
  // The forged session with the issued session's token.
  bot.SetCookie("ZMQSESSIONID", forged);
  const HttpAnswer mixed = bot.PostForm("/Register", {{"jmeno", "Bot"}, {"kontrolni_kod", forgedCode}});
  EXPECT_TRUE(Has(mixed.body, "Cross link not allowed")) << mixed.body;
  EXPECT_EQ(sink_->WaitForMessages(before + 1, std::chrono::milliseconds(500)).size(), before);
}

// The limits per client address (forms that send mail, failed logins) and
// per account, on a server of their own with small limits: a refused form
// sends nothing and shows its failure page; a refused login answers as a
// wrong password does.
TEST(DemoLimitsHttpTest, FormsAndFailedLoginsPastTheirLimitsAreRefused) {
  SmtpSink sink;
  TempDir folder;
  DemoServer server("Provider=SQLite;Data Source=" + SqliteCopy(folder),
                    {{"SMTPServer", "127.0.0.1"},
                     {"SMTPPort", std::to_string(sink.Port())},
                     {"register_per_address", "2"},
                     {"form_mail_per_address", "2"},
                     {"login_failures_per_account", "3"},
                     {"login_failures_per_address", "6"}});
  BrowserClient visitor = server.Client();
  visitor.Get("/Page?ID=REGISTRACE");
  for (int i = 0; i < 3; ++i) {
    const HttpAnswer answer =
        visitor.PostForm("/Register", {{"jmeno", "Jan " + std::to_string(i)}, {"kontrolni_kod", SecurityCode(visitor)}});
    EXPECT_TRUE(Has(answer.body, i < 2 ? kRegistrationOk : kRegistrationFailed)) << i << answer.body;
    if (i == 2) {
      EXPECT_TRUE(Has(answer.body, kTryLater)) << answer.body;
    }
  }
  EXPECT_EQ(sink.WaitForMessages(2).size(), 2u);

  BrowserClient jana = LogIn(server, kJana);
  const std::vector<std::pair<std::string, std::string>> form = {
      {"f2m_OK", "napiste_ok.html"}, {"f2m_FAIL", "napiste_chyba.html"}, {"zprava", "Dobrý den"}};
  for (int i = 0; i < 3; ++i) {
    const HttpAnswer answer = jana.PostForm("/f2m", form);
    EXPECT_TRUE(Has(answer.body, i < 2 ? kWriteUsOk : kWriteUsFailed)) << i << answer.body;
    if (i == 2) {
      EXPECT_TRUE(Has(answer.body, kTryLater)) << answer.body;
    }
  }
  EXPECT_EQ(sink.WaitForMessages(4).size(), 4u);
  EXPECT_EQ(sink.WaitForMessages(5, std::chrono::milliseconds(500)).size(), 4u);

  // Three wrong passwords lock the account: then its right password gets
  // the wrong password's answer, and no login.
  auto logIn = [&](const std::string& user, const std::string& password) {
    BrowserClient client = server.ClientWithSession();
    const HttpAnswer answer =
        client.PostForm("/CheckLogin", {{"USRNAME", user}, {"PSWD", password}, {"logdest", "/main"}});
    return std::make_pair(answer, client.Cookie("ZMQCGIUSERID"));
  };
  const std::string wrongPassword = logIn(kPetr.user, "spatne").first.body;
  ASSERT_TRUE(Has(wrongPassword, kLoginPage));
  for (int i = 0; i < 2; ++i) logIn(kPetr.user, "spatne");
  const auto locked = logIn(kPetr.user, kPetr.password);
  EXPECT_EQ(locked.second, "");
  EXPECT_EQ(StringReplace(locked.first.body, FormTokenIn(locked.first.body), "", rfReplaceAll),
            StringReplace(wrongPassword, FormTokenIn(wrongPassword), "", rfReplaceAll));
  // Another account of the same address still logs in ...
  EXPECT_FALSE(logIn(kKarel.user, kKarel.password).second.empty());
  // ... until the address has failed six times.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(logIn("nikdo" + std::to_string(i), "x").second, "");
  EXPECT_EQ(logIn(kKarel.user, kKarel.password).second, "");
}

// Failures of the transport, each on a server of its own: the failure
// template with a plain reason and the reference of the log line that holds
// the transport's own answer (the mail server's address and its words are
// the operator's), that answer on the page too only when the author asks
// for details; and the server keeps serving. (An unset SMTP server is a
// case of the context tests: the options files cannot empty a value that
// the defaults give.)
TEST(DemoMailFailuresHttpTest, SmtpServerDownOrRefusingGivesTheFailurePage) {
  SmtpSinkOptions refusing;
  refusing.refusedSender = kFromAddress;
  SmtpSink refusingServer(refusing);
  const std::string downPort = std::to_string(FreeLoopbackPort());
  struct Case {
    const char* name;
    DemoServer::Lines options;
    const char* reason;  // in the transport's answer
    bool details;
  };
  const Case cases[] = {
      {"down", {{"SMTPServer", "127.0.0.1"}, {"SMTPPort", downPort}}, "onnect", false},
      {"refusing the sender", {{"SMTPServer", "127.0.0.1"}, {"SMTPPort", std::to_string(refusingServer.Port())}},
       "550", false},
      {"down, details for the author",
       {{"SMTPServer", "127.0.0.1"}, {"SMTPPort", downPort}, {"show_error_details", "1"}}, "onnect", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    DemoServer server("Provider=SQLite;Data Source=" + SqliteCopy(folder), c.options);
    BrowserClient client = server.Client();
    client.Get("/Page?ID=REGISTRACE");
    const HttpAnswer answer =
        client.PostForm("/Register", {{"jmeno", "Jan"}, {"kontrolni_kod", SecurityCode(client)}});
    ASSERT_TRUE(answer.received) << "the request thread came back";
    EXPECT_TRUE(Has(answer.body, kRegistrationFailed)) << answer.body;
    EXPECT_TRUE(Has(answer.body, "Registrace se nezdařila: ")) << answer.body;
    const std::string reference = LogReference(answer.body);
    ASSERT_FALSE(reference.empty()) << answer.body;
    EXPECT_EQ(Has(answer.body, c.reason), c.details) << answer.body;
    EXPECT_EQ(Has(answer.body, "127.0.0.1"), c.details) << answer.body;
    EXPECT_TRUE(Has(LogLine(server, reference), c.reason)) << server.Log();
    EXPECT_TRUE(Has(client.Get("/Page?ID=REGISTRACE").body, "kontrolni_kod")) << "the server keeps serving";
  }
}

}  // namespace
}  // namespace vorlin::testing
