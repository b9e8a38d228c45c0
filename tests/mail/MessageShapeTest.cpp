// Messages sent through the component and read back from a real SMTP server
// by an independent mail parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/mail/LXREmail.h"
#include "plugins/contract/LXRMailTLBUtils.h"
#include "plugins/contract/VorlinSMTP.h"
#include "tests/mail/MailTestSupport.h"

namespace vorlin {
namespace {

using mail::TLXREmail;
using mailtest::Send;
using testing::SmtpMessage;
using testing::SmtpSink;

// One expected leaf part of the received message: its content type and its decoded text.
// ArrivesAsBuilt compares these in order with the parts the sink's parser found.
struct Body {
  std::string type;
  std::string text;
};

// Each case holds the values set on the component (from, to, bcc, subject, plain, html) and what
// must come back. The name becomes the suffix of the parameterised test's name.
struct ShapeCase {
  const char* name;
  std::string from, to, bcc, subject, plain, html;
  // Expected: envelope recipients, decoded headers, leaf bodies.
  std::vector<std::string> recipients;
  // The From and To headers are compared after decoding, so encoded words must decode back to
  // exactly these strings. contentType is only a prefix of the top-level Content-Type, because
  // parameters such as a boundary may follow it.
  std::string fromHeader, toHeader, contentType;
  std::vector<Body> bodies;
};

// A long line (soft breaks), a leading dot, "=", a blank before a line end.
const std::string kPlain = "Dobrý den,\nvaše přihláška je zapsána. " + std::string(40, '=') +
                           " Příliš žluťoučký kůň úpěl ďábelské ódy, příliš žluťoučký kůň úpěl ďábelské ódy.\n"
                           ". a dot line, trailing blank \n";
// This has no plain counterpart in HtmlOnly. In PlainAndHtml it must come back as the second leaf,
// after kPlain.
const std::string kHtml = "<p>Dobrý den, <b>vaše</b> přihláška je zapsána.</p>\n";
// The Subject header must decode back to this whole string, non-ASCII characters and the dash
// included.
const std::string kCzechSubject = "Přihláška na kurz – potvrzení účasti a platby za školení v Žďáru";

// The address strings exercise splitting. In SeveralToAddresses, both ',' and ';' separate
// addresses, the trailing ';' adds no recipient, and the comma inside "Novák, Jan" does not split.
// The To header then rejoins the three addresses with ", ". In BccInTheEnvelopeOnly, the two Bcc
// addresses are added to the envelope recipients after the To address.
std::vector<ShapeCase> ShapeCases() {
  return {
      {"PlainOnly", "robot@vorlin.example", "jana@example.cz", "", "Test", kPlain, "",
       {"jana@example.cz"}, "robot@vorlin.example", "jana@example.cz", "text/plain",
       {{"text/plain", kPlain}}},
      {"HtmlOnly", "robot@vorlin.example", "jana@example.cz", "", "Test", "", kHtml,
       {"jana@example.cz"}, "robot@vorlin.example", "jana@example.cz", "text/html",
       {{"text/html", kHtml}}},
      {"PlainAndHtml", "robot@vorlin.example", "jana@example.cz", "", "Test", kPlain, kHtml,
       {"jana@example.cz"}, "robot@vorlin.example", "jana@example.cz", "multipart/alternative",
       {{"text/plain", kPlain}, {"text/html", kHtml}}},
      {"BccInTheEnvelopeOnly", "robot@vorlin.example", "jana@example.cz", "archiv@vorlin.example; kopie@vorlin.example",
       "Test", kPlain, "",
       {"jana@example.cz", "archiv@vorlin.example", "kopie@vorlin.example"}, "robot@vorlin.example",
       "jana@example.cz", "text/plain", {{"text/plain", kPlain}}},
      {"CzechSubjectAndSenderName", LXREmailCreateAddress("robot@vorlin.example", "Vorlin Docházka – Jiří Šťastný"),
       "\"Žofie Nováková\" <zofie@example.cz>", "", kCzechSubject, kPlain, "",
       {"zofie@example.cz"}, "Vorlin Docházka – Jiří Šťastný <robot@vorlin.example>",
       "Žofie Nováková <zofie@example.cz>", "text/plain", {{"text/plain", kPlain}}},
      {"SeveralToAddresses", LXREmailCreateAddress("robot@vorlin.example", "Vorlin CK"),
       "a@example.cz, b@example.cz;\"Novák, Jan\" <c@example.cz>;", "", "Test", kPlain, "",
       {"a@example.cz", "b@example.cz", "c@example.cz"}, "Vorlin CK <robot@vorlin.example>",
       "a@example.cz, b@example.cz, \"Novák, Jan\" <c@example.cz>", "text/plain", {{"text/plain", kPlain}}},
  };
}

// One sink serves every parameterised case and the TEST_F below. It starts once per suite, so
// messages pile up in it, and SentThrough counts relative to what had already arrived.
class MessageShapeTest : public ::testing::TestWithParam<ShapeCase> {
 protected:
  static void SetUpTestSuite() { sink_ = std::make_unique<SmtpSink>(); }
  static void TearDownTestSuite() { sink_.reset(); }

  static std::unique_ptr<SmtpSink> sink_;
};
std::unique_ptr<SmtpSink> MessageShapeTest::sink_;

// The message sent through a component set up for the sink, as the sink
// received it; an empty message (and a test failure) when it did not arrive.
SmtpMessage SentThrough(const SmtpSink& sink, const ShapeCase& c) {
  // A fresh component for each message, so no setting from an earlier case carries over.
  ComPtr<ILXREmail> mail(new TLXREmail());
  // ArrivesAsBuilt expects the X-Mailer header to equal the name passed here.
  SetupSMTPComponent(mailtest::SettingsFor(sink), "Vorlin", *mail);
  EXPECT_EQ(mail->SetEMAIL_From(Variant(c.from)), S_OK);
  EXPECT_EQ(mail->SetEMAIL_To(Variant(c.to)), S_OK);
  EXPECT_EQ(mail->SetEMAIL_Bcc(Variant(c.bcc)), S_OK);
  EXPECT_EQ(mail->SetEMAIL_Subject(Variant(c.subject)), S_OK);
  EXPECT_EQ(mail->SetEMAIL_Body(Variant(c.plain)), S_OK);
  EXPECT_EQ(mail->SetEMAIL_HTMLBody(Variant(c.html)), S_OK);
  // Because the sink is shared, the new message is found by count. For example, with 3 already
  // received, SentThrough waits for 4 and takes the last one.
  const size_t before = sink.Messages().size();
  mailtest::SendOutcome outcome = Send(*mail);
  EXPECT_TRUE(outcome.sent) << outcome.error;
  // If fewer messages than expected arrive, an empty SmtpMessage is returned. The TEST_F below
  // checks raw.empty() so it does not read the empty message.
  std::vector<SmtpMessage> messages = sink.WaitForMessages(before + 1);
  if (messages.size() != before + 1) {
    ADD_FAILURE() << "the message did not arrive";
    return {};
  }
  return messages.back();
}

TEST_P(MessageShapeTest, ArrivesAsBuilt) {
  const ShapeCase& c = GetParam();
  const SmtpMessage m = SentThrough(*sink_, c);

  EXPECT_EQ(m.parseError, "");
  // The envelope sender is the bare address, even for cases whose From carries a display name.
  EXPECT_EQ(m.envelopeFrom, "robot@vorlin.example");
  EXPECT_EQ(m.recipients, c.recipients);
  EXPECT_EQ(m.Header("From"), c.fromHeader);
  EXPECT_EQ(m.Header("To"), c.toHeader);
  EXPECT_EQ(m.Header("Subject"), c.subject);
  EXPECT_EQ(m.Header("X-Mailer"), "Vorlin");
  EXPECT_EQ(m.Header("MIME-Version"), "1.0");
  EXPECT_TRUE(m.HasHeader("Date"));
  // Only the domain part is fixed; the part before '@' is not checked.
  EXPECT_NE(m.Header("Message-ID").find("@vorlin.example>"), std::string::npos) << m.Header("Message-ID");
  // rfind with position 0 returning 0 means the header starts with the expected type.
  EXPECT_EQ(m.Header("Content-Type").rfind(c.contentType, 0), 0u) << m.Header("Content-Type");
  // This is an ASSERT so the loop below never indexes past the received bodies.
  ASSERT_EQ(m.bodies.size(), c.bodies.size());
  for (size_t i = 0; i < c.bodies.size(); ++i) {
    EXPECT_EQ(m.bodies[i].contentType, c.bodies[i].type);
    EXPECT_EQ(m.bodies[i].charset, "utf-8");
    EXPECT_EQ(m.bodies[i].text, c.bodies[i].text);
  }
  // Blind copies stay blind; the wire carries 7-bit text only.
  EXPECT_FALSE(m.HasHeader("Bcc"));
  // The local parts are searched in the whole raw message, so a blind address leaked into any
  // header or body fails the test, not only one in a Bcc header.
  for (const std::string& hidden : {std::string("archiv@"), std::string("kopie@")})
    EXPECT_EQ(m.raw.find(hidden), std::string::npos) << hidden;
  // Both NUL and DEL (127) fail this check. Bytes of 128 and above fail too, whether char is
  // signed or not. So the non-ASCII text of kPlain and the Czech headers must reach the wire in an
  // encoded form.
  EXPECT_TRUE(std::all_of(m.raw.begin(), m.raw.end(), [](char ch) { return ch > 0 && ch < 127; }));
}

// Header values longer than a line go out folded (or as encoded words), and
// every line of a body ends with CR LF whatever line ends its text had.
TEST_F(MessageShapeTest, LongHeadersAreFoldedAndBodyLinesEndWithCrLf) {
  std::string words;
  // The loop yields "Slovo0 slovo1 slovo2 …" until the string holds at least 1500 characters. Its
  // spaces give the header places to fold.
  for (int i = 0; words.size() < 1500; ++i) words += (i ? " slovo" : "Slovo") + std::to_string(i);
  struct Case {
    const char* name;
    std::string subject, senderName;
    // This is the largest allowed length of a raw header line, counted without its CR LF. The
    // cases with one unbroken word or Czech text get the looser limit.
    size_t longestLine;  // of the header
  } cases[] = {
      {"words", words, "Vorlin", 78},
      {"one long word", std::string(1200, 'x'), "Vorlin", 81},
      {"Czech", "Příliš žluťoučký kůň " + words, "Vorlin", 81},
      {"long sender name", "Test", "Vorlin " + words.substr(0, 300), 78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Value-initialised, so bcc and html stay empty. The expected-value fields are unused here;
    // SentThrough reads only the inputs.
    ShapeCase message{};
    message.from = LXREmailCreateAddress("robot@vorlin.example", c.senderName);
    message.to = "jana@example.cz";
    message.subject = c.subject;
    // Lone CR, lone LF, CR LF and a double CR each count as one line end. The text therefore
    // splits into first, second, third, fourth, an empty line and sixth, and a final line end is
    // added, giving the expected text below.
    message.plain = "first\rsecond\nthird\r\nfourth\r\rsixth";
    const SmtpMessage m = SentThrough(*sink_, message);
    // SentThrough has already recorded the failure. Skipping avoids reading the empty message.
    if (m.raw.empty()) continue;
    EXPECT_EQ(m.parseError, "");
    EXPECT_EQ(m.Header("Subject"), c.subject);
    EXPECT_EQ(m.Header("From"), c.senderName + " <robot@vorlin.example>");
    ASSERT_EQ(m.bodies.size(), 1u);
    EXPECT_EQ(m.bodies[0].text, "first\nsecond\nthird\nfourth\n\nsixth\n");

    // The first empty line marks the end of the header.
    const size_t headEnd = m.raw.find("\r\n\r\n");
    size_t longest = 0;
    // Each line is measured without its CR LF. The last header line ends at headEnd itself, so pos
    // becomes headEnd + 2 and the loop stops there.
    for (size_t pos = 0; pos < headEnd;) {
      const size_t end = m.raw.find("\r\n", pos);
      longest = std::max(longest, end - pos);
      pos = end + 2;
    }
    EXPECT_LE(longest, c.longestLine) << m.raw.substr(0, headEnd);
    // No CR or LF but in CR LF pairs, anywhere.
    for (size_t i = 0; i < m.raw.size(); ++i) {
      if (m.raw[i] == '\r') {
        EXPECT_EQ(m.raw[i + 1], '\n') << i;
      }
      if (m.raw[i] == '\n') {
        EXPECT_EQ(m.raw[i - 1], '\r') << i;
      }
    }
  }
}

// Naming by case gives listings such as Shapes/MessageShapeTest.ArrivesAsBuilt/PlainOnly.
INSTANTIATE_TEST_SUITE_P(Shapes, MessageShapeTest, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlin
