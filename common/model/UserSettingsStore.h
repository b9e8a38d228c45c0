// The web application's settings as the administration program edits them:
// one object per section of "vorlin.ini", each publishing exactly the keys
// the server reads from that section (the server takes every name=value
// line of the file as an application option, reads INTERNAT as the regional
// settings, OPTIONS as its own options and BANNERS as the page banners), and
// the store that owns them.
//
// The store reads the files the way the server does, so it shows what the
// server would use, and it writes back only what the administrator changed:
// a key whose value is what the server would use without it is left out,
// and everything else in the file (sections and keys the store does not
// know, comments, order) stays as it was.
#pragma once

#include <array>
#include <string>

#include "common/model/IP_Usr.h"
#include "common/model/LX_Usr.h"
#include "common/model/OptionDefaults.h"
#include "common/model/ZMVisited.h"
#include "platform/core/StringList.h"

namespace vorlin {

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
  int SMTPAuthType = option_defaults::kSMTPAuthType;
  std::string SMTPPassword;
  int SMTPPort = option_defaults::kSMTPPort;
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
  int initial_table_rows = option_defaults::kInitialTableRows;
  int list_img_height = option_defaults::kListImageSize;  // pixels; 0: as the picture is
  int list_img_width = option_defaults::kListImageSize;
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
  // Every value as the server has it without any file (the regional
  // settings as the process's current ones).
  TUserSettings();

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

  // Loads the defaults file of folder, then its settings file, each as the
  // server reads it: the application options from their name=value lines
  // wherever they stand (the defaults file's first, the settings file's
  // over them), the banners from the sections BANNERS of both, the regional
  // settings and the server's own options from the sections INTERNAT and
  // OPTIONS of the settings file. A missing file reads as empty. What the
  // defaults file alone gives is remembered as what the server would use
  // without the settings file; what both give, as the file's content.
  void LoadFromFolder(const std::string& folder);
  // The same for a settings file and its defaults file named apart.
  void LoadFromFiles(const std::string& defaultsFileName, const std::string& settingsFileName);

  // Writes into the settings file every value that differs from the one
  // loaded (or last saved): as a key of its section, or in place of the line
  // the server reads it from; a value that the server would use without the
  // key (or an empty one, which the server does not read) removes the key
  // instead. Everything else in the file stays as it was; nothing is written
  // when nothing changed. Atomic: a new file is readable by its owner only.
  // Throws std::runtime_error ("Cannot create file \"<path>\". <reason>")
  // when it cannot be written, read-only files included; the file on disk is
  // then as it was.
  void SaveToFile(const std::string& fileName);

  // Every value as "key=value" lines, one list per object in TransferOrder.
  std::array<TStringList, 8> ValueLines();

 private:
  std::array<TStringList, 8> serverDefaults_;  // without the settings file
  std::array<TStringList, 8> saved_;           // as loaded or last saved
};

// "<folder>/vorlin.ini".
std::string UserSettingsFileName(const std::string& folder);
// The defaults file beside a settings file: its name without extension
// followed by "0.ini" ("vorlin0.ini").
std::string UserSettingsDefaultsFileName(const std::string& settingsFileName);

}  // namespace vorlin
