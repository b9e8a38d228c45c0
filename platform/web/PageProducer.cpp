/*
 * Turns templates holding "<#name params>" tags into pages. TParsedTemplate holds the text plus a
 * list of segments, each a literal range followed by an optional tag index. LoadCachedTemplate
 * opens and stats a file and returns a cached parse when the file's stamp matches. Otherwise it
 * reads, decodes and parses the file, and keeps the result only once the file's times are at least
 * two seconds old. TPageProducer copies each literal and asks HandleTag for each tag's text;
 * TDataSetPageProducer opens its data set first and fills tags without parameters from field
 * display text.
 */
#include "platform/web/PageProducer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/FileError.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// Any byte up to and including the space counts as blank, so control characters and NUL split
// tokens.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// "name=value" with one pair of enclosing double quotes removed from value.
std::string ParamLine(std::string_view token, bool stripQuotes) {
  // Quotes are removed only when the value both starts and ends with one: a="x y" gives a=x y,
  // while a="x and tokens without "=" stay as they are.
  if (stripQuotes) {
    size_t eq = token.find('=');
    if (eq != std::string_view::npos) {
      std::string_view value = token.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string line;
        line.reserve(token.size() - 2);
        line.append(token.substr(0, eq + 1)).append(value.substr(1, value.size() - 2));
        return line;
      }
    }
  }
  return std::string(token);
}

}  // namespace

TTag TagKindOfName(std::string_view name) {
  static constexpr struct {
    std::string_view word;
    TTag kind;
  } kKinds[] = {{"LINK", TTag::tgLink},         {"IMAGE", TTag::tgImage},   {"TABLE", TTag::tgTable},
                {"IMAGEMAP", TTag::tgImageMap}, {"OBJECT", TTag::tgObject}, {"EMBED", TTag::tgEmbed}};
  // The name is compared through SameText with the six known words; any other name gives tgCustom.
  for (const auto& k : kKinds)
    if (SameText(name, k.word)) return k.kind;
  return TTag::tgCustom;
}

// ---- parsing ----

TParsedTemplate::TParsedTemplate(std::string text, bool stripParamQuotes) : text_(std::move(text)) {
  Parse(stripParamQuotes);
}

// Only "<#" starts a tag. Each tag adds a segment for the literal before it and its own index, and
// a last segment with tag -1 holds the rest, possibly empty. "a<#x>b" gives {0,1,0} and {5,1,-1}.
void TParsedTemplate::Parse(bool stripParamQuotes) {
  const char* base = text_.data();
  const size_t end = text_.size();
  size_t literalBegin = 0;
  size_t pos = 0;
  while (pos < end) {
    const void* hit = std::memchr(base + pos, '<', end - pos);
    if (!hit) break;
    size_t open = static_cast<size_t>(static_cast<const char*>(hit) - base);
    if (open + 1 >= end || base[open + 1] != '#') {
      pos = open + 1;
      continue;
    }
    Tag tag;
    size_t after = ParseTag(open, stripParamQuotes, tag);
    // The unclosed "<#" and everything after it become part of the final literal segment.
    if (after == std::string::npos) break;  // unclosed: the rest stays text
    segments_.push_back({literalBegin, open - literalBegin, static_cast<int>(tags_.size())});
    tags_.push_back(std::move(tag));
    literalBegin = pos = after;
  }
  segments_.push_back({literalBegin, end - literalBegin, -1});
}

// The name runs to ">" or a blank and may be empty, as in "<#>". Parameters are blank-separated
// tokens in which double quotes toggle, so blanks and ">" inside quotes stay in the token. Returns
// the index after ">", or npos when the text ends first.
size_t TParsedTemplate::ParseTag(size_t open, bool stripParamQuotes, Tag& tag) const {
  const std::string_view text(text_);
  const size_t end = text.size();
  size_t p = open + 2;
  size_t nameBegin = p;
  while (p < end && text[p] != '>' && !IsBlank(text[p])) ++p;
  tag.name = text.substr(nameBegin, p - nameBegin);
  tag.kind = TagKindOfName(tag.name);
  for (;;) {
    while (p < end && IsBlank(text[p])) ++p;
    if (p >= end) return std::string::npos;
    if (text[p] == '>') return p + 1;
    size_t tokenBegin = p;
    bool quoted = false;
    for (; p < end; ++p) {
      char c = text[p];
      if (c == '"')
        quoted = !quoted;
      else if (!quoted && (c == '>' || IsBlank(c)))
        break;
    }
    // A token that runs to the end of the text without a ">" ends the tag as unclosed.
    if (p >= end) return std::string::npos;
    tag.params.Add(ParamLine(text.substr(tokenBegin, p - tokenBegin), stripParamQuotes));
    tag.hasParams = true;
  }
}

// ---- the file cache ----

namespace {

// The file's identity, size and both times, plus the parse options; any difference means the file
// is parsed again.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool stripQuotes = true;
  bool asLines = false;

  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec &&
           stripQuotes == o.stripQuotes && asLines == o.asLines;
  }
};

struct CacheEntry {
  FileStamp stamp;
  std::shared_ptr<const TParsedTemplate> parsed;
};

class TemplateCache {
 public:
  std::shared_ptr<const TParsedTemplate> Find(const std::string& path, const FileStamp& stamp) {
    // A shared lock lets many lookups run at once; a missing or stale entry yields nullptr.
    std::shared_lock lock(mu_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !(it->second.stamp == stamp)) return nullptr;
    return it->second.parsed;
  }

  void Store(const std::string& path, const FileStamp& stamp, std::shared_ptr<const TParsedTemplate> parsed) {
    std::unique_lock lock(mu_);
    // At the limit, adding a new path clears the whole map; replacing an existing path never
    // clears it. Parses already handed out stay alive through their shared_ptr.
    if (entries_.size() >= kMaxEntries && !entries_.count(path)) entries_.clear();
    entries_[path] = CacheEntry{stamp, std::move(parsed)};
  }

  void Clear() {
    std::unique_lock lock(mu_);
    entries_.clear();
  }

 private:
  static constexpr size_t kMaxEntries = 1024;
  std::shared_mutex mu_;
  std::unordered_map<std::string, CacheEntry> entries_;
};

TemplateCache& Cache() {
  static TemplateCache cache;
  return cache;
}

// A file changed this recently may change again without its timestamps
// moving (coarse file system clocks); such a parse is used once but not kept.
constexpr int64_t kSettleNanos = 2'000'000'000;

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::chrono::system_clock::time_point RealTime() { return std::chrono::system_clock::now(); }

// Replaceable through SetTemplateCacheClock; relaxed ordering suffices because only the function
// pointer itself is shared.
std::atomic<TTemplateCacheClock> g_cacheClock{&RealTime};

bool SettledLongEnough(const timespec& changed) {
  const auto now = g_cacheClock.load(std::memory_order_relaxed)().time_since_epoch();
  // E.g. a file changed 1.5 s before now is below the 2 s limit and is not stored.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - Nanos(changed) >= kSettleNanos;
}

// Closes the descriptor on scope exit, including when ThrowCannotOpen throws; a negative
// descriptor is not closed.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void ThrowCannotOpen(const std::string& path) {
  throw EFileError("Cannot open file \"" + path + "\"");
}

// Starts at the size from fstat and grows by 4096 whenever full, so a file that grew after the
// fstat is still read to the end. The final resize trims the buffer to the bytes actually read,
// and a read error is reported as failure to open.
std::string ReadWhole(int fd, size_t sizeHint, const std::string& path) {
  std::string bytes;
  bytes.resize(sizeHint);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 4096);
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowCannotOpen(path);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Both readings of one file are kept side by side: a page template may also
// be included by another.
std::shared_ptr<const TParsedTemplate> LoadCachedTemplate(const std::string& path, bool stripParamQuotes,
                                                          bool asLines) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // fstat runs on the open descriptor, so the stamp describes the file actually read, and anything
  // but a regular file is rejected.
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) ThrowCannotOpen(path);
  FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, stripParamQuotes, asLines};
  // The stamp holds both flags, so a call with another stripParamQuotes value replaces the entry
  // for that key.
  const std::string key = asLines ? path + "\n(lines)" : path;
  if (auto cached = Cache().Find(key, stamp)) return cached;

  std::string text = DecodeFileText(ReadWhole(file.get(), static_cast<size_t>(st.st_size), path)).text;
  if (asLines) {
    TStringList lines;
    // The text passes through TStringList, and the template is parsed in the form that
    // lines.Text() gives.
    lines.SetText(text);
    text = lines.Text();
  }
  auto parsed = std::make_shared<const TParsedTemplate>(std::move(text), stripParamQuotes);
  // Both the modification time and the change time must be old enough; a fresh parse is still
  // returned when it is not kept.
  if (SettledLongEnough(st.st_mtim) && SettledLongEnough(st.st_ctim)) Cache().Store(key, stamp, parsed);
  return parsed;
}

}  // namespace

std::shared_ptr<const TParsedTemplate> LoadTemplateFile(const std::string& path, bool stripParamQuotes) {
  return LoadCachedTemplate(path, stripParamQuotes, false);
}

std::shared_ptr<const TParsedTemplate> LoadTemplateLinesFile(const std::string& path) {
  return LoadCachedTemplate(path, true, true);
}

void ClearTemplateCache() { Cache().Clear(); }

void SetTemplateCacheClock(TTemplateCacheClock clock) {
  // A null clock restores the system clock.
  g_cacheClock.store(clock != nullptr ? clock : &RealTime, std::memory_order_relaxed);
}

// ---- producers ----

std::string TPageProducer::Content() {
  // A parsed document wins over a file name, and a file name wins over the inline document.
  if (parsedDoc_) return ContentFromTemplate(*parsedDoc_);
  if (!htmlFile_.empty()) {
    auto parsed = LoadTemplateFile(htmlFile_, stripParamQuotes_);
    return ContentFromTemplate(*parsed);
  }
  // The inline document is parsed again on every call and never cached.
  TParsedTemplate parsed{htmlDoc_.Text(), stripParamQuotes_};
  return ContentFromTemplate(parsed);
}

std::string TPageProducer::ContentFromString(std::string_view text) {
  TParsedTemplate parsed{std::string(text), stripParamQuotes_};
  return ContentFromTemplate(parsed);
}

std::string TPageProducer::ContentFromTemplate(const TParsedTemplate& parsed) {
  // Runs before any tag, so TDataSetPageProducer has its data set open when tags ask for fields.
  BeginContent();
  const std::string& text = parsed.Text();
  std::string out;
  // Reserves a quarter more than the template text for the replacements; one buffer is cleared and
  // reused for every tag.
  out.reserve(text.size() + text.size() / 4);
  std::string replacement;
  for (const auto& seg : parsed.Segments()) {
    out.append(text, seg.literalBegin, seg.literalLength);
    if (seg.tag < 0) continue;
    replacement.clear();
    HandleTag(parsed.Tags()[static_cast<size_t>(seg.tag)], replacement);
    out.append(replacement);
  }
  return out;
}

void TPageProducer::HandleTag(const TParsedTemplate::Tag& tag, std::string& replaceText) {
  // Without a handler every tag is replaced by nothing.
  if (onHTMLTag_) onHTMLTag_(tag.kind, tag.name, tag.params, replaceText);
}

void TDataSetPageProducer::BeginContent() {
  if (dataSet_ && !dataSet_->Active()) dataSet_->Open();
}

void TDataSetPageProducer::HandleTag(const TParsedTemplate::Tag& tag, std::string& replaceText) {
  // Only tags without parameters get field text; it is written first, so the callback sees it and
  // may change it.
  if (dataSet_ && !tag.hasParams) dataSet_->FieldDisplayText(tag.name, replaceText);
  TPageProducer::HandleTag(tag, replaceText);
}

}  // namespace vorlin
