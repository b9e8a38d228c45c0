// The web application's settings as the administration program edits them:
// one object per section of "vorlin.ini", each publishing exactly the keys
// the server reads from that section (the server takes every name=value
// line of the file as an application option, reads INTERNAT as the regional
// settings and OPTIONS as its own options), and the store that owns them.
#pragma once

#include <array>
#include <string>

#include "common/model/IP_Usr.h"
#include "common/model/LX_Usr.h"
#include "common/model/ZMVisited.h"
#include "platform/core/StringList.h"

namespace vorlin {

class TZMQIniFile;

// Section "BANNERS": the page banners (HTML).
class TUserBannerSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserBannerSettings)
  std::string BANNER_Contact;
  std::string BANNER_EshopNadpis;
  std::string BANNER_Nadpis;
  std::string BANNER_Title;
};

// Section "MAIL": the application's outgoing mail. SMTPAuthType: 0 none,
// 1 the default login, 2 SASL; SMTPSecurity: 0 none, 1 automatic, 2 SSL,
// 3 TLS. SMTPPassword is never shown or logged.
class TUserMailSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserMailSettings)
  bool EMAIL_Bcc_Enable = false;
  std::string EMAIL_Bcc_To;
  TStringList EMAIL_NotifyRegistered_Body;
  std::string EMAIL_NotifyRegistered_Subject;
  std::string EMAIL_Registrace_From;
  std::string EMAIL_Registrace_To;
  int SMTPAuthType = 1;
  std::string SMTPPassword;
  int SMTPPort = 25;
  int SMTPSecurity = 1;
  std::string SMTPServer;
  std::string SMTPUserName;
};

// Section "OPTIONS", the application's half (the server's half is
// TUserIniServerSettings, in the same section).
class TUserOptionsSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserOptionsSettings)
  int AccountsRefreshInterval = 0;  // seconds; 0: never
  std::string detail_target;        // target frame of the detail links
  // The server's own defaults, so that saving untouched settings keeps its behaviour.
  int initial_table_rows = 25;
  int list_img_height = 40;         // pixels; 0: as the picture is
  int list_img_width = 40;
  int UploadStreamSizeLimit = 0;    // kB
};

// Section "PATHS".
class TUserPathsSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserPathsSettings)
  std::string path_to_templates;
};

// Section "STRINGS".
class TUserStringsSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserStringsSettings)
  std::string table_empty;  // HTML shown instead of an empty list
};

// Section "BLACKBOARD": the notice boards (HTML lines).
class TUserBlackBoardSettings : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TUserBlackBoardSettings)
  TStringList BlackBoard_AllUsers;         // on the login page
  TStringList BlackBoard_RegisteredUsers;  // for every signed-in user
};

// The whole settings file. Copyable, so that an edit can be prepared on a
// copy and taken over only when it is complete.
class TUserSettings : public TPersistent {
 public:
  // The regional settings start as the process's current ones.
  TUserSettings() = default;

  TUserBannerSettings banners;
  TInternatSettings national;
  TUserMailSettings mail;
  TUserOptionsSettings options;
  TUserPathsSettings paths;
  TUserStringsSettings strings;
  TUserBlackBoardSettings blackboards;
  TUserIniServerSettings server;

  // The eight objects in the order their values move between the store and
  // the settings pages: national, banners, mail, options, strings,
  // blackboards, server, paths.
  std::array<TPersistent*, 8> TransferOrder();

  // Reads every section; missing keys keep their current values.
  void LoadFromIni(TZMQIniFile& ini);
  // Erases every section of the file first (keys the store does not know
  // are gone), then writes all eight objects.
  void SaveToIni(TZMQIniFile& ini);

  // Loads the defaults file of folder, then its settings file; values of
  // the settings file win. A missing file reads as empty.
  void LoadFromFolder(const std::string& folder);
  // Replaces the file with the store's content, atomically (a new file is
  // readable by its owner only). Throws std::runtime_error ("Cannot create
  // file \"<path>\". <reason>") when it cannot be written, read-only files
  // included; the file on disk is then as it was.
  void SaveToFile(const std::string& fileName);
};

// "<folder>/vorlin.ini".
std::string UserSettingsFileName(const std::string& folder);
// The defaults file beside a settings file: its name without extension
// followed by "0.ini" ("vorlin0.ini").
std::string UserSettingsDefaultsFileName(const std::string& settingsFileName);

}  // namespace vorlin
