#include "common/model/UserSettingsStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/model/ZMQIni.h"

namespace vorlin {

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
               Published<&M::SMTPAuthType>("SMTPAuthType").Default(1),
               Published<&M::SMTPPassword>("SMTPPassword"),
               Published<&M::SMTPPort>("SMTPPort").Default(25),
               Published<&M::SMTPServer>("SMTPServer"),
               Published<&M::SMTPUserName>("SMTPUserName"),
               Published<&M::SMTPSecurity>("SMTPSecurity").Default(1))

using O = TUserOptionsSettings;
VORLIN_PUBLISH(TUserOptionsSettings, tZMQVisited,
               Published<&O::AccountsRefreshInterval>("AccountsRefreshInterval").Default(0),
               Published<&O::detail_target>("detail_target"),
               Published<&O::initial_table_rows>("initial_table_rows").Default(25),
               Published<&O::list_img_height>("list_img_height").Default(40),
               Published<&O::list_img_width>("list_img_width").Default(40),
               Published<&O::UploadStreamSizeLimit>("UploadStreamSizeLimit").Default(0))

VORLIN_PUBLISH(TUserPathsSettings, tZMQVisited,
               Published<&TUserPathsSettings::path_to_templates>("path_to_templates"))

VORLIN_PUBLISH(TUserStringsSettings, tZMQVisited,
               Published<&TUserStringsSettings::table_empty>("table_empty"))

VORLIN_PUBLISH(TUserBlackBoardSettings, tZMQVisited,
               Published<&TUserBlackBoardSettings::BlackBoard_AllUsers>("BlackBoard_AllUsers"),
               Published<&TUserBlackBoardSettings::BlackBoard_RegisteredUsers>("BlackBoard_RegisteredUsers"))

namespace {

constexpr char kBanners[] = "BANNERS";
constexpr char kInternat[] = "INTERNAT";
constexpr char kMail[] = "MAIL";
constexpr char kOptions[] = "OPTIONS";  // the application's and the server's keys
constexpr char kPaths[] = "PATHS";
constexpr char kStrings[] = "STRINGS";
constexpr char kBlackBoard[] = "BLACKBOARD";

void LoadFile(TUserSettings& settings, const std::string& fileName) {
  TZMQIniFile ini(fileName);
  settings.LoadFromIni(ini);
}

// The INI layer quietly keeps a read-only file as it is; a save the user
// asked for must say so instead.
void RefuseReadOnlyFile(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return;
  if ((st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0)
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + std::strerror(EACCES));
}

}  // namespace

std::array<TPersistent*, 8> TUserSettings::TransferOrder() {
  return {&national, &banners, &mail, &options, &strings, &blackboards, &server, &paths};
}

void TUserSettings::LoadFromIni(TZMQIniFile& ini) {
  Visited_ReadFromIni(national, ini, kInternat);
  Visited_ReadFromIni(banners, ini, kBanners);
  Visited_ReadFromIni(mail, ini, kMail);
  Visited_ReadFromIni(options, ini, kOptions);
  Visited_ReadFromIni(server, ini, kOptions);
  Visited_ReadFromIni(strings, ini, kStrings);
  Visited_ReadFromIni(blackboards, ini, kBlackBoard);
  Visited_ReadFromIni(paths, ini, kPaths);
}

void TUserSettings::SaveToIni(TZMQIniFile& ini) {
  TStringList sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) ini.EraseSection(section);
  Visited_WriteToIni(national, ini, kInternat);
  Visited_WriteToIni(banners, ini, kBanners);
  Visited_WriteToIni(mail, ini, kMail);
  Visited_WriteToIni(options, ini, kOptions);
  Visited_WriteToIni(server, ini, kOptions);
  Visited_WriteToIni(strings, ini, kStrings);
  Visited_WriteToIni(blackboards, ini, kBlackBoard);
  Visited_WriteToIni(paths, ini, kPaths);
}

void TUserSettings::LoadFromFolder(const std::string& folder) {
  const std::string settingsFile = UserSettingsFileName(folder);
  LoadFile(*this, UserSettingsDefaultsFileName(settingsFile));
  LoadFile(*this, settingsFile);
}

void TUserSettings::SaveToFile(const std::string& fileName) {
  RefuseReadOnlyFile(fileName);
  TZMQIniFile ini(fileName);
  SaveToIni(ini);
  ini.UpdateFile();
}

std::string UserSettingsFileName(const std::string& folder) {
  return (std::filesystem::path(folder) / "vorlin.ini").string();
}

std::string UserSettingsDefaultsFileName(const std::string& settingsFileName) {
  std::filesystem::path path(settingsFileName);
  path.replace_extension();
  return path.string() + "0.ini";
}

}  // namespace vorlin
