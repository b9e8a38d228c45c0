/*
 * Holds the server's options, read from the "OPTIONS" section of the INI file; a daily request
 * log; and three lists of hooks. Instance builds one shared TLX_WebServerOptions on first use
 * through AccessInstance, under a shared_mutex, and ReleaseInstance frees it. LoadFromOptionsFile
 * starts from SetDefaults, reads and checks the stored settings, normalises the paths, builds the
 * confined document root and creates the TServerRequestLogFile. The per-request checks (client
 * masks, user agents, static paths) only read the built fields and take no lock. The log file
 * opens, appends and closes the day's file under its own mutex, and pauses after a failure.
 */
#include "server/host/LX_Common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

#include "common/model/LX_Usr.h"
#include "common/model/ZMQIni.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/PathUtil.h"
#include "platform/core/ServerLog.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace fs = std::filesystem;

namespace {

// Upper-cases ASCII only: 'a'..'z' move down by 32, and every other byte, including non-ASCII, is
// left as it is.
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// A step of the path, once "." and ".." steps are resolved, names a hidden
// file or folder (".git", ".htpasswd", ".env"): those are the site's own,
// not its visitors'. The one exception is a first step ".well-known", the
// folder whose files the web's own protocols fetch.
bool HasHiddenStep(std::string_view documentPath) {
  std::string path(documentPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  // The leading "/" makes ".." stop at the root, so "a/../../.env" normalises to "/.env", and its
  // step ".env" is caught below.
  const fs::path normal = fs::path("/" + path).lexically_normal();
  bool first = true;
  for (const fs::path& step : normal.relative_path()) {
    const std::string name = step.string();
    // The empty check skips the empty last step that a trailing "/" leaves after normalising.
    if (!name.empty() && name[0] == '.' && name != "." && name != ".." && !(first && name == ".well-known"))
      return true;
    first = false;
  }
  return false;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts; any stat failure gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Masks written in place: blanks, digits, ".", ",", "*" and "?" only (an empty
// value too). Anything else names a file of masks.
bool IsMaskListText(std::string_view value) {
  // The empty value passes as well, so SetCommaText gets it; "10.0.*" is taken as masks, while
  // "allow.txt" holds letters and is read as a file name.
  return value.find_first_not_of(" \t0123456789.,*?") == std::string_view::npos;
}

// A list of masks from an option value; a missing file leaves the list as it is.
void ReadMaskList(const std::string& value, TStringList& masks) {
  if (IsMaskListText(value)) {
    masks.SetCommaText(value);
    return;
  }
  std::string path = MakeAbsolutePath(value);
  // A missing or non-regular file leaves what SetDefaults put there, so AllowedIPs keeps its "*".
  if (IsRegularFile(path)) masks.LoadFromFile(path);
}

std::string NormalisedFolder(const std::string& path) {
  std::string p = fs::path(MakeAbsolutePath(path)).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The shared instance. Reading it takes the lock shared, building and
// releasing take it exclusively; the destructor forgets it under the shared
// lock, which is why the pointer is atomic.
std::shared_mutex& InstanceLock() {
  // Never destroyed, so a destructor that runs late at exit can still lock it.
  static auto* lock = new std::shared_mutex;
  return *lock;
}
std::atomic<TLX_WebServerOptions*> g_instance{nullptr};

}  // namespace

// ---- TServerRequestLogFile ----

TServerRequestLogFile::TServerRequestLogFile(std::string folder, std::string prefix, bool enabled, TNow now)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      timeSeparator_(FormatSettings().TimeSeparator),
      enabled_(enabled),
      now_(now) {
  // With the trailing "/" in place, FileNameFor only has to concatenate; an empty folder becomes
  // "/".
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

std::string TServerRequestLogFile::FileNameFor(int year, int month, int day) const {
  char date[16];
  // Only the year's last two digits are kept: month 3 and day 7 end the name in "0307.log". The 10
  // reserved below are these "yymmdd.log" characters.
  std::snprintf(date, sizeof date, "%.2d%.2d%.2d.log", year % 100, month, day);
  std::string name;
  name.reserve(folder_.size() + prefix_.size() + 10);
  name.append(folder_).append(prefix_).append(date);
  return name;
}

void TServerRequestLogFile::WriteLine(std::initializer_list<std::string_view> parts) {
  if (!Enabled()) return;
  std::time_t now = std::time(nullptr);
  std::tm t {};
  // The stamp and the file name come from the same tm, so a line written just after midnight goes
  // to the new day's file with the new date.
  localtime_r(&now, &t);
  char stamp[32];
  int stampLen = std::snprintf(stamp, sizeof stamp, "%.2d.%.2d.%.4d %.2d%c%.2d%c%.2d ", t.tm_mday, t.tm_mon + 1,
                               t.tm_year + 1900, t.tm_hour, timeSeparator_, t.tm_min, timeSeparator_, t.tm_sec);
  // The 2 is the CR LF added after the parts.
  size_t size = static_cast<size_t>(stampLen) + 2;
  for (std::string_view p : parts) size += p.size();
  std::string line;
  line.reserve(size);
  line.append(stamp, static_cast<size_t>(stampLen));
  for (std::string_view p : parts) line.append(p);
  line.append("\r\n");

  // The name is built before the lock; the lock covers only the write and the failure state.
  std::string name = FileNameFor(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::lock_guard guard(lock_);
  const TClock::time_point clock = now_();
  // While failing, the lines before retryAt_ are not tried at all, only counted.
  if (failing_ && clock < retryAt_) {
    ++lost_;
    return;
  }
  std::string reason;
  if (!Append(name, line, reason)) {
    ++lost_;
    failing_ = true;
    // Each failed attempt pushes the next one 10 s further: a failure at t=0 drops lines until
    // t=10, and if the try at t=10 fails too, the next try is at t=20.
    retryAt_ = clock + kRetryInterval;
    ServerLogOnce(LogKey(), TLogLevel::Warning,
                  "The request log " + name + " cannot be written (" + reason + "); its lines are counted as lost and "
                  "writing is tried again every " + std::to_string(kRetryInterval.count()) + " s");
    return;
  }
  // The first success after failing clears the keyed warning and reports lost_, which counts both
  // the lines that failed and the lines that were skipped.
  if (failing_) {
    ServerLogClear(LogKey());
    ServerLog(TLogLevel::Notice, "The request log " + name + " is written again; " + std::to_string(lost_) +
                                     " lines could not be written");
    failing_ = false;
    lost_ = 0;
  }
}

bool TServerRequestLogFile::Append(const std::string& fileName, const std::string& line, std::string& reason) {
  // Opening for every line picks up the new day's file, or a deleted one, by itself; O_APPEND puts
  // every write at the current end.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ssize_t written = ::write(fd, line.data(), line.size());
  // A short write leaves errno unset, so it is reported as ENOSPC.
  int error = written < 0 ? errno : ENOSPC;
  if (written > 0 && written < static_cast<ssize_t>(line.size())) {
    // A line cut short would run into the next one written.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    // With O_APPEND the offset after the write is the new end: 30 of 80 bytes written at offset
    // 1000 leave it at 1030, and the file is cut back to 1000.
    if (end >= written && ::ftruncate(fd, end - written) != 0) {
      // Nothing more can be done about it; the failure is reported anyway.
    }
  }
  // A close error matters only when the write looked complete; it then turns into a failure with
  // close's errno.
  if (::close(fd) != 0 && written == static_cast<ssize_t>(line.size())) {
    error = errno;
    written = -1;
  }
  if (written == static_cast<ssize_t>(line.size())) return true;
  reason = std::strerror(error);
  return false;
}

// WriteLine passes this same key to ServerLogOnce on failure and to ServerLogClear on recovery.
std::string TServerRequestLogFile::LogKey() const { return "request log " + folder_; }

void TServerRequestLogFile::RetryNow() {
  std::lock_guard guard(lock_);
  // The zero time point is earlier than any clock value, so the next WriteLine tries to write.
  retryAt_ = {};
}

int64_t TServerRequestLogFile::LostLines() {
  std::lock_guard guard(lock_);
  return lost_;
}

// ---- TLX_WebServerOptions ----

TLX_WebServerOptions::TLX_WebServerOptions() { SetDefaults(); }

TLX_WebServerOptions::~TLX_WebServerOptions() {
  // The check comes before any locking: when LoadFromOptionsFile throws in AccessInstance(1), the
  // half-built object dies under the exclusive lock while g_instance is still null, so it never
  // takes the shared lock here.
  if (g_instance.load() == this) AccessInstance(2);
}

void TLX_WebServerOptions::SetDefaults() {
  BlockedUserAgents.Clear();
  DefaultDoc.clear();
  // Also the default for DOCROOT when LoadFromOptionsFile reads the file.
  DocRoot = ProgramFolder();
  SoapEnabled = true;
  StaticFileExts.Clear();
  ForceHttps = false;
  AllowedIPs.Clear();
  AllowedIPs.Add("*");
  DeniedIPs.Clear();
  LogRequests = false;
  LogFolder.clear();
  Port = 0;
  MorePorts.Clear();
  LogFile.reset();
  SSLPassword.clear();
  SSLCertFile.clear();
  SSLKeyFile.clear();
  SSLRootCertFile.clear();
  SSLPort = 0;
  MaxFileExtLength = 0;
  // The listener defaults come from a fresh TUserIniServerSettings, so they follow that type and
  // not the values this class's fields start with.
  TUserIniServerSettings defaults;
  HeaderTimeout = defaults.HeaderTimeout;
  KeepAlive = defaults.KeepAlive;
  KeepAliveTimeout = defaults.KeepAliveTimeout;
  MaxConnPerIP = defaults.MaxConnPerIP;
  MinBodyRate = defaults.MinBodyRate;
  SendTimeout = defaults.SendTimeout;
  MaxDatabaseRequests = defaults.MaxDatabaseRequests;
  RequestQueueLength = defaults.RequestQueueLength;
  RequestQueueWait = defaults.RequestQueueWait;
}

std::string TLX_WebServerOptions::OptionsFileName() { return PathInProgramFolder("vorlin.ini"); }

TLX_WebServerOptions& TLX_WebServerOptions::Instance() { return *AccessInstance(1); }

TLX_WebServerOptions* TLX_WebServerOptions::AccessInstance(int request) {
  switch (request) {
    case 0: {
      std::shared_lock lock(InstanceLock());
      return g_instance.load();
    }
    case 1: {
      {
        std::shared_lock lock(InstanceLock());
        // After the first build, callers take only the shared lock.
        if (auto* current = g_instance.load(std::memory_order_acquire)) return current;
      }
      std::unique_lock lock(InstanceLock());
      // Checked again, because another thread may have built the instance between the two locks.
      if (auto* current = g_instance.load()) return current;
      auto built = std::make_unique<TLX_WebServerOptions>();
      // If this throws, built is freed and g_instance stays null, so the next Instance tries
      // again.
      built->LoadFromOptionsFile(OptionsFileName());
      g_instance.store(built.get(), std::memory_order_release);
      return built.release();
    }
    case 2: {
      std::shared_lock lock(InstanceLock());
      // A shared lock is enough because the store is atomic; it still waits for a builder or a
      // ReleaseInstance that holds the lock exclusively.
      g_instance.store(nullptr);
      return nullptr;
    }
    default: {
      char message[64];
      std::snprintf(message, sizeof message, "Illegal request %d in AccessInstance", request);
      throw std::runtime_error(message);
    }
  }
}

void TLX_WebServerOptions::ReleaseInstance() {
  std::unique_ptr<TLX_WebServerOptions> old;
  {
    std::unique_lock lock(InstanceLock());
    // References that Instance handed out earlier point to freed memory once old goes out of
    // scope.
    old.reset(g_instance.exchange(nullptr));
  }
  // Freed outside the lock: the destructor asks whether it is the current instance.
}

void TLX_WebServerOptions::LoadFromOptionsFile(const std::string& iniPath) {
  // A reload starts from the defaults, not from the values left by the previous load.
  SetDefaults();
  TUserIniServerSettings stored;
  stored.DOCROOT = DocRoot;
  {
    TZMQIniFile ini(iniPath);
    try {
      Visited_ReadFromIni(stored, ini, "OPTIONS");
    } catch (const EPropertyValueError& e) {
      // The error is raised again with the file and the key, and no fields past the defaults are
      // set.
      throw std::runtime_error(iniPath + ": " + e.Key() + ": " + e.what());
    }
  }
  // A port the system cannot have would be cut to another one, and the
  // status would name a port nobody listens on.
  const auto checkPort = [&iniPath](const char* key, int64_t port) {
    if (port < 0 || port > 65535)
      throw std::runtime_error(iniPath + ": " + key + ": " + std::to_string(port) +
                               " is no port number (0 to 65535)");
  };
  checkPort("Port", stored.Port);
  checkPort("SSLPort", stored.SSLPort);
  Port = stored.Port;
  ReadMaskList(stored.IPALLOW, AllowedIPs);
  ReadMaskList(stored.IPDENY, DeniedIPs);

  StaticFileExts.SetCommaText(stored.FILES);
  DocRoot = stored.DOCROOT;
  SoapEnabled = stored.SOAP;
  SSLPort = stored.SSLPort;
  SSLPassword = stored.SSLPSWD;
  SSLKeyFile = stored.SSLKEY;
  SSLRootCertFile = stored.SSLROOTCERT;
  SSLCertFile = stored.SSLCERT;
  DefaultDoc = stored.DEFAULTDOC;
  LogRequests = stored.LogRequests;
  LogFolder = stored.LogRequestsFolder;
  MorePorts.SetCommaText(stored.MorePorts);
  // The loop runs backwards so that Delete does not shift entries still to be visited; "8080,abc"
  // drops "abc", but "70000" throws.
  for (int i = MorePorts.Count() - 1; i >= 0; --i) {
    const std::optional<int64_t> port = ParseInt64(MorePorts[i]);
    if (!port)
      MorePorts.Delete(i);
    else
      checkPort("MorePorts", *port);
  }
  MaxFileExtLength = 0;
  // "html,js" gives 4; IsStaticCandidate uses it as a quick length limit.
  for (const std::string& ext : StaticFileExts) MaxFileExtLength = std::max(MaxFileExtLength, static_cast<int>(ext.size()));
  ForceHttps = stored.force_https;
  // Zero or negative keeps the default; MaxConnPerIP and RequestQueueLength are only clamped at 0,
  // because 0 means no limit and no waiting.
  auto positiveOr = [](int value, int fallback) { return value > 0 ? value : fallback; };
  HeaderTimeout = positiveOr(stored.HeaderTimeout, HeaderTimeout);
  KeepAlive = stored.KeepAlive;
  KeepAliveTimeout = positiveOr(stored.KeepAliveTimeout, KeepAliveTimeout);
  MaxConnPerIP = std::max(stored.MaxConnPerIP, 0);
  MinBodyRate = positiveOr(stored.MinBodyRate, MinBodyRate);
  SendTimeout = positiveOr(stored.SendTimeout, SendTimeout);
  MaxDatabaseRequests = positiveOr(stored.MaxDatabaseRequests, MaxDatabaseRequests);
  RequestQueueLength = std::max(stored.RequestQueueLength, 0);
  RequestQueueWait = positiveOr(stored.RequestQueueWait, RequestQueueWait);

  SSLKeyFile = MakeAbsolutePath(SSLKeyFile);
  SSLRootCertFile = MakeAbsolutePath(SSLRootCertFile);
  SSLCertFile = MakeAbsolutePath(SSLCertFile);
  if (!DocRoot.empty()) DocRoot = NormalisedFolder(DocRoot);
  // Built once per load, so requests do not look DocRoot up again.
  docRootFolder_ = TConfinedFolder(DocRoot);
  if (!LogFolder.empty()) LogFolder = NormalisedFolder(LogFolder);

  // Always created, even when logging is off, so a later check needs only Enabled(); the prefix is
  // the first two characters of the program name.
  LogFile = std::make_unique<TServerRequestLogFile>(LogFolder.empty() ? ProgramFolder() : LogFolder,
                                                    ProgramName().substr(0, 2), LogRequests);

  std::string blockList = PathInProgramFolder("blockua.txt");
  if (IsRegularFile(blockList)) {
    BlockedUserAgents.LoadFromFile(blockList);
    for (int i = BlockedUserAgents.Count() - 1; i >= 0; --i) {
      std::string line = Trim(BlockedUserAgents[i]);
      if (line.empty() || line.starts_with("//"))
        BlockedUserAgents.Delete(i);
      else
        BlockedUserAgents[i] = UpperCase(line);
    }
  }
}

bool TLX_WebServerOptions::IsClientAllowed(std::string_view address) const {
  auto matchesAny = [address](const TStringList& masks) {
    for (const std::string& entry : masks) {
      std::string_view mask = TrimView(entry);
      if (!mask.empty() && MatchesMask(address, mask)) return true;
    }
    return false;
  };
  return matchesAny(AllowedIPs) && !matchesAny(DeniedIPs);
}

bool TLX_WebServerOptions::IsUserAgentBlocked(std::string_view userAgent) const {
  std::string_view agent = TrimView(userAgent);
  if (agent.empty()) return false;
  for (const std::string& entry : BlockedUserAgents) {
    if (entry.empty()) continue;
    auto it = std::search(agent.begin(), agent.end(), entry.begin(), entry.end(),
                          [](char a, char e) { return Up(a) == e; });
    if (it != agent.end()) return true;
  }
  return false;
}

bool TLX_WebServerOptions::IsStaticCandidate(std::string_view path) const {
  if (StaticFileExts.Empty()) return false;
  size_t dot = path.rfind('.');
  // The last "." may sit in a folder name: "/a.b/c" measures "b/c". This is only a quick filter;
  // HasStaticFileExtension checks the real extension later.
  if (dot == std::string_view::npos || path.size() - dot - 1 > static_cast<size_t>(MaxFileExtLength)) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (static_cast<unsigned char>(c) < 32 || c == '%' || c == '*' || c == ':' || c == '?') return false;
    if (i > 0 && IsPathSeparator(c) && IsPathSeparator(path[i - 1])) return false;
  }
  return true;
}

std::string TLX_WebServerOptions::StaticFullPath(std::string_view documentPath) const {
  // Hidden steps are refused before Resolve touches the file system.
  if (HasHiddenStep(documentPath)) return {};
  return docRootFolder_.Resolve(documentPath).value_or(std::string());
}

bool TLX_WebServerOptions::HasStaticFileExtension(std::string_view fullPath) const {
  std::string_view name = fullPath;
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.rfind('.');
  // Only the last name counts: "x.d/file" has no extension, and "a.tar.gz" gives "gz".
  return dot != std::string_view::npos && StaticFileExts.IndexOf(name.substr(dot + 1)) >= 0;
}

bool TLX_WebServerOptions::IsServableFile(const std::string& fullPath) const {
  // The extension check runs first because it needs no stat.
  return HasStaticFileExtension(fullPath) && IsRegularFile(fullPath);
}

void TLX_WebServerOptions::LogRequest(std::string_view clientIp, std::string_view requestLine,
                                      std::string_view userAgent) {
  // LogFile is null until a load has run, hence the check.
  if (LogFile && LogFile->Enabled()) LogFile->WriteLine({clientIp, " ", requestLine, " ", userAgent});
}

void TLX_WebServerOptions::LogBlockedClient(std::string_view address) {
  if (LogFile && LogFile->Enabled()) LogFile->WriteLine({address, " - IP adresa zablokována podle nastavení"});
}

// ---- the server's hooks ----

namespace {
struct THook {
  std::mutex lock;
  std::vector<std::function<void()>> procedures;

  void Add(std::function<void()> procedure) {
    std::lock_guard guard(lock);
    procedures.push_back(std::move(procedure));
  }
  // Run works on a copy taken under the lock, so a procedure may call Add without deadlocking the
  // non-recursive mutex; what it adds runs from the next Run on.
  void Run() {
    std::vector<std::function<void()>> copy;
    {
      std::lock_guard guard(lock);
      copy = procedures;
    }
    for (auto& procedure : copy) procedure();
  }
};
THook& ServerStoppedHook() {
  // Never destroyed, like InstanceLock, so hooks stay usable at exit.
  static auto* hook = new THook;
  return *hook;
}
THook& ServerStartingHook() {
  static auto* hook = new THook;
  return *hook;
}
THook& ServerReloadHook() {
  static auto* hook = new THook;
  return *hook;
}
}  // namespace

void AddServerStoppedHook(std::function<void()> procedure) { ServerStoppedHook().Add(std::move(procedure)); }
void RunServerStoppedHook() { ServerStoppedHook().Run(); }
void AddServerStartingHook(std::function<void()> procedure) { ServerStartingHook().Add(std::move(procedure)); }
void RunServerStartingHook() { ServerStartingHook().Run(); }
void AddServerReloadHook(std::function<void()> procedure) { ServerReloadHook().Add(std::move(procedure)); }
void RunServerReloadHook() { ServerReloadHook().Run(); }

}  // namespace vorlin
