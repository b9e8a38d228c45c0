// What the mail tests share: sending through a component and the settings
// that point it at a sink.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/model/UserSettingsStore.h"
#include "plugins/contract/LXRMailTLB.h"
#include "tests/support/SmtpSink.h"

namespace vorlin::mailtest {

struct SendOutcome {
  bool sent = false;
  std::string error;
};

inline SendOutcome Send(ILXREmail& mail) {
  Variant error;
  int16_t sent = 1;  // neither true nor false: SendSync must set it
  EXPECT_EQ(mail.SendSync(&error, &sent), S_OK);
  EXPECT_TRUE(sent == 0 || sent == -1) << sent;
  return {sent == -1, error.AsText()};
}

// The settings a program would have for the sink: no user, opportunistic TLS.
inline TUserMailSettings SettingsFor(const testing::SmtpSink& sink) {
  TUserMailSettings settings;
  settings.SMTPServer = "127.0.0.1";
  settings.SMTPPort = sink.Port();
  return settings;
}

inline void SetMessage(ILXREmail& mail, const std::string& to, const std::string& subject) {
  ASSERT_EQ(mail.SetEMAIL_From(Variant("\"Vorlin\" <robot@vorlin.example>")), S_OK);
  ASSERT_EQ(mail.SetEMAIL_To(Variant(to)), S_OK);
  ASSERT_EQ(mail.SetEMAIL_Subject(Variant(subject)), S_OK);
  ASSERT_EQ(mail.SetEMAIL_Body(Variant("Body text.\n")), S_OK);
}

}  // namespace vorlin::mailtest
