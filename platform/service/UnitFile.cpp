/*
 * Reads, edits and writes systemd unit files kept as a vector of raw lines, so that a save
 * reproduces every line it did not change. Find locates an entry and its continuation lines, and
 * SectionEnd locates where a section stops. Value and SetValue build on those two to read or
 * rewrite one setting, and SaveToFile replaces the file on disk in one rename. The free functions
 * locate the unit folder, quote ExecStart words, test whether systemd is running, and spawn
 * systemctl with its standard output captured through a pipe.
 */
#include "platform/service/UnitFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/core/TextUtil.h"

extern char** environ;

namespace vorlin {

namespace {

// Needs at least the two brackets, so "[]" counts as a header with an empty name.
bool IsSectionHeader(std::string_view trimmed) {
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

bool IsComment(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed.front() == '#' || trimmed.front() == ';');
}

// Trims first, so a backslash followed by trailing blanks still marks a continuation line.
bool EndsWithBackslash(const std::string& line) {
  std::string t = Trim(line);
  return !t.empty() && t.back() == '\\';
}

// The key of an entry line, or "" for anything else.
std::string EntryKey(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || IsComment(t) || IsSectionHeader(t)) return {};
  size_t eq = t.find('=');
  return eq == std::string::npos ? std::string() : Trim(std::string_view(t).substr(0, eq));
}

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

// Loops because write may take fewer bytes than asked; retries on EINTR and throws on any other
// error.
void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "Cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
}

// Characters that may stand unquoted in an ExecStart word; any other character makes QuoteExecWord
// add quotes.
bool IsPlainWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./:=+,@").find(c) != std::string_view::npos;
}

}  // namespace

// Splits on "\n" only, so a final newline adds no empty line: "a\n\n" gives "a" and "", and empty
// text gives no lines.
TUnitFile TUnitFile::FromText(std::string_view text) {
  TUnitFile unit;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // Dropping "\r" makes CRLF files read like LF files, and Text then writes them back with LF
    // endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unit.lines_.push_back(std::move(line));
    start = end + 1;
  }
  return unit;
}

TUnitFile TUnitFile::LoadFromFile(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of children such as the systemctl that RunSystemctl spawns.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, "Cannot read " + path);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      ThrowErrno(err, "Cannot read " + path);
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return FromText(text);
}

void TUnitFile::SaveToFile(const std::string& path) const {
  // mkstemp replaces the six X's in place, so temp then holds the real name used by rename and
  // unlink; being in the same folder keeps the rename on one file system.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowErrno(errno, "Cannot create a file beside " + path);
  try {
    WriteAll(fd, Text(), temp);
    // mkstemp creates the file as 0600, so the mode is widened; fsync puts the bytes on disk
    // before the rename makes them visible.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) ThrowErrno(errno, "Cannot write " + temp);
    if (::close(fd) != 0) {
      // The descriptor is marked closed before throwing so the catch block does not close it a
      // second time.
      fd = -1;
      ThrowErrno(errno, "Cannot write " + temp);
    }
    fd = -1;
    if (::rename(temp.c_str(), path.c_str()) != 0) ThrowErrno(errno, "Cannot replace " + path);
  } catch (...) {
    // On any failure the temporary file is removed and the error is rethrown, leaving the target
    // untouched.
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

std::string TUnitFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

// Each matching header resets end to the index of the next header, or to lines_.size(); e.g.
// "[A]","x=1","[B]","[A]","y=2" gives 5 for section A.
std::optional<size_t> TUnitFile::SectionEnd(std::string_view section) const {
  std::string header = "[" + std::string(section) + "]";
  std::optional<size_t> end;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string t = Trim(lines_[i]);
    if (!IsSectionHeader(t)) continue;
    // The line is trimmed before comparing, so indentation around a header is ignored, but blanks
    // inside the brackets are not.
    if (t == header) {
      end = lines_.size();
      for (size_t j = i + 1; j < lines_.size(); ++j) {
        if (IsSectionHeader(Trim(lines_[j]))) {
          end = j;
          break;
        }
      }
      // A later header of the same name continues the section; its end wins.
    }
  }
  return end;
}

// inSection changes at every header, so the search covers every block of a repeated section and
// stops at the first key that matches.
std::optional<TUnitFile::Entry> TUnitFile::Find(std::string_view section, std::string_view key) const {
  std::string header = "[" + std::string(section) + "]";
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string t = Trim(lines_[i]);
    if (IsSectionHeader(t)) {
      inSection = t == header;
      continue;
    }
    if (!inSection || EntryKey(lines_[i]) != key) continue;
    // The entry grows while its line ends with a backslash; a backslash on the file's last line
    // ends the entry there.
    size_t last = i;
    while (EndsWithBackslash(lines_[last]) && last + 1 < lines_.size()) ++last;
    return Entry{i, last};
  }
  return std::nullopt;
}

std::optional<std::string> TUnitFile::Value(std::string_view section, std::string_view key) const {
  std::optional<Entry> entry = Find(section, key);
  if (!entry) return std::nullopt;
  std::string value;
  for (size_t i = entry->first; i <= entry->last; ++i) {
    // The first line contributes the text after its first "=" and later lines contribute whole;
    // "ExecStart=/bin/a \" followed by "  -v" gives "/bin/a -v".
    std::string part = Trim(i == entry->first ? lines_[i].substr(lines_[i].find('=') + 1) : lines_[i]);
    // A backslash is stripped only before a following line, so one on the file's last line stays
    // in the value.
    if (i < entry->last && !part.empty() && part.back() == '\\') part = Trim(part.substr(0, part.size() - 1));
    // Empty parts add no blank, so a blank continuation line leaves no double space.
    if (!value.empty() && !part.empty()) value += ' ';
    value += part;
  }
  return value;
}

// All three parts are checked before any change, so a rejected call leaves lines_ as it was.
void TUnitFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  for (std::string_view part : {section, key, value})
    if (part.find_first_of("\r\n") != std::string_view::npos)
      throw std::invalid_argument("A unit file setting cannot hold a line break");
  std::string line = std::string(key) + "=" + std::string(value);
  if (std::optional<Entry> entry = Find(section, key)) {
    // The first line is replaced and the continuation lines first+1 through last are erased,
    // leaving one line.
    lines_[entry->first] = std::move(line);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(entry->first + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(entry->last + 1));
    return;
  }
  if (std::optional<size_t> end = SectionEnd(section)) {
    // The new line goes after the last block of the section, e.g. with the next header at 5 and a
    // blank line at 4 it is inserted at 4.
    size_t at = *end;
    while (at > 0 && Trim(lines_[at - 1]).empty()) --at;  // keep the blank line before the next section
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return;
  }
  // A blank line separates the new section unless lines_ is empty or already ends in a blank.
  if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(std::move(line));
}

std::string UnitFolder() {
  const char* env = std::getenv("VORLIN_UNIT_DIR");
  return env && *env ? std::string(env) : std::string("/etc/systemd/system");
}

std::string UnitFilePath(const std::string& serviceName) { return UnitFolder() + "/" + serviceName + ".service"; }

// A word is plain only when it is non-empty and every character is plain, so an empty word becomes
// a pair of quotes. "a b" becomes "\"a b\"", "50%" becomes "\"50%%\"" (quoted, since "%" is not
// plain), and a tab becomes \x09.
std::string QuoteExecWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && IsPlainWordChar(c);
  std::string out;
  if (!plain) out += '"';
  for (char c : word) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%' || c == '$') {
      out += c;
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  if (!plain) out += '"';
  return out;
}

bool SystemdIsRunning() {
  // The same test as sd_booted(): systemd creates this folder when it runs as PID 1.
  struct stat st;
  // lstat does not follow symlinks, so a symlink at this path does not count.
  return ::lstat("/run/systemd/system/", &st) == 0 && S_ISDIR(st.st_mode);
}

// Standard error is inherited, and only standard output is captured.
std::string RunSystemctl(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) ThrowErrno(errno, "Cannot run systemctl");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // dup2 clears close-on-exec on fd 1, so the child keeps the write end while both original pipe
  // descriptors close at exec.
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The caller may block or ignore signals; systemctl must start with defaults.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Only SIGPIPE is reset to its default action, while the empty mask unblocks every signal.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words{"systemctl"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which must stay alive and unchanged until posix_spawnp returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // args.front() needs at least one argument.
  std::string command = "systemctl " + args.front();
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, "systemctl", &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  // Reads until end of file or a non-EINTR error, and skips reading entirely when the spawn
  // failed.
  while (err == 0 && ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  // A spawn error is thrown only after both pipe ends are closed.
  if (err != 0) ThrowErrno(err, "Cannot run " + command);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) ThrowErrno(errno, "Cannot wait for " + command);
  }
  // An exit by signal or a non-zero exit code throws, with the raw wait status in the message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command + " failed with status " + std::to_string(status));
  return output;
}

// The captured output is discarded.
void ReloadSystemdUnits() { RunSystemctl({"daemon-reload"}); }

}  // namespace vorlin
