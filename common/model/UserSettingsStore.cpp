/*
 * Loads and saves the user's settings objects (national, banners, mail, options, strings,
 * blackboards, server and paths) from a settings file and its companion defaults file. Loading
 * reads the defaults file first and snapshots the values as serverDefaults_. It then reads the
 * settings file over them and snapshots the result as saved_. Saving writes only the keys whose
 * values changed since that snapshot. It removes a key when its value equals the server default,
 * or when it is empty outside the banners. The indexes of TransferOrder line up with kPlaces and
 * with both snapshot arrays.
 */
#include "common/model/UserSettingsStore.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "common/model/IniTextEditor.h"
#include "common/model/ZMQIni.h"

namespace vorlin {

// Each published name is the key that KeysOf returns and that the files hold.
VORLIN_PUBLISH(TUserBannerSettings, tZMQVisited,
               Published<&TUserBannerSettings::BANNER_Contact>("BANNER_Contact"),
               Published<&TUserBannerSettings::BANNER_EshopNadpis>("BANNER_EshopNadpis"),
               Published<&TUserBannerSettings::BANNER_Nadpis>("BANNER_Nadpis"),
               Published<&TUserBannerSettings::BANNER_Title>("BANNER_Title"))

using M = TUserMailSettings;
VORLIN_PUBLISH(TUserMailSettings, tZMQVisited,
               Published<&M::EMAIL_Bcc_Enable>("EMAIL_Bcc_Enable").Default(false),
               Published<&M::EMAIL_Bcc_To>("EMAIL_Bcc_To"),
               Published<&M::EMAIL_NotifyRegistered_Body>("EMAIL_NotifyRegistered_Body"),
               Published<&M::EMAIL_NotifyRegistered_Subject>("EMAIL_NotifyRegistered_Subject"),
               Published<&M::EMAIL_Registrace_From>("EMAIL_Registrace_From"),
               Published<&M::EMAIL_Registrace_To>("EMAIL_Registrace_To"),
               Published<&M::SMTPAuthType>("SMTPAuthType").Default(option_defaults::kSMTPAuthType),
               Published<&M::SMTPPassword>("SMTPPassword"),
               Published<&M::SMTPPort>("SMTPPort").Default(option_defaults::kSMTPPort),
               Published<&M::SMTPServer>("SMTPServer"),
               Published<&M::SMTPUserName>("SMTPUserName"),
               Published<&M::SMTPSecurity>("SMTPSecurity").Default(1))

using O = TUserOptionsSettings;
VORLIN_PUBLISH(TUserOptionsSettings, tZMQVisited,
               Published<&O::AccountsRefreshInterval>("AccountsRefreshInterval").Default(0),
               Published<&O::detail_target>("detail_target"),
               Published<&O::initial_table_rows>("initial_table_rows").Default(option_defaults::kInitialTableRows),
               Published<&O::list_img_height>("list_img_height").Default(option_defaults::kListImageSize),
               Published<&O::list_img_width>("list_img_width").Default(option_defaults::kListImageSize),
               Published<&O::UploadStreamSizeLimit>("UploadStreamSizeLimit").Default(0))

VORLIN_PUBLISH(TUserPathsSettings, tZMQVisited,
               Published<&TUserPathsSettings::path_to_templates>("path_to_templates"))

VORLIN_PUBLISH(TUserStringsSettings, tZMQVisited,
               Published<&TUserStringsSettings::table_empty>("table_empty"))

VORLIN_PUBLISH(TUserBlackBoardSettings, tZMQVisited,
               Published<&TUserBlackBoardSettings::BlackBoard_AllUsers>("BlackBoard_AllUsers"),
               Published<&TUserBlackBoardSettings::BlackBoard_RegisteredUsers>("BlackBoard_RegisteredUsers"))

namespace {

// How the server finds the keys of one object in the options file.
enum class TKeyPlace {
  Anywhere,  // application options: the first name=value line of the file
  Section,   // read by section, an empty value meaning "not set"
  Banners,   // the section BANNERS, where an empty value clears the banner
};

// For Section and Banners objects, Section is also where keys are removed; Anywhere keys are
// removed wherever they stand.
struct TObjectPlace {
  const char* Section;  // where a new key goes
  TKeyPlace Place;
};

// In TransferOrder: national, banners, mail, options, strings, blackboards,
// server, paths.
constexpr std::array<TObjectPlace, 8> kPlaces = {{
    {"INTERNAT", TKeyPlace::Section},
    {"BANNERS", TKeyPlace::Banners},
    {"MAIL", TKeyPlace::Anywhere},
    {"OPTIONS", TKeyPlace::Anywhere},
    {"STRINGS", TKeyPlace::Anywhere},
    {"BLACKBOARD", TKeyPlace::Anywhere},
    {"OPTIONS", TKeyPlace::Section},
    {"PATHS", TKeyPlace::Anywhere},
}};
// Section read by MergeBanners; it matches the banners entry of kPlaces.
constexpr char kBanners[] = "BANNERS";

bool FileExists(const std::string& fileName) {
  // Only an existing regular file counts. A failed stat, or a directory of that name, makes the
  // readers below skip the file.
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The published names of an object, in visiting order.
class TNameCollector : public tPublishedPropertyVisitor {
 public:
  void VisitProperty(TPersistent&, const TPropInfo& prop) override { Names.emplace_back(prop.Name); }
  std::vector<std::string> Names;
};

std::vector<std::string> KeysOf(TPersistent& object) {
  TNameCollector names;
  AcceptVisitor(object, names);
  return names.Names;
}

// The banners as the server merges them: the defaults file's section, each
// key of the options file's section over it (an empty value removes it).
void MergeBanners(TStringList& merged, const std::string& fileName) {
  // A missing file adds nothing and leaves merged as it was.
  if (!FileExists(fileName)) return;
  TZMQIniFile ini(fileName);
  TStringList lines;
  ini.ReadSectionValues(kBanners, lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string key = lines.Names(i);
    // Lines with no name, or with a name starting with ';', are skipped so that they override
    // nothing.
    if (key.empty() || key[0] == ';') continue;
    // SetValue replaces a key already present, so a settings-file value wins over the
    // defaults-file value.
    merged.SetValue(key, lines.ValueFromIndex(i));
  }
}

void ReadBanners(TUserBannerSettings& banners, const TStringList& merged) {
  // Every published key is assigned, including keys absent from merged, so a later call overwrites
  // what an earlier call set.
  for (const std::string& key : KeysOf(banners)) {
    const TPropInfo* prop = banners.ClassInfo().FindProp(key);
    // FindProp gets names that KeysOf read from this same object.
    prop->SetStr(banners, merged.Values(key));
  }
}

void ReadApplicationOptions(TUserSettings& settings, const std::string& fileName) {
  if (!FileExists(fileName)) return;
  TStringList lines;
  // The file is read as plain lines, so section headers play no part in finding these keys.
  lines.LoadFromFile(fileName);
  for (TPersistent* object : {static_cast<TPersistent*>(&settings.mail), static_cast<TPersistent*>(&settings.options),
                              static_cast<TPersistent*>(&settings.strings),
                              static_cast<TPersistent*>(&settings.blackboards),
                              static_cast<TPersistent*>(&settings.paths)})
    Visited_ReadFromStrings(*object, lines, true);
}

void ReadServerSections(TUserSettings& settings, const std::string& fileName) {
  if (!FileExists(fileName)) return;
  TZMQIniFile ini(fileName);
  // These two objects are read only from the settings file, never from the defaults file. Their
  // serverDefaults_ entries are therefore whatever the objects held before this load.
  Visited_ReadFromIni(settings.national, ini, "INTERNAT");
  Visited_ReadFromIni(settings.server, ini, "OPTIONS");
}

// One key into the file: set, or removed where the server would use the same
// value without it (or would not read it at all).
void WriteKey(TIniTextEditor& file, const TObjectPlace& place, const std::string& key, const std::string& value,
              const std::string& serverDefault) {
  // Example: SMTPPort equal to its default is removed, and an empty STRINGS value is removed. An
  // empty banner is written as an empty key to clear the defaults-file banner, unless that default
  // is empty too.
  const bool remove = value == serverDefault || (value.empty() && place.Place != TKeyPlace::Banners);
  switch (place.Place) {
    case TKeyPlace::Anywhere:
      if (remove) file.RemoveAnywhere(key);
      else file.SetAnywhere(place.Section, key, value);
      break;
    case TKeyPlace::Section:
    case TKeyPlace::Banners:
      if (remove) file.RemoveFromSection(place.Section, key);
      else file.SetInSection(place.Section, key, value);
      break;
  }
}

}  // namespace

TUserSettings::TUserSettings() {
  // The constructed values serve as both baselines until a load replaces them, so saving without a
  // load writes every key changed since construction.
  serverDefaults_ = ValueLines();
  saved_ = serverDefaults_;
}

// This order must match kPlaces and the snapshot arrays; changing one means changing all.
std::array<TPersistent*, 8> TUserSettings::TransferOrder() {
  return {&national, &banners, &mail, &options, &strings, &blackboards, &server, &paths};
}

std::array<TStringList, 8> TUserSettings::ValueLines() {
  std::array<TStringList, 8> lines;
  const std::array<TPersistent*, 8> objects = TransferOrder();
  // Each object writes its published values as name=value lines into its own list, index for
  // index.
  for (size_t i = 0; i < objects.size(); ++i) Visited_WriteToStrings(*objects[i], lines[i], true);
  return lines;
}

void TUserSettings::LoadFromFolder(const std::string& folder) {
  const std::string settingsFile = UserSettingsFileName(folder);
  // The defaults file sits next to the settings file.
  LoadFromFiles(UserSettingsDefaultsFileName(settingsFile), settingsFile);
}

void TUserSettings::LoadFromFiles(const std::string& defaultsFileName, const std::string& settingsFileName) {
  TStringList banners;
  // This list builds up across both files, so keys found only in the defaults file survive the
  // merge.
  MergeBanners(banners, defaultsFileName);
  ReadBanners(this->banners, banners);
  ReadApplicationOptions(*this, defaultsFileName);
  // Snapshot taken after the defaults file and before the settings file.
  serverDefaults_ = ValueLines();

  MergeBanners(banners, settingsFileName);
  ReadBanners(this->banners, banners);
  ReadApplicationOptions(*this, settingsFileName);
  ReadServerSections(*this, settingsFileName);
  // The loaded values become the baseline that SaveToFile compares against.
  saved_ = ValueLines();
}

void TUserSettings::SaveToFile(const std::string& fileName) {
  TIniTextEditor file(fileName);
  const std::array<TStringList, 8> now = ValueLines();
  const std::array<TPersistent*, 8> objects = TransferOrder();
  for (size_t i = 0; i < objects.size(); ++i) {
    for (const std::string& key : KeysOf(*objects[i])) {
      const std::string value = now[i].Values(key);
      // A value left alone stays as the file has it, even where the file
      // spells it differently.
      if (value == saved_[i].Values(key)) continue;
      // Only keys changed since the last load or save reach WriteKey.
      WriteKey(file, kPlaces[i], key, value, serverDefaults_[i].Values(key));
    }
  }
  file.Save();
  // The new values become the baseline, so a second save with no changes leaves every key
  // untouched.
  saved_ = now;
}

std::string UserSettingsFileName(const std::string& folder) {
  return (std::filesystem::path(folder) / "vorlin.ini").string();
}

std::string UserSettingsDefaultsFileName(const std::string& settingsFileName) {
  std::filesystem::path path(settingsFileName);
  // Example: /a/vorlin.ini loses its extension and becomes /a/vorlin0.ini.
  path.replace_extension();
  return path.string() + "0.ini";
}

}  // namespace vorlin
