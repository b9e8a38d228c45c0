/*
 * Tests the administration program's settings store, TUserSettings, against the server's own
 * option reader. Most tests fill a TempDir with vorlin0.ini as the defaults file, vorlin.ini as
 * the settings file, or both. They load it with LoadFromFolder, change some fields, save with
 * SaveToFile, then compare either the exact file text or what TWModule::LoadOptionsFiles reads
 * back into TVorlinOptions. KeysOf, ServerOptionLines, StoreHasKey and StoreLines turn both sides
 * into name=value TStringList lines so that values can be compared key by key. The last two tests
 * use the permission helpers of SettingsFolder.h to make saving fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
  // Called once per published property by AcceptVisitor. String properties get "<name>-value" and
  // string-list objects get the single line "<name>-line". Properties of any other type keep their
  // defaults, so only text keys are sure to reach the file.
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override {
    // A property counts as a list only if it has a GetObject accessor and the object it returns is
    // a TStringList. Otherwise the dynamic_cast gives null and the property is left alone.
    if (prop.IsString()) prop.SetStr(instance, std::string(prop.Name) + "-value");
    else if (auto* list = prop.GetObject ? dynamic_cast<TStringList*>(prop.GetObject(instance)) : nullptr)
      list->SetText(std::string(prop.Name) + "-line");
  }
};

// Returns only the key names of one section, in the order ReadSection yields them. The CommaText
// checks below depend on that exact order.
TStringList KeysOf(const std::string& file, const std::string& section) {
  TZMQIniFile ini(file);
  TStringList keys;
  ini.ReadSection(section, keys);
  return keys;
}

TEST(UserSettingsStore, EveryKeyWrittenIsOneTheServerReads) {
  TempDir dir;
  TUserSettings settings;
  FillTexts fill;
  // Every object the store saves is filled, so the saved file holds every text key the store can
  // write.
  for (TPersistent* object : settings.TransferOrder())
    AcceptVisitor(*object, fill);
  settings.SaveToFile(dir.File("vorlin.ini"));

  // The server takes every name=value line as an application option; the
  // mail template and the encryption are the administration program's own.
  const TClassInfo& serverOptions = TVorlinOptions::StaticClassInfo();
  // Each key in these sections must be a property of either TUserIniServerSettings or
  // TVorlinOptions, apart from the three names skipped below. A key that neither class declares
  // would be written but never read.
  for (const char* section : {"MAIL", "OPTIONS", "PATHS", "STRINGS", "BLACKBOARD"}) {
    for (const std::string& key : KeysOf(dir.File("vorlin.ini"), section)) {
      if (key == "EMAIL_NotifyRegistered_Body" || key == "EMAIL_NotifyRegistered_Subject" || key == "SMTPSecurity")
        continue;
      const bool serverOption = TUserIniServerSettings::StaticClassInfo().FindProp(key) != nullptr;
      EXPECT_TRUE(serverOption || serverOptions.FindProp(key) != nullptr) << section << "/" << key;
    }
  }
  // BANNERS and INTERNAT are not in the loop above. Their key sets are pinned exactly instead, so
  // adding or removing a property in those groups changes these expected lists.
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "BANNERS").CommaText(),
            "BANNER_Contact,BANNER_EshopNadpis,BANNER_Nadpis,BANNER_Title");
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "INTERNAT").CommaText(),
            "date_format,date_separator,decimal_separator,thousand_separator,time_format,time_separator");
  // BLACKBOARD is checked only by count here, because the loop above already checks its names.
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "BLACKBOARD").Count(), 2);
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "PATHS").CommaText(), "path_to_templates");
  EXPECT_EQ(KeysOf(dir.File("vorlin.ini"), "STRINGS").CommaText(), "table_empty");
}

// Saving a store nobody changed must not shift what the server sees. Both the server's reading of
// the file and the store's own fields must equal a default-constructed TVorlinOptions.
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

// The server's application options of the folder, as lines.
TStringList ServerOptionLines(const TempDir& dir) {
  // LoadOptionsFiles gets the path of vorlin.ini even when only vorlin0.ini exists in the folder.
  // The server side then rests on the defaults file alone.
  TVorlinOptions web;
  TWModule::LoadOptionsFiles(web, dir.File("vorlin.ini"));
  TStringList lines;
  Visited_WriteToStrings(web, lines, true);
  return lines;
}

// The store publishes the key (an empty value gives no line).
bool StoreHasKey(TUserSettings& settings, const std::string& key) {
  // Only the published property info is searched, never the values. This means a key the store
  // declares counts even when its value is empty and would write no line.
  for (TPersistent* object : settings.TransferOrder())
    if (object->ClassInfo().FindProp(key)) return true;
  return false;
}

// Every value of the store as the lines writer gives it, by key.
TStringList StoreLines(TUserSettings& settings) {
  // ValueLines gives one list per object. They are flattened into a single list so that
  // Values(key) can look up any key.
  TStringList lines;
  for (const TStringList& object : settings.ValueLines())
    for (const std::string& line : object) lines.Add(line);
  return lines;
}

TEST(UserSettingsStore, ShippedDefaultsReadAsTheServerReadsThem) {
  // Every key of the bundled defaults file, which keeps most of them before
  // any section header, through the server's reader and the store's.
  TempDir dir;
  // VORLIN_SOURCE_DIR is a build-time macro. The file is copied so that the test never reads or
  // writes the shipped original in place.
  const std::string shipped = std::string(VORLIN_SOURCE_DIR) + "/apps/vorlin0.ini";
  std::filesystem::copy_file(shipped, dir.File("vorlin0.ini"));
  const TStringList server = ServerOptionLines(dir);
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  const TStringList store = StoreLines(settings);

  TStringList lines;
  lines.LoadFromFile(shipped);
  int compared = 0;
  // Each raw line of the shipped file is examined. Lines with no name, comment lines starting with
  // ';' and keys the store does not publish are skipped, and every other key must give the same
  // text through both readers.
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string key = lines.Names(i);
    if (key.empty() || key[0] == ';' || !StoreHasKey(settings, key)) continue;
    EXPECT_EQ(store.Values(key), server.Values(key)) << key;
    ++compared;
  }
  // Without this floor the loop could compare nothing, for example if keys before the first
  // section header were lost, and still pass.
  EXPECT_GE(compared, 11);  // the keys of the settings pages that the file names
  EXPECT_EQ(settings.mail.SMTPServer, "localhost");
  EXPECT_EQ(settings.mail.SMTPPort, 8025);
  EXPECT_EQ(settings.mail.SMTPAuthType, 0);
  EXPECT_EQ(settings.paths.path_to_templates, "templates");
  EXPECT_EQ(settings.options.initial_table_rows, 20);
  EXPECT_FALSE(settings.blackboards.BlackBoard_RegisteredUsers.Empty());
}

TEST(UserSettingsStore, DefaultsAreTheServersWithoutAnyFile) {
  // One set of defaults: whatever the program shows for a key that no file
  // names is what the server uses.
  TempDir dir;
  dir.Write("vorlin0.ini", "");  // the server reads the defaults file first
  const TStringList server = ServerOptionLines(dir);
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  const TStringList store = StoreLines(settings);
  // These are the numeric and boolean keys. Their text form must match too, so any default kept
  // separately by the store and by the server would show up here as a difference.
  for (const char* key : {"initial_table_rows", "list_img_width", "list_img_height", "SMTPPort", "SMTPAuthType",
                          "AccountsRefreshInterval", "UploadStreamSizeLimit", "EMAIL_Bcc_Enable"})
    EXPECT_EQ(store.Values(key), server.Values(key)) << key;
}

TEST(UserSettingsStore, UntouchedSettingsWriteNothing) {
  TempDir dir;
  std::filesystem::copy_file(std::string(VORLIN_SOURCE_DIR) + "/apps/vorlin0.ini", dir.File("vorlin0.ini"));
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  // UserSettingsFileName(folder) is the vorlin.ini path that the next line checks. Saving
  // untouched settings over shipped defaults must not create the file.
  settings.SaveToFile(UserSettingsFileName(dir.Path()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("vorlin.ini")));  // no file: nothing to say

  // The comment line, the spaces around '=', the trailing space and the run of blank lines must
  // all come back byte for byte. Saving must leave untouched lines exactly as they were written.
  const std::string kept = "; hand-written\n[MAIL]\nSMTPServer = mail.example.cz \n\n\n[OPTIONS]\nPort=8080\n";
  dir.Write("vorlin.ini", kept);
  TUserSettings again;
  again.LoadFromFolder(dir.Path());
  again.SaveToFile(UserSettingsFileName(dir.Path()));
  EXPECT_EQ(dir.Read("vorlin.ini"), kept);
}

// The two files merge key by key. SMTPServer and Port come from vorlin.ini, while SMTPUserName
// comes from the defaults file because vorlin.ini does not name it.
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

TEST(UserSettingsStore, SaveChangesOnlyTheKeysThatChangedAndKeepsTheRest) {
  TempDir dir;
  // The defaults file keeps SMTPServer and SMTPPort before any section header and has a BANNERS
  // value. These values decide below which of the store's values differ from the defaults and must
  // be written.
  dir.Write("vorlin0.ini", "SMTPServer=localhost\nSMTPPort=8025\n[BANNERS]\nBANNER_Title=Obchod\n");
  // The file uses CRLF line ends and holds a comment, a key before any section, and a section and
  // keys the store does not know (SIMPLEPAGES, Handmade, TOP). All of them must survive the save.
  const std::string file = dir.Write("vorlin.ini",
                                     "; the server's settings\r\n"
                                     "table_empty=<p>nic</p>\r\n"
                                     "[SIMPLEPAGES]\r\nHELP=help.html\r\n\r\n"
                                     "[OPTIONS]\r\nHandmade=1\r\nPort=81\r\n\r\n"
                                     "[BANNERS]\r\nTOP=x\r\n");
  TUserSettings settings;
  settings.LoadFromFolder(dir.Path());
  EXPECT_EQ(settings.strings.table_empty, "<p>nic</p>");  // before any section, as the server reads it
  settings.strings.table_empty = "<p>prázdno</p>";           // in place, where the server reads it
  settings.options.list_img_width = 64;                      // new: into its section
  settings.server.Port = 82;
  settings.mail.SMTPServer = "smtp.example.cz";              // differs from the defaults file: written
  settings.mail.SMTPPort = 8025;                             // what the server has anyway: not written
  settings.banners.BANNER_Title.clear();                     // an empty banner hides the default one
  settings.SaveToFile(file);

  // In the expected text, table_empty changed in place and list_img_width was appended at the end
  // of the existing OPTIONS section, before its blank line. MAIL was missing, so it was appended
  // at the end after a blank line. Everything keeps CRLF. SMTPPort is absent because it equals the
  // defaults file, and BANNER_Title is written empty because the defaults file has a value for it.
  EXPECT_EQ(dir.Read("vorlin.ini"),
            "; the server's settings\r\n"
            "table_empty=<p>prázdno</p>\r\n"
            "[SIMPLEPAGES]\r\nHELP=help.html\r\n\r\n"
            "[OPTIONS]\r\nHandmade=1\r\nPort=82\r\nlist_img_width=64\r\n\r\n"
            "[BANNERS]\r\nTOP=x\r\nBANNER_Title=\r\n"
            "\r\n[MAIL]\r\nSMTPServer=smtp.example.cz\r\n");
  // The server's reader confirms the empty BANNER_Title removes the default banner from
  // global_banners rather than keeping it. Unknown keys are still delivered.
  TVorlinOptions web;
  TWModule::LoadOptionsFiles(web, file);
  EXPECT_EQ(web.global_banners.IndexOfName("BANNER_Title"), -1);
  EXPECT_EQ(web.global_banners.Values("TOP"), "x");
  EXPECT_EQ(web.simple_pages_ids.Values("HELP"), "help.html");

  // Back to what the server would use without the key: the key goes.
  settings.mail.SMTPServer = "localhost";
  // The test treats 40 as the value the server uses when the key is absent. Setting it back must
  // delete the line that the first save added.
  settings.options.list_img_width = 40;
  settings.SaveToFile(file);
  const std::string text = dir.Read("vorlin.ini");
  EXPECT_EQ(text.find("SMTPServer"), std::string::npos) << text;
  EXPECT_EQ(text.find("list_img_width"), std::string::npos) << text;
  EXPECT_NE(text.find("Handmade=1"), std::string::npos) << text;
}

TEST(UserSettingsStore, SaveKeepsTheFilesEncodingAndLineEnds) {
  struct Case {
    const char* encoding;
    std::string before, after;
  };
  // Each case changes only Port from 81 to 82. The bytes of every other line, the byte-order mark
  // and the missing final line end must stay as they were.
  const Case cases[] = {
      {"code page 1250", "[BANNERS]\r\nBANNER_Title=N\xE1" "bytek\r\n[OPTIONS]\r\nPort=81\r\n",
       "[BANNERS]\r\nBANNER_Title=N\xE1" "bytek\r\n[OPTIONS]\r\nPort=82\r\n"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[OPTIONS]\nPort=81\nDOCROOT=w\xC3\xBD\n",
       "\xEF\xBB\xBF[OPTIONS]\nPort=82\nDOCROOT=w\xC3\xBD\n"},
      {"no line end at the end", "[OPTIONS]\nPort=81", "[OPTIONS]\nPort=82"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = dir.Write("vorlin.ini", c.before);
    TUserSettings settings;
    settings.LoadFromFolder(dir.Path());
    EXPECT_EQ(settings.server.Port, 81) << c.encoding;
    settings.server.Port = 82;
    settings.SaveToFile(file);
    EXPECT_EQ(dir.Read("vorlin.ini"), c.after) << c.encoding;
  }
}

TEST(UserSettingsStore, NewFileIsReadableByItsOwnerOnly) {
  TempDir dir;
  TUserSettings settings;
  // The folder is empty, so every value starts from the built-in defaults. Only the password
  // differs, and only that key is written.
  settings.LoadFromFolder(dir.Path());
  settings.mail.SMTPPassword = "tajne";  // the file holds passwords
  settings.SaveToFile(UserSettingsFileName(dir.Path()));
  EXPECT_EQ(ModeOf(dir.File("vorlin.ini")), 0600u);
  // A file created from scratch uses LF line ends and holds just the one section and key that
  // differ.
  EXPECT_EQ(dir.Read("vorlin.ini"), "[MAIL]\nSMTPPassword=tajne\n");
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
    // rfind with position 0 is a prefix test: the message must start with the quoted path followed
    // by ". ".
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + file + "\". ", 0), 0u) << e.what();
  }
  EXPECT_EQ(dir.Read("vorlin.ini"), old);
}

TEST(UserSettingsStore, ReadOnlyFolderIsReportedAndTheFileKept) {
  TempDir dir;
  const std::string old = "[OPTIONS]\nPort=81\n";
  // The folder is read-only but vorlin.ini inside it stays writable. The save can then fail only
  // when it tries to create or replace the file in the folder.
  const std::string folder = testing::ReadOnlySettingsFolder(dir, old);
  TUserSettings settings;
  settings.server.Port = 82;
  {
    // Scoped so that the effective user is restored before the file is read back and before
    // TempDir cleans up.
    testing::ActingUnprivileged unprivileged;
    try {
      settings.SaveToFile(UserSettingsFileName(folder));
      ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
      // Here the quoted path only has to appear somewhere in the message, not at its start.
      EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + folder + "/vorlin.ini\". "), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(dir.Read("settings/vorlin.ini"), old);
}

}  // namespace
}  // namespace vorlin
