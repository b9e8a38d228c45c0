// The helpers callers use around the component, and creating it by its class:
// through the class registry (the library registered with the tool) and
// through the factory a program registers in-process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/ComActivation.h"
#include "platform/mail/BuiltInMail.h"
#include "plugins/contract/LXRMailTLBUtils.h"
#include "plugins/contract/VorlinSMTP.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

// Writes down every call, in order, and refuses one setter when told to.
class TRecordingMail final : public ComObject<ILXREmail> {
 public:
  // One "Name=value" entry per recorded setter call, in call order, refused calls included.
  std::vector<std::string> calls;
  // The setter name that answers E_FAIL; left empty, no setter is refused.
  std::string refuse;

  HRESULT SetAgent(const Variant& v) override { return Record("Agent", v.AsText()); }
  HRESULT SetSMTPServer(const Variant& v) override { return Record("SMTPServer", v.AsText()); }
  HRESULT SetSMTPPort(int32_t v) override { return Record("SMTPPort", std::to_string(v)); }
  HRESULT SetSMTPAuthType(int32_t v) override { return Record("SMTPAuthType", std::to_string(v)); }
  HRESULT SetSMTPUserName(const Variant& v) override { return Record("SMTPUserName", v.AsText()); }
  HRESULT SetSMTPPassword(const Variant& v) override { return Record("SMTPPassword", v.AsText()); }
  HRESULT SetSMTPSecurity(int32_t v) override { return Record("SMTPSecurity", std::to_string(v)); }
  // The message setters and SendSync fail without recording, so they never show in calls.
  HRESULT SetEMAIL_From(const Variant&) override { return E_FAIL; }
  HRESULT SetEMAIL_To(const Variant&) override { return E_FAIL; }
  HRESULT SetEMAIL_Subject(const Variant&) override { return E_FAIL; }
  HRESULT SetEMAIL_Bcc(const Variant&) override { return E_FAIL; }
  HRESULT SetEMAIL_Body(const Variant&) override { return E_FAIL; }
  HRESULT SetEMAIL_HTMLBody(const Variant&) override { return E_FAIL; }
  HRESULT SendSync(Variant*, int16_t*) override { return E_FAIL; }

 private:
  // Records before answering, so a refused call is still the last entry, which the refusal test
  // relies on.
  HRESULT Record(const std::string& name, const std::string& value) {
    calls.push_back(name + "=" + value);
    return name == refuse ? E_FAIL : S_OK;
  }
};

// Every field has a distinct value, so the recorded list shows which value reached which setter.
TUserMailSettings SampleSettings() {
  TUserMailSettings s;
  s.SMTPServer = "smtp.example.cz";
  s.SMTPPort = 587;
  s.SMTPAuthType = 1;
  s.SMTPUserName = "vorlin";
  s.SMTPPassword = "tajne";
  s.SMTPSecurity = 2;
  return s;
}

// Agent comes first, and only for a non-empty agent name; the six transport settings follow in a
// fixed order.
TEST(SetupSMTPComponentTest, HandsTheSettingsOverInOrderWithTheAgentOnlyWhenGiven) {
  const std::vector<std::string> transport = {"SMTPServer=smtp.example.cz", "SMTPPort=587", "SMTPAuthType=1",
                                              "SMTPUserName=vorlin", "SMTPPassword=tajne", "SMTPSecurity=2"};
  ComPtr<TRecordingMail> withAgent(new TRecordingMail());
  SetupSMTPComponent(SampleSettings(), "Vorlin CK", *withAgent);
  std::vector<std::string> expected = {"Agent=Vorlin CK"};
  expected.insert(expected.end(), transport.begin(), transport.end());
  EXPECT_EQ(withAgent->calls, expected);

  ComPtr<TRecordingMail> withoutAgent(new TRecordingMail());
  SetupSMTPComponent(SampleSettings(), "", *withoutAgent);
  EXPECT_EQ(withoutAgent->calls, transport);
}

// Refusing SMTPPort must stop the setup with a runtime_error that names it, so SMTPAuthType and
// the later setters are never reached.
TEST(SetupSMTPComponentTest, ARefusedSettingRaisesAnErrorNamingIt) {
  ComPtr<TRecordingMail> mail(new TRecordingMail());
  mail->refuse = "SMTPPort";
  try {
    SetupSMTPComponent(SampleSettings(), "Vorlin", *mail);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("SMTPPort"), std::string::npos) << e.what();
  }
  EXPECT_EQ(mail->calls.back(), "SMTPPort=587");  // nothing after the refusal
}

// A name is quoted and the address is put in angle brackets; without a name the address stands
// alone, and non-ASCII names are kept as given.
TEST(LXREmailCreateAddressTest, QuotesTheNameOnlyWhenThereIsOne) {
  struct Case {
    std::string address, name, expected;
  };
  for (const Case& c : std::vector<Case>{
           {"robot@vorlin.example", "", "robot@vorlin.example"},
           {"robot@vorlin.example", "Vorlin CK", "\"Vorlin CK\" <robot@vorlin.example>"},
           {"robot@vorlin.example", "Vorlin Dochazka", "\"Vorlin Dochazka\" <robot@vorlin.example>"},
           {"eshop@vorlin.example", "Vorlin E-shop – Žďár", "\"Vorlin E-shop – Žďár\" <eshop@vorlin.example>"},
           {"", "", ""},
       })
    EXPECT_EQ(LXREmailCreateAddress(c.address, c.name), c.expected);
}

// A component created by class, configured as callers do, proves itself by
// delivering a message.
void ExpectDelivers(ComPtr<ILXREmail> mail, testing::SmtpSink& sink, const std::string& subject) {
  // ASSERT in a void helper returns from it on failure, so no send is tried on a null component.
  ASSERT_TRUE(mail);
  SetupSMTPComponent(mailtest::SettingsFor(sink), "Vorlin", *mail);
  mailtest::SetMessage(*mail, "jana@example.cz", subject);
  mailtest::SendOutcome outcome = mailtest::Send(*mail);
  ASSERT_TRUE(outcome.sent) << outcome.error;
  // Waits for one message, then checks that the subject survived delivery.
  auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Header("Subject"), subject);
}

class MailClassTest : public ::testing::Test {
 protected:
  // Drops any factory left registered and points VORLIN_COM_REGISTRY, overwriting any value, at a
  // file in this fixture's own folder.
  void SetUp() override {
    RevokeClassFactory(CLSID_CoLXREmail);
    registry_ = folder_.File("com-registry.ini");
    setenv("VORLIN_COM_REGISTRY", registry_.c_str(), 1);
  }
  // Undoes SetUp and unloads libraries that nothing uses any more, so no state reaches the next
  // test.
  void TearDown() override {
    RevokeClassFactory(CLSID_CoLXREmail);
    FreeUnusedComLibraries();
    unsetenv("VORLIN_COM_REGISTRY");
  }

  // Reports creation as a status: S_OK when CreateLXREmail succeeds, otherwise the EComError
  // status; a created component is dropped at once.
  static HRESULT CreationStatus() {
    try {
      CreateLXREmail();
      return S_OK;
    } catch (const EComError& e) {
      return e.Status();
    }
  }

  testing::TempDir folder_;
  std::string registry_;
};

TEST_F(MailClassTest, TheRegisteredLibraryMakesTheComponent) {
  // Before the library is registered, the class cannot be made.
  EXPECT_EQ(CreationStatus(), CLASS_E_CLASSNOTAVAILABLE);
  // Runs the registration tool with its output discarded; it must exit normally with status 0.
  int status = std::system((std::string(VORLIN_REGSVR_PATH) + " " + VORLIN_MAIL_LIBRARY + " >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  testing::SmtpSink sink;
  ExpectDelivers(CreateLXREmail(), sink, "From the library");
  // ExpectDelivers took the component by value and has released it by now, yet its library stays
  // loaded until it is freed.
  EXPECT_TRUE(IsComLibraryLoaded(VORLIN_MAIL_LIBRARY));
  FreeUnusedComLibraries();  // the component is gone, so is the library
  EXPECT_FALSE(IsComLibraryLoaded(VORLIN_MAIL_LIBRARY));
}

TEST_F(MailClassTest, TheBuiltInClassNeedsNoRegistryEntry) {
  mail::RegisterBuiltInMailComponent();
  testing::SmtpSink sink;
  ExpectDelivers(CreateLXREmail(), sink, "Built in");
  // Creating through the factory never wrote the registry file.
  EXPECT_FALSE(fs::exists(registry_));

  // With the factory revoked the class is unavailable again, so the factory alone supplied the
  // component.
  RevokeClassFactory(CLSID_CoLXREmail);
  EXPECT_EQ(CreationStatus(), CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace vorlin
