#include <gtest/gtest.h>

#include <string>

#include "common/model/UserSettingsStore.h"
#include "common/model/ZMQIni.h"
#include "server/pages/AppCntx.h"
#include "server/web/acgiModule.h"
#include "tests/admin/SettingsFolder.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::ModeOf;
using testing::TempDir;

// Every text of the object set, so that every key is written.
class FillTexts : public tPublishedPropertyVisitor {
 public:
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override {
    if (prop.IsString()) prop.SetStr(instance, std::string(prop.Name) + "-value");
    else if (auto* list = prop.GetObject ? dynamic_cast<TStringList*>(prop.GetObject(instance)) : nullptr)
      list->SetText(std::string(prop.Name) + "-line");
  }
};

TStringList KeysOf(const std::string& file, const std::string& section) {
  TZMQIniFile ini(file);
  TStringList keys;
  ini.ReadSection(section, keys);
  return keys;
}

std::string ValueOf(const std::string& file, const std::string& section, const std::string& key) {
  TZMQIniFile ini(file);
  return ini.ReadString(section, key, "<missing>");
}

TEST(UserSettingsStore, EveryKeyWrittenIsOneTheServerReads) {
  TempDir dir;
  TUserSettings settings;
  FillTexts fill;
  for (TPersistent* object : settings.TransferOrder())
    AcceptVisitor(*object, fill);
  settings.SaveToFile(dir.File("vorlin.ini"));

  // The server takes every name=value line as an application option; the
  // mail template and the encryption are the administration program's own.
  const TClassInfo& serverOptions = TVorlinOptions::StaticClassInfo();
  for (const char* section : {"MAIL", "OPTIONS", "PATHS", "STRINGS", "BLACKBOARD"}) {
    for (const std::string& key : KeysOf(dir.File("vorlin.ini"), section)) {
      if (key == "EMAIL_NotifyRegistered_Body" || key == "EMAIL_NotifyRegistered_Subject" || key == "SMTPSecurity")
        continue;
      const bool serverOption = TUserIniServerSettings::StaticClassInfo().FindProp(key) != nullptr;
      EXPECT_TRUE(serverOption || serverOptions.FindProp(key) != nullptr) << section << "/" << key;
    }
  }
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "BANNERS").CommaText(),
            "BANNER_Contact,BANNER_EshopNadpis,BANNER_Nadpis,BANNER_Title");
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "INTERNAT").CommaText(),
            "date_format,date_separator,decimal_separator,thousand_separator,time_format,time_separator");
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "BLACKBOARD").Count(), 2);
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "PATHS").CommaText(), "path_to_templates");
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "STRINGS").CommaText(), "table_empty");
}

TEST(UserSettingsStore, UntouchedSettingsKeepTheServersListDefaults) {
  TempDir dir;
  dir.Write("vorlin0.ini", "");  // the server reads the defaults file first
  TUserSettings settings;
  settings.SaveToFile(dir.File("vorlin.ini"));

  const TVorlinOptions defaults;
  TVorlinOptions web;
  TWModule::LoadOptionsFiles(web, dir.File("vorlin.ini"));
  EXPECT_EQ(web.list_img_width, defaults.list_img_width);
  EXPECT_EQ(web.list_img_height, defaults.list_img_height);
  EXPECT_EQ(web.initial_table_rows, defaults.initial_table_rows);
  EXPECT_EQ(settings.options.list_img_width, defaults.list_img_width);
  EXPECT_EQ(settings.options.list_img_height, defaults.list_img_height);
  EXPECT_EQ(settings.options.initial_table_rows, defaults.initial_table_rows);
}

TEST(UserSettingsStore, DefaultsFileAloneGivesACompleteSettingsFile) {
  TempDir dir;
  dir.Write("vorlin0.ini",
            "[MAIL]\nSMTPServer=smtp.example.cz\n[OPTIONS]\nPort=8080\nlist_img_width=5\n"
            "[BANNERS]\nBANNER_Title=Obchod\n");
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  settings.SaveToFile(UserSettingsFileName(dir.Path()));

  const std::string file = dir.File("vorlin.ini");
  EXPECT_EQ(ModeOf(file), 0600u);  // it holds passwords
  EXPECT_EQ(ValueOf(file, "MAIL", "SMTPServer"), "smtp.example.cz");
  EXPECT_EQ(ValueOf(file, "MAIL", "SMTPPort"), "25");
  EXPECT_EQ(ValueOf(file, "MAIL", "SMTPAuthType"), "1");
  EXPECT_EQ(ValueOf(file, "OPTIONS", "Port"), "8080");
  EXPECT_EQ(ValueOf(file, "OPTIONS", "list_img_width"), "5");
  EXPECT_EQ(ValueOf(file, "BANNERS", "BANNER_Title"), "Obchod");
  EXPECT_EQ(ValueOf(file, "INTERNAT", "date_format"), FormatSettings().ShortDateFormat);
}

TEST(UserSettingsStore, SettingsFileOverridesTheDefaultsKeyByKey) {
  TempDir dir;
  dir.Write("vorlin0.ini", "[MAIL]\nSMTPServer=a.example.cz\nSMTPUserName=anna\n[OPTIONS]\nPort=1\n");
  dir.Write("vorlin.ini", "[MAIL]\nSMTPServer=b.example.cz\n[OPTIONS]\nPort=2\n");
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  EXPECT_EQ(settings.mail.SMTPServer, "b.example.cz");
  EXPECT_EQ(settings.mail.SMTPUserName, "anna");
  EXPECT_EQ(settings.server.Port, 2);
}

TEST(UserSettingsStore, SaveDropsWhatTheStoreDoesNotKnowAndSharesOptions) {
  TempDir dir;
  const std::string file =
      dir.Write("vorlin.ini", "[SIMPLEPAGES]\nHELP=help.html\n[OPTIONS]\nHandmade=1\nPort=81\n[BANNERS]\nTOP=x\n");
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  settings.options.list_img_width = 64;
  settings.SaveToFile(file);

  TZMQIniFile ini(file);
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.IndexOf("SIMPLEPAGES"), -1);
  EXPECT_EQ(ini.ReadString("OPTIONS", "Handmade", "<gone>"), "<gone>");
  EXPECT_EQ(ini.ReadString("BANNERS", "TOP", "<gone>"), "<gone>");
  EXPECT_EQ(ini.ReadString("OPTIONS", "Port", ""), "81");            // the server's half
  EXPECT_EQ(ini.ReadString("OPTIONS", "list_img_width", ""), "64");  // the application's half
}

TEST(UserSettingsStore, ReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  const std::string old = "[OPTIONS]\nPort=81\n";
  const std::string file = dir.Write("vorlin.ini", old);
  ::chmod(file.c_str(), 0444);
  TUserSettings settings;
  settings.server.Port = 82;
  try {
    settings.SaveToFile(file);
    ADD_FAILURE() << "saved";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + file + "\". ", 0), 0u) << e.what();
  }
  EXPECT_EQ(dir.Read("vorlin.ini"), old);
}

TEST(UserSettingsStore, ReadOnlyFolderIsReportedAndTheFileKept) {
  TempDir dir;
  const std::string old = "[OPTIONS]\nPort=81\n";
  const std::string folder = testing::ReadOnlySettingsFolder(dir, old);
  TUserSettings settings;
  settings.server.Port = 82;
  {
    testing::ActingUnprivileged unprivileged;
    try {
      settings.SaveToFile(UserSettingsFileName(folder));
      ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + folder + "/vorlin.ini\". "), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(dir.Read("settings/vorlin.ini"), old);
}

}  // namespace
}  // namespace vorlin
