// What the component refuses before sending, and how authentication,
// encryption and failing servers end: SendSync is false with a text that
// says why and never holds the password.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/TextUtil.h"
#include "platform/mail/LXREmail.h"
#include "plugins/contract/VorlinSMTP.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/Ports.h"

namespace vorlin {
namespace {

using mail::TLXREmail;
using mail::TSmtpTimeouts;
using mailtest::Send;
using mailtest::SendOutcome;
using mailtest::SettingsFor;
using testing::SmtpSink;
using testing::SmtpSinkOptions;
using Tls = SmtpSinkOptions::Tls;

// Short enough for a test, long enough for a loaded machine.
const TSmtpTimeouts kTestTimeouts{5000, 8000};

// Every component here gets kTestTimeouts. caFile names a certificate file that the TLS cases pass
// so the sink's certificate is accepted. The default is empty.
ComPtr<ILXREmail> Component(const std::string& caFile = "") {
  return ComPtr<ILXREmail>(new TLXREmail(kTestTimeouts, caFile));
}

// Runs the whole path for one message: a fresh component, the given settings, the standard message
// from SetMessage, then a send.
SendOutcome SendTo(const TUserMailSettings& settings, const std::string& caFile = "") {
  ComPtr<ILXREmail> mail = Component(caFile);
  SetupSMTPComponent(settings, "Vorlin", *mail);
  mailtest::SetMessage(*mail, "jana@example.cz", "Test");
  return Send(*mail);
}

// spoil changes one property of an otherwise valid message. errorPart need only appear somewhere
// in the error text.
struct RefusedCase {
  const char* name;
  std::function<void(ILXREmail&)> spoil;
  const char* errorPart;
};

// Each refused case must fail before anything reaches the sink. The count check at the end proves
// this.
TEST(MailRefusalTest, HeaderSplittingAndBadAddressesAreRefusedAndNothingIsSent) {
  SmtpSink sink;
  const std::vector<RefusedCase> cases = {
      {"line feed in the subject", [](ILXREmail& m) { m.SetEMAIL_Subject(Variant("Hi\nBcc: evil@example.cz")); },
       "subject must not contain a line break"},
      {"carriage return in the subject", [](ILXREmail& m) { m.SetEMAIL_Subject(Variant("Hi\rX-Evil: 1")); },
       "subject must not contain a line break"},
      {"line break in a To address",
       [](ILXREmail& m) { m.SetEMAIL_To(Variant("jana@example.cz\r\nBcc: evil@example.cz")); },
       "e-mail address must not contain a line break"},
      {"line break in the sender's name",
       [](ILXREmail& m) { m.SetEMAIL_From(Variant("\"Jan\r\nX-Evil: 1\" <robot@vorlin.example>")); },
       "e-mail address must not contain a line break"},
      {"line break in a Bcc address", [](ILXREmail& m) { m.SetEMAIL_Bcc(Variant("a@example.cz\n")); },
       "e-mail address must not contain a line break"},
      {"line break in the agent", [](ILXREmail& m) { m.SetAgent(Variant("Vorlin\r\nX-Evil: 1")); },
       "must not contain a line break"},
      {"NUL in the subject", [](ILXREmail& m) { m.SetEMAIL_Subject(Variant(std::string("Hi\0there", 8))); },
       "subject must not contain a control character"},
      {"escape in the subject", [](ILXREmail& m) { m.SetEMAIL_Subject(Variant("Hi\x1b[2J")); },
       "subject must not contain a control character"},
      {"delete in the subject", [](ILXREmail& m) { m.SetEMAIL_Subject(Variant("Hi\x7f")); },
       "subject must not contain a control character"},
      {"NUL in the sender's name",
       [](ILXREmail& m) { m.SetEMAIL_From(Variant(std::string("\"Jan\0\" <robot@vorlin.example>", 30))); },
       "e-mail address must not contain a control character"},
      {"an address too long for SMTP",
       [](ILXREmail& m) { m.SetEMAIL_To(Variant(std::string(250, 'a') + "@example.cz")); },
       "longer than 254 characters"},
      {"address without @", [](ILXREmail& m) { m.SetEMAIL_To(Variant("jana.example.cz")); },
       "'jana.example.cz' is not an e-mail address"},
      {"text after the angle brackets", [](ILXREmail& m) { m.SetEMAIL_From(Variant("Jan <a@example.cz> b")); },
       "is not an e-mail address"},
      {"no sender", [](ILXREmail& m) { m.SetEMAIL_From(Variant("")); }, "sender's e-mail address is not set"},
      {"no recipient", [](ILXREmail& m) { m.SetEMAIL_To(Variant(" ; ")); }, "no recipient"},
      {"no server", [](ILXREmail& m) { m.SetSMTPServer(Variant("")); }, "SMTP server is not set"},
      {"unknown security", [](ILXREmail& m) { m.SetSMTPSecurity(7); }, "Unknown SMTP security setting 7"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<ILXREmail> mail = Component();
    // The agent name is empty here, unlike in SendTo.
    SetupSMTPComponent(SettingsFor(sink), "", *mail);
    mailtest::SetMessage(*mail, "jana@example.cz", "Test");
    // spoil runs after SetMessage, so its value replaces the valid one.
    c.spoil(*mail);
    SendOutcome outcome = Send(*mail);
    EXPECT_FALSE(outcome.sent);
    EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
  }
  // A good message after them is the first and only one the server got.
  ASSERT_TRUE(SendTo(SettingsFor(sink)).sent);
  // The wait gives a late message time to arrive. The plain count that follows then confirms that
  // the sink holds exactly this one message, so none of the refused cases got through.
  EXPECT_EQ(sink.WaitForMessages(1).size(), 1u);
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(MailAuthTest, LogsInWithTheRightPasswordAndNamesNoPasswordOnFailure) {
  // Two different passwords, so the error text can be checked for either one.
  const std::string right = "Spr4vne-Heslo!", wrong = "Spatne-Heslo-77";
  SmtpSink sink(SmtpSinkOptions().Auth("mailer", right));
  TUserMailSettings settings = SettingsFor(sink);
  settings.SMTPUserName = "mailer";

  settings.SMTPPassword = wrong;
  SendOutcome refused = SendTo(settings);
  EXPECT_FALSE(refused.sent);
  EXPECT_NE(refused.error.find("127.0.0.1:" + std::to_string(sink.Port())), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("535"), std::string::npos) << refused.error;
  // The password is checked as plain text, as Base64 on its own, and as the Base64 of "\0mailer\0"
  // followed by the password, which is the form an AUTH PLAIN login sends. The length 8 keeps both
  // NULs, which a plain string literal would cut at the first one.
  for (const std::string& secret : {wrong, right, Base64Encode(wrong), Base64Encode(std::string("\0mailer\0", 8) + wrong)})
    EXPECT_EQ(refused.error.find(secret), std::string::npos) << refused.error;

  settings.SMTPAuthType = 0;  // no authentication: the server wants it
  SendOutcome anonymous = SendTo(settings);
  EXPECT_FALSE(anonymous.sent);
  // 530 is the server's reply when a client tries to send without logging in.
  EXPECT_NE(anonymous.error.find("530"), std::string::npos) << anonymous.error;

  // Authentication is switched back on for the last try, together with the right password.
  settings.SMTPAuthType = 1;
  settings.SMTPPassword = right;
  SendOutcome accepted = SendTo(settings);
  ASSERT_TRUE(accepted.sent) << accepted.error;
  auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  // The sink records the user that logged in, which must be the one configured.
  EXPECT_EQ(messages[0].authUser, "mailer");
}

// security takes the values 0 to 3 used below: none, optional, required STARTTLS and implicit TLS,
// as the case names show. encrypted tells whether the sink saw a TLS session. trustSinkCertificate
// passes the sink's certificate file as caFile.
struct TlsCase {
  const char* name;
  Tls sinkTls;
  int security;
  bool trustSinkCertificate;
  bool sent;
  bool encrypted;
  const char* errorPart;
};

// Keeps ctest's listing readable: the case's name instead of its bytes.
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class MailTlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(MailTlsTest, SendsOnlyAsTheSecuritySettingAllows) {
  const TlsCase& c = GetParam();
  SmtpSink sink(SmtpSinkOptions().WithTls(c.sinkTls));
  TUserMailSettings settings = SettingsFor(sink);
  settings.SMTPSecurity = c.security;
  // Without trust, caFile stays empty, so the sink's certificate is not accepted by any check.
  SendOutcome outcome = SendTo(settings, c.trustSinkCertificate ? sink.CertificateFile() : "");
  ASSERT_EQ(outcome.sent, c.sent) << outcome.error;
  // A refused send leaves no message to inspect, so only the error text is checked.
  if (!c.sent) {
    EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
    return;
  }
  auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  // Sending is not enough on its own: the sink must also report whether the session was encrypted.
  EXPECT_EQ(messages[0].tls, c.encrypted);
}

// Optional security (1) encrypts with an offered STARTTLS even when the certificate is not
// trusted. Required (2) and implicit (3) fail without trust, with "certificate" in the error.
// Security 0 stays in plain text even when TLS is offered.
INSTANTIATE_TEST_SUITE_P(
    Security, MailTlsTest,
    ::testing::Values(
        TlsCase{"NoneKeepsPlainTextWhenOffered", Tls::StartTls, 0, false, true, false, ""},
        TlsCase{"OptionalWithoutOfferStaysPlain", Tls::None, 1, false, true, false, ""},
        TlsCase{"OptionalUsesOfferedStartTlsUnverified", Tls::StartTls, 1, false, true, true, ""},
        TlsCase{"RequiredUsesStartTls", Tls::StartTls, 2, true, true, true, ""},
        TlsCase{"RequiredFailsWithoutOffer", Tls::None, 2, true, false, false, "failed: "},
        TlsCase{"RequiredChecksTheCertificate", Tls::StartTls, 2, false, false, false, "certificate"},
        TlsCase{"ImplicitTls", Tls::ImplicitTls, 3, true, true, true, ""},
        TlsCase{"ImplicitTlsChecksTheCertificate", Tls::ImplicitTls, 3, false, false, false, "certificate"}),
    [](const auto& info) { return std::string(info.param.name); });

// FreeLoopbackPort supplies the port. With no sink started on it, the connection fails.
TEST(MailServerFailureTest, ServerDownFailsWithTheServerNamed) {
  TUserMailSettings settings;
  settings.SMTPServer = "127.0.0.1";
  settings.SMTPPort = testing::FreeLoopbackPort();
  SendOutcome outcome = SendTo(settings);
  EXPECT_FALSE(outcome.sent);
  EXPECT_NE(outcome.error.find("127.0.0.1:" + std::to_string(settings.SMTPPort) + " failed"), std::string::npos)
      << outcome.error;
}

// The stalling sink never answers, so the send can only end through kTestTimeouts. LowerCase
// accepts "Timed out" in any letter case.
TEST(MailServerFailureTest, StalledServerFailsWhenTheTimeRunsOut) {
  SmtpSink sink(SmtpSinkOptions().Stall());
  SendOutcome outcome = SendTo(SettingsFor(sink));
  EXPECT_FALSE(outcome.sent);
  EXPECT_NE(LowerCase(outcome.error).find("timed out"), std::string::npos) << outcome.error;
}

TEST(MailServerFailureTest, RefusedSenderReportsTheServersReply) {
  SmtpSink sink(SmtpSinkOptions().RefuseSender("robot@vorlin.example"));
  SendOutcome outcome = SendTo(SettingsFor(sink));
  EXPECT_FALSE(outcome.sent);
  EXPECT_NE(outcome.error.find("550"), std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find("Sender refused"), std::string::npos) << outcome.error;
  // The refused MAIL FROM must stop the transaction before any message is stored.
  EXPECT_TRUE(sink.Messages().empty());
}

}  // namespace
}  // namespace vorlin
