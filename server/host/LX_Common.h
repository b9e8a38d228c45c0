// The server options: the server's working copy of the section "OPTIONS" of
// the options file, built on first use after each start of the listeners and
// released at each stop.
#pragma once

#include <memory>
#include <functional>
#include <mutex>
#include <string>

#include "common/model/ZMVisited.h"
#include "platform/core/StringList.h"

namespace vorlin {

// The request log: one file per day in the log folder, one line per call.
class TServerRequestLogFile {
 public:
  TServerRequestLogFile(std::string folder, std::string prefix, bool enabled);

  bool Enabled() const;
  const std::string& Prefix() const { return prefix_; }
  // The file that a line written now goes to.
  std::string FileNameFor(int year, int month, int day) const;
  // Writes "dd.mm.yyyy hh:nn:ss <text>\r\n"; switches logging off for good
  // (until the options are read again) when the file cannot be written.
  void WriteLine(const std::string& text);

 private:
  std::string folder_;  // absolute, with trailing "/"
  std::string prefix_;
  mutable std::mutex lock_;
  bool enabled_;
};

class TLX_WebServerOptions : public tZMQVisited {
 public:
  TLX_WebServerOptions();
  ~TLX_WebServerOptions() override;

  // The shared object, built on first use from the options file.
  static TLX_WebServerOptions& Instance();
  // Frees the shared object under the write lock; the next Instance() builds a new one.
  static void ReleaseInstance();
  // 0: the current instance or none; 1: the instance, built when missing;
  // 2: forget the instance. Other requests raise "Illegal request %d in AccessInstance".
  static TLX_WebServerOptions* AccessInstance(int request);

  // Builds the fields from the section "OPTIONS" of the options file and the
  // block list in the application folder (the steps of a first Instance()).
  void LoadFromOptionsFile(const std::string& iniPath);

  bool IsClientAllowed(const std::string& address) const;
  bool IsUserAgentBlocked(const std::string& userAgent) const;
  // The candidate test of the static-file handler on a document path.
  bool IsStaticCandidate(const std::string& documentPath) const;
  // The file's extension is one of StaticFileExts and the file exists.
  bool IsServableFile(const std::string& fullPath) const;
  // "IP method path protocol UA" style lines of the static-file handler and
  // the blocked-client line.
  void LogRequest(const std::string& clientIp, const std::string& requestLine, const std::string& userAgent);
  void LogBlockedClient(const std::string& address);

  TStringList BlockedUserAgents;  // upper-cased
  std::string DefaultDoc;
  std::string DocRoot;  // absolute, no trailing "/"
  bool SoapEnabled = true;
  TStringList StaticFileExts;
  bool ForceHttps = false;
  TStringList AllowedIPs;
  TStringList DeniedIPs;
  bool LogRequests = false;
  std::string LogFolder;  // absolute or empty
  int Port = 0;
  TStringList MorePorts;
  std::unique_ptr<TServerRequestLogFile> LogFile;
  std::string SSLPassword;
  std::string SSLCertFile;
  std::string SSLKeyFile;
  std::string SSLRootCertFile;
  int SSLPort = 0;
  int MaxFileExtLength = 0;
};

// The server stopped hook: procedures called, in the order added, after every
// stop of the listeners (what later starts must read again is released here).
void AddServerStoppedHook(std::function<void()> procedure);
void RunServerStoppedHook();

}  // namespace vorlin
