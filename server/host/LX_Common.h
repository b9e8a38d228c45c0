// The server options: the server's working copy of the section "OPTIONS" of
// the options file, built on first use after each start of the listeners and
// released at each stop; the request log; the server stopped hook.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/model/ZMVisited.h"
#include "platform/core/PathUtil.h"
#include "platform/core/StringList.h"

namespace vorlin {

// The request log: one file per day, "<folder><prefix><yymmdd>.log", one line
// "dd.mm.yyyy hh:nn:ss <text>" + CR LF per call.
//
// A line that cannot be written (a full disk, a folder made read-only) is
// counted as lost, and the log does not try again before kRetryInterval has
// passed (or RetryNow is called); the lines in between are counted too. The
// operator's log gets one line when writing fails and one, with the number
// of lines lost, when it works again. A line cut short by the failure is
// taken back out of the file.
//
// Thread safety: any thread may write. The file is opened, the line appended
// and the file closed under the object's lock, so the request threads write
// one line at a time and lines never interleave.
class TServerRequestLogFile {
 public:
  using TClock = std::chrono::steady_clock;
  using TNow = TClock::time_point (*)();
  static constexpr std::chrono::seconds kRetryInterval{10};

  // folder: absolute; prefix: the start of every file name; now: the clock
  // of the retry interval (tests pass their own).
  TServerRequestLogFile(std::string folder, std::string prefix, bool enabled, TNow now = &TClock::now);

  bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
  const std::string& Prefix() const { return prefix_; }
  // The file that lines written on that day go to.
  std::string FileNameFor(int year, int month, int day) const;

  // Writes one line whose text is the parts joined; nothing when disabled.
  void WriteLine(std::initializer_list<std::string_view> parts);
  void WriteLine(std::string_view text) { WriteLine({text}); }

  // The next line is tried at once, whenever the last failure was.
  void RetryNow();
  // Lines lost since writing last failed (0 while writing works).
  int64_t LostLines();

 private:
  // Appends line to the file; false with the reason when it cannot.
  static bool Append(const std::string& fileName, const std::string& line, std::string& reason);
  // The key of the operator's log line about this log's failure.
  std::string LogKey() const;

  std::string folder_;  // with trailing "/"
  std::string prefix_;
  char timeSeparator_;  // from the format settings at creation
  std::atomic<bool> enabled_;
  TNow now_;
  std::mutex lock_;     // one writer at a time, so lines never interleave; guards the rest
  bool failing_ = false;
  TClock::time_point retryAt_{};
  int64_t lost_ = 0;
};

class TLX_WebServerOptions : public tZMQVisited {
 public:
  // Holds the defaults (see LoadFromOptionsFile).
  TLX_WebServerOptions();
  // Forgets the shared instance when this is it.
  ~TLX_WebServerOptions() override;

  // The shared object, built on first use from the options file
  // ("vorlin.ini" in the application folder). Building errors (a key that
  // cannot be converted, an unreadable list file) leave as exceptions and no
  // object is kept. After the first build a call takes only the read lock,
  // so requests do not wait for each other; building takes the write lock.
  static TLX_WebServerOptions& Instance();
  // Frees the shared object (under the write lock); the next Instance()
  // builds a new one. Only when no request uses the object any more.
  static void ReleaseInstance();
  // 0: the current instance or none; 1: the instance, built when missing;
  // 2: forget the instance. Other requests raise "Illegal request %d in
  // AccessInstance".
  static TLX_WebServerOptions* AccessInstance(int request);
  static std::string OptionsFileName();

  // Builds every field from the section "OPTIONS" of an INI file and from
  // "blockua.txt" in the application folder. Defaults, for missing keys:
  // port 0, no HTTPS, SOAP on, every client allowed, no static files, the
  // application folder as document root, no log.
  void LoadFromOptionsFile(const std::string& iniPath);

  // Some entry of AllowedIPs matches and none of DeniedIPs (entries trimmed,
  // empty ones skipped; wildcard masks, letters regardless of case).
  bool IsClientAllowed(std::string_view address) const;
  // The trimmed user agent is not empty and contains a block list entry, in
  // any letter case.
  bool IsUserAgentBlocked(std::string_view userAgent) const;
  // A document path the static-file handler takes on: static files are
  // configured, the part after the last "." is no longer than the longest
  // extension, and it holds no control character, none of "%*:?" and no two
  // path separators ("/" or "\") in a row.
  bool IsStaticCandidate(std::string_view documentPath) const;
  // DocRoot followed by the document path ("\" read as "/"), with "." and
  // ".." steps resolved; empty when that path, or the file it reaches through
  // symbolic links, lies outside DocRoot (see ResolveInsideFolder), and when
  // a step of it begins with a dot (hidden files and folders), except a
  // first step ".well-known".
  std::string StaticFullPath(std::string_view documentPath) const;
  // A full path from StaticFullPath (empty: outside) whose extension (without
  // the dot, any letter case) is one of StaticFileExts and which names an
  // existing file. Anything else is answered "Access denied".
  bool IsServableFile(const std::string& fullPath) const;
  // The extension part of IsServableFile alone, for a caller that checks the
  // file itself once it has opened it.
  bool HasStaticFileExtension(std::string_view fullPath) const;

  // "<ip> <request line> <user agent>", when logging is on.
  void LogRequest(std::string_view clientIp, std::string_view requestLine, std::string_view userAgent);
  // "<address> - IP adresa zablokována podle nastavení", when logging is on.
  void LogBlockedClient(std::string_view address);

  TStringList BlockedUserAgents;  // upper-cased
  std::string DefaultDoc;
  std::string DocRoot;  // absolute, normalised, no trailing "/"
  bool SoapEnabled = true;
  TStringList StaticFileExts;
  bool ForceHttps = false;
  TStringList AllowedIPs;
  TStringList DeniedIPs;
  bool LogRequests = false;
  std::string LogFolder;  // absolute or empty (the application folder)
  int Port = 0;
  TStringList MorePorts;  // each an integer
  std::unique_ptr<TServerRequestLogFile> LogFile;
  std::string SSLPassword;  // never shown or logged
  std::string SSLCertFile;  // absolute or empty
  std::string SSLKeyFile;
  std::string SSLRootCertFile;
  int SSLPort = 0;
  int MaxFileExtLength = 0;
  // Connection limits of the listeners (see TUserIniServerSettings).
  int HeaderTimeout = 20;  // seconds
  bool KeepAlive = true;
  int KeepAliveTimeout = 15;  // seconds
  int MaxConnPerIP = 256;     // 0: no limit
  int MinBodyRate = 500;      // bytes per second
  int SendTimeout = 300;      // seconds
  // The lines of the web request handler (see TUserIniServerSettings).
  int MaxDatabaseRequests = 24;
  int RequestQueueLength = 32;  // 0: no request waits
  int RequestQueueWait = 30;    // seconds

 private:
  void SetDefaults();

  // DocRoot, looked up once per build of the options instead of once per request.
  TConfinedFolder docRootFolder_;
};

// The server stopped hook: procedures called, in the order added, after every
// stop of the listeners (what the next start must read again is released
// there). Add them during start-up.
void AddServerStoppedHook(std::function<void()> procedure);
void RunServerStoppedHook();

// The server starting hook: procedures called, in the order added, at every
// start of the listeners once the server options are read and before any
// listener opens. They build what the server serves from its files (the
// application's options and model), so that a file or value that cannot be
// read stops the start with its message instead of failing every request.
void AddServerStartingHook(std::function<void()> procedure);
void RunServerStartingHook();

// The reload hook: procedures called, in the order added, when the operator
// asks the running server to read its files again (SIGHUP of the service).
// They build anew beside what is in use and switch only to a complete
// result; requests in work are not touched.
void AddServerReloadHook(std::function<void()> procedure);
void RunServerReloadHook();

}  // namespace vorlin
