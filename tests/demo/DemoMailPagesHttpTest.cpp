// The demo's registration, reminder and "Napište nám" pages through the real
// server program, with the mail read back from a real SMTP server on
// loopback: the security code of the session's picture, the mailed fields,
// the result templates, the refused template names, the reminder's rate
// limit and an SMTP server that is down or refuses the sender.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/web/HTTPApp.h"
#include "server/pages/ReqCntx.h"
#include "tests/demo/DemoServer.h"
#include "tests/support/Ports.h"
#include "tests/support/SmtpSink.h"

namespace vorlin::testing {
namespace {

constexpr char kRegistrationOk[] = "<title>Registrace odeslána</title>";
constexpr char kRegistrationFailed[] = "<title>Registrace se nezdařila</title>";
constexpr char kReminderOk[] = "<title>Přihlašovací údaje odeslány</title>";
constexpr char kReminderFailed[] = "<title>Přihlašovací údaje nebyly odeslány</title>";
constexpr char kWriteUsOk[] = "<title>Zpráva odeslána</title>";
constexpr char kFromAddress[] = "web@kancelar-domov.example";
constexpr char kRegistrationAddress[] = "registrace@kancelar-domov.example";

// The code the picture /Img?IMGType=1 shows to the client's session today
// (the cookie travels encoded).
std::string SecurityCode(const BrowserClient& client) {
  const auto today = static_cast<int32_t>(std::floor(Now()));
  return std::to_string(tRequestContext::SessionIDHashOf(HTTPDecode(client.Cookie("ZMQSESSIONID")), today));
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

  const HttpAnswer again = client.PostForm("/Rem", {{"email", "petr.svoboda@example.cz"}});
  EXPECT_TRUE(Has(again.body, kReminderFailed)) << again.body;
  EXPECT_TRUE(Has(again.body, "zkuste to znovu za minutu"));
  EXPECT_EQ(sink_->WaitForMessages(before + 2, std::chrono::milliseconds(500)).size(), before + 1);
}

TEST_F(DemoMailPagesHttpTest, ReminderForAnUnknownAddressFailsForGetAndPost) {
  BrowserClient client = server_->ClientWithSession();
  const size_t before = sink_->Messages().size();
  const std::string expected =
      "Odeslání formuláře se nezdařilo: Přihlašovací účet s adresou nikdo@example.cz nebyl nalezen!";
  for (const HttpAnswer& answer :
       {client.Get("/Rem?email=nikdo%40example.cz"), client.PostForm("/Rem", {{"email", "nikdo@example.cz"}})}) {
    EXPECT_TRUE(Has(answer.body, kReminderFailed)) << answer.body;
    EXPECT_TRUE(Has(answer.body, expected));
  }
  EXPECT_EQ(sink_->Messages().size(), before);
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
