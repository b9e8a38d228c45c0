/*
 * Reads and writes INI-style settings files, keeping each file in memory as a preamble of raw
 * lines plus named sections of "key=value" lines. TUniqueIniFile holds one file's content under
 * its own lock. It parses the file when constructed and writes it back with an atomic replace,
 * keeping the encoding, byte order mark and line end it found. TZMQIniFile is a handle: handles on
 * the same resolved path, compared in lower case, share one TUniqueIniFile through a process-wide,
 * reference-counted cache, and the last handle to close writes any pending changes. A handle built
 * from strings owns a private file outside the cache. Floats are written in a compact G format and
 * read back with either a dot or the locale decimal separator.
 */
#include "common/model/ZMQIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileError.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace fs = std::filesystem;

namespace {

// The key of a "key=value" line, or nothing for a line without "=".
std::optional<std::string_view> KeyOf(std::string_view line) {
  // Only the first "=" splits, so in "a=b=c" the key is "a" and the value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimView(line.substr(0, eq));
}

// The first matching line wins when a key repeats; lines without "=" are skipped.
int IndexOfKey(const std::vector<std::string>& lines, std::string_view key) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto k = KeyOf(lines[i]);
    if (k && SameText(*k, key)) return static_cast<int>(i);
  }
  return -1;
}

std::string ErrnoText() { return std::strerror(errno); }

// Line end used by the file so far: the first one found, LF when there is none.
std::string DetectLineEnd(std::string_view bytes) {
  // A CR as the first line-break character gives CRLF, even a lone CR.
  size_t i = bytes.find_first_of("\r\n");
  if (i == std::string_view::npos) return "\n";
  return bytes[i] == '\r' ? "\r\n" : "\n";
}

// Reads interrupted by a signal are retried; on a read error the descriptor is closed but errno
// restored, so ErrnoText reports the read failure.
bool ReadWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// The file that a resolved name opens: the exact name when it exists, else
// the one name in its folder that differs only in letter case, else the name
// as given (a new file).
std::string DiskPathFor(const std::string& full) {
  // lstat counts a dangling symbolic link as existing. When several names differ only in case, the
  // lowest in byte order is taken, so Settings.ini beats settings.ini; a directory error ends the
  // scan quietly.
  struct stat st {};
  if (::lstat(full.c_str(), &st) == 0) return full;
  fs::path p(full);
  std::string base = p.filename().string();
  std::vector<std::string> matches;
  std::error_code ec;
  for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (SameText(name, base)) matches.push_back(std::move(name));
  }
  if (matches.empty()) return full;
  std::sort(matches.begin(), matches.end());
  return (p.parent_path() / matches.front()).string();
}

// ---- the process-wide cache ----

struct CacheEntry {
  std::unique_ptr<TUniqueIniFile> file;
  // Number of live TZMQIniFile handles sharing this file; the entry is erased when it reaches
  // zero.
  int refs = 0;
};
using Cache = std::unordered_map<std::string, CacheEntry>;

// Never destroyed: handles held by static objects are freed after ordinary
// statics are gone.
std::mutex& CacheLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
Cache*& CacheInstance() {
  // Created by the first open and deleted when its last entry goes, so no cache exists while no
  // file is open.
  static Cache* cache = nullptr;
  return cache;
}

}  // namespace

// ---- TUniqueIniFile ----

TUniqueIniFile::TUniqueIniFile(std::string path) : path_(std::move(path)) { Load(); }

// No path, so WriteFileLocked never writes this file.
std::unique_ptr<TUniqueIniFile> TUniqueIniFile::CreateFromStrings(const TStringList& lines) {
  std::unique_ptr<TUniqueIniFile> f(new TUniqueIniFile());
  f->Parse(lines.Lines());
  return f;
}

// A missing path or a non-regular file leaves an empty in-memory file; only a failed read of an
// existing file raises.
void TUniqueIniFile::Load() {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string bytes;
  if (!ReadWholeFile(path_, bytes)) throw EFileError("Cannot open file \"" + path_ + "\". " + ErrnoText());
  // Mode bits too: the superuser may write a file that is marked read-only.
  readOnly_ = (st.st_mode & 0222) == 0 || ::access(path_.c_str(), W_OK) != 0;
  DecodedText decoded = DecodeFileText(bytes);
  encoding_ = decoded.encoding;
  // The byte order mark is remembered only for UTF-8.
  byteOrderMark_ = encoding_ == TextEncoding::Utf8 && bytes.starts_with("\xEF\xBB\xBF");
  lineEnd_ = DetectLineEnd(bytes);
  TStringList lines;
  lines.SetText(decoded.text);
  Parse(lines.Lines());
}

// A repeated header reopens the existing section, so its keys merge. Lines before any header stay
// verbatim in the preamble, blanks included; blank lines inside sections are dropped, and Render
// puts one blank line between sections.
void TUniqueIniFile::Parse(const std::vector<std::string>& lines) {
  int current = -1;
  for (const std::string& line : lines) {
    std::string_view t = TrimView(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      std::string_view name = t.substr(1, t.size() - 2);
      Section* s = FindSection(name);
      if (s) {
        // An index rather than a pointer, because later push_back calls may reallocate sections_.
        current = static_cast<int>(s - sections_.data());
      } else {
        sections_.push_back({std::string(name), {}});
        current = static_cast<int>(sections_.size()) - 1;
      }
    } else if (current < 0) {
      preamble_.push_back(line);
    } else if (!t.empty()) {
      sections_[static_cast<size_t>(current)].Lines.push_back(line);
    }
  }
}

TUniqueIniFile::Section* TUniqueIniFile::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (SameText(s.Name, name)) return &s;
  return nullptr;
}

const TUniqueIniFile::Section* TUniqueIniFile::FindSection(std::string_view name) const {
  return const_cast<TUniqueIniFile*>(this)->FindSection(name);
}

bool TUniqueIniFile::Modified() const {
  std::lock_guard g(lock_);
  return modified_;
}

// A key present with an empty value gives def, exactly as a missing key does: "Port = " with def
// "80" returns "80".
std::string TUniqueIniFile::ReadString(std::string_view section, std::string_view key,
                                       std::string_view def) const {
  std::lock_guard g(lock_);
  const Section* s = FindSection(section);
  if (!s) return std::string(def);
  int i = IndexOfKey(s->Lines, key);
  if (i < 0) return std::string(def);
  std::string_view line = s->Lines[static_cast<size_t>(i)];
  std::string_view value = TrimView(line.substr(line.find('=') + 1));
  return std::string(value.empty() ? def : value);
}

// All three empty is a flush request; an empty value deletes the key and never creates a section.
void TUniqueIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard g(lock_);
  if (section.empty() && key.empty() && value.empty()) {
    WriteFileLocked();
    return;
  }
  Section* s = FindSection(section);
  int i = s ? IndexOfKey(s->Lines, key) : -1;
  if (value.empty()) {
    if (i >= 0) {
      s->Lines.erase(s->Lines.begin() + i);
      modified_ = true;
    }
    return;
  }
  if (!s) {
    sections_.push_back({std::string(section), {}});
    s = &sections_.back();
  }
  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).append("=").append(value);
  if (i < 0) {
    s->Lines.push_back(std::move(line));
    modified_ = true;
  } else if (s->Lines[static_cast<size_t>(i)] != line) {
    s->Lines[static_cast<size_t>(i)] = std::move(line);
    modified_ = true;
  }
}

// Erasing a missing section changes nothing and leaves modified_ as it was.
void TUniqueIniFile::EraseSection(std::string_view section) {
  std::lock_guard g(lock_);
  Section* s = FindSection(section);
  if (!s) return;
  sections_.erase(sections_.begin() + (s - sections_.data()));
  modified_ = true;
}

// Keys come back in file order, duplicates included.
void TUniqueIniFile::ReadSection(std::string_view section, TStringList& keys) const {
  keys.Clear();
  std::lock_guard g(lock_);
  if (const Section* s = FindSection(section))
    for (const std::string& line : s->Lines)
      if (auto k = KeyOf(line)) keys.Add(std::string(*k));
}

void TUniqueIniFile::ReadSections(TStringList& sections) const {
  sections.Clear();
  std::lock_guard g(lock_);
  for (const Section& s : sections_) sections.Add(s.Name);
}

void TUniqueIniFile::ReadSectionValues(std::string_view section, TStringList& lines) const {
  lines.Clear();
  std::lock_guard g(lock_);
  if (const Section* s = FindSection(section))
    for (const std::string& line : s->Lines) lines.Add(line);
}

// Every line, the last included, ends with the file's own line end.
std::string TUniqueIniFile::Render() const {
  std::string out;
  auto add = [&](std::string_view line) { out.append(line).append(lineEnd_); };
  for (const std::string& line : preamble_) add(line);
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) add("");
    out.append("[").append(sections_[i].Name).append("]").append(lineEnd_);
    for (const std::string& line : sections_[i].Lines) add(line);
  }
  return out;
}

void TUniqueIniFile::UpdateFile() {
  std::lock_guard g(lock_);
  WriteFileLocked();
}

// Caller holds lock_. A file without a path, or found read-only at load, is skipped silently and
// modified_ stays set.
void TUniqueIniFile::WriteFileLocked() {
  if (path_.empty() || readOnly_) return;
  std::string text = Render();
  std::string bytes;
  if (encoding_ == TextEncoding::Cp1250) {
    bytes = EncodeFileText(text, TextEncoding::Cp1250);
    // Cp1250 is kept only if the text round-trips; otherwise this and later writes use UTF-8.
    if (Cp1250ToUtf8(bytes) != text) encoding_ = TextEncoding::Utf8;  // would lose characters
  }
  if (encoding_ == TextEncoding::Utf8) bytes = byteOrderMark_ ? "\xEF\xBB\xBF" + text : std::move(text);
  std::error_code ec;
  // A symbolic link is resolved so that the atomic replace writes its target instead of replacing
  // the link with a regular file.
  std::string target = fs::is_symlink(path_, ec) ? fs::weakly_canonical(path_, ec).string() : path_;
  if (ec || target.empty()) target = path_;
  // A new settings file may hold passwords: readable by its owner only.
  WriteFileAtomically(target, bytes, 0600);
  modified_ = false;
}

// ---- TZMQIniFile ----

std::string TZMQIniFile::ResolveFileName(const std::string& fileName) {
  // An empty name means win.ini; relative names become absolute, and "." and ".." segments are
  // removed without touching the disk.
  std::string path = MakeAbsolutePath(fileName.empty() ? std::string("win.ini") : fileName);
  return fs::path(path).lexically_normal().string();
}

TZMQIniFile::TZMQIniFile(const std::string& fileName) {
  std::string full = ResolveFileName(fileName);
  // The lower-case key makes Settings.ini and settings.ini share one cache entry.
  std::string key = LowerCase(full);
  std::lock_guard g(CacheLock());
  Cache*& cache = CacheInstance();
  if (!cache) cache = new Cache;
  auto it = cache->find(key);
  if (it == cache->end()) {
    std::unique_ptr<TUniqueIniFile> file;
    try {
      file = std::make_unique<TUniqueIniFile>(DiskPathFor(full));
    } catch (...) {
      // A failed first open removes the cache it just created, so an empty cache never stays
      // allocated.
      if (cache->empty()) {
        delete cache;
        cache = nullptr;
      }
      throw;
    }
    it = cache->emplace(key, CacheEntry{std::move(file), 0}).first;
  }
  ++it->second.refs;
  file_ = it->second.file.get();
  cacheKey_ = std::move(key);
}

// Not cached: cacheKey_ stays empty, so the destructor leaves the cache alone.
TZMQIniFile::TZMQIniFile(std::unique_ptr<TUniqueIniFile> own) : file_(own.get()), own_(std::move(own)) {}

TZMQIniFile TZMQIniFile::CreateFromStrings(const TStringList& lines) {
  return TZMQIniFile(TUniqueIniFile::CreateFromStrings(lines));
}

// The moved-from handle keeps no file and an empty key, so its destructor releases nothing.
TZMQIniFile::TZMQIniFile(TZMQIniFile&& other) noexcept
    : file_(other.file_), own_(std::move(other.own_)), cacheKey_(std::move(other.cacheKey_)) {
  other.file_ = nullptr;
  other.cacheKey_.clear();
}

TZMQIniFile::~TZMQIniFile() {
  // Owned and moved-from handles have an empty key.
  if (cacheKey_.empty()) return;
  std::lock_guard g(CacheLock());
  Cache*& cache = CacheInstance();
  auto it = cache->find(cacheKey_);
  if (--it->second.refs > 0) return;
  // Written under the cache lock, so a handle opened meanwhile on the same
  // file reads the new content rather than the old one.
  try {
    if (it->second.file->Modified()) it->second.file->UpdateFile();
  } catch (const std::exception&) {
    // A destructor cannot report; callers that must know call UpdateFile.
  }
  cache->erase(it);
  if (cache->empty()) {
    delete cache;
    cache = nullptr;
  }
}

int TZMQIniFile::CachedFileCount() {
  std::lock_guard g(CacheLock());
  Cache* cache = CacheInstance();
  return cache ? static_cast<int>(cache->size()) : 0;
}

double TZMQIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  // An empty default makes a missing key and an empty value both give def; unparsable text gives
  // def too.
  std::string text = ReadString(section, key, {});
  if (text.empty()) return def;
  return SettingsTextToFloat(text).value_or(def);
}

void TZMQIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToSettingsText(value));
}

void TZMQIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  char buf[24];
  // 24 bytes hold any int64 in decimal: at most 20 characters with the sign.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(section, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// ---- float text ----

std::string FloatToSettingsText(double value) {
  // %.15G gives 15 significant digits, an upper-case E and no trailing zeros; 1e20 prints as 1E+20
  // before the exponent is trimmed below.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s(buf);
  // "1.5E-07" -> "1.5E-7", "1E+20" -> "1E20".
  if (size_t e = s.find('E'); e != std::string::npos) {
    std::string exp = s.substr(e + 1);
    bool negative = !exp.empty() && exp[0] == '-';
    size_t digits = exp.find_first_not_of("+-0");
    // A leading "+" and leading zeros are dropped while a minus is kept, so "-07" becomes "-7".
    s = s.substr(0, e + 1) + (negative ? "-" : "") + (digits == std::string::npos ? "0" : exp.substr(digits));
  }
  char sep = FormatSettings().DecimalSeparator;
  // With a comma separator 1.5 is written as 1,5.
  if (sep != '.') std::replace(s.begin(), s.end(), '.', sep);
  return s;
}

namespace {
// Only digits, signs, dots and e/E are accepted, so inf, nan and hex text are refused. A single
// leading "+" is stripped, but "+-1" and "++1" keep it and fail; the whole text must be consumed.
std::optional<double> ParseDotFloat(std::string_view t) {
  if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}
}  // namespace

// The dot form is tried first; the locale separator only when it is not a dot and the text holds
// no dot. With a comma, "1,5" gives 1.5 but "1.234,5" is refused.
std::optional<double> SettingsTextToFloat(std::string_view text) {
  std::string_view t = TrimView(text);
  if (auto v = ParseDotFloat(t)) return v;
  char sep = FormatSettings().DecimalSeparator;
  if (sep == '.' || t.find('.') != std::string_view::npos) return std::nullopt;
  std::string local(t);
  std::replace(local.begin(), local.end(), sep, '.');
  return ParseDotFloat(local);
}

}  // namespace vorlin
