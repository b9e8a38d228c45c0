/*
 * Edits an INI file as a list of lines kept verbatim. The constructor reads and decodes the bytes
 * and records the encoding, the byte-order mark, the line-end style and whether the last line
 * ended with a break. It then splits the text on CR, LF or CRLF. The set and remove methods find
 * lines either by section block (SectionHeaders, BlockEnd) or by a scan of the whole file, change
 * lines_ in place and raise changed_. Text joins the lines with the recorded line end. Save
 * encodes that text again and writes it atomically, but only when changed_ is set.
 */
#include "common/model/IniTextEditor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/AtomicFile.h"

namespace vorlin {

namespace fs = std::filesystem;

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The section a header line opens; none for any other line.
bool HeaderName(std::string_view line, std::string_view* name) {
  std::string_view t = TrimView(line);
  // A line "[]" yields an empty name; the brackets must be the first and last characters once the
  // line is trimmed.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *name = t.substr(1, t.size() - 2);
  return true;
}

// The key of a line within a section: the trimmed text before "=".
bool SectionKeyIs(std::string_view line, std::string_view key) {
  const size_t eq = line.find('=');
  // With the key trimmed, "Port = 80" matches "Port". Lines without "=" never match.
  return eq != std::string_view::npos && SameText(TrimView(line.substr(0, eq)), key);
}

// The key of a line as the application options read it: the text before "=".
bool LineKeyIs(std::string_view line, std::string_view key) {
  const size_t eq = line.find('=');
  // This check does not trim, so "Port =80" does not match "Port" here, although SectionKeyIs
  // matches it.
  return eq != std::string_view::npos && SameText(line.substr(0, eq), key);
}

std::string ReadBytes(const std::string& fileName, bool* exists) {
  struct stat st {};
  *exists = ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!*exists) return {};
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad())
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno ? errno : EIO));
  return bytes.str();
}

// The INI layer quietly keeps a read-only file as it is; a save the user
// asked for must say so instead.
void RefuseReadOnlyFile(const std::string& fileName) {
  struct stat st {};
  // A file that does not exist yet has nothing to refuse; Save will create it.
  if (::stat(fileName.c_str(), &st) != 0) return;
  // The save is refused when the file has no write bit for anyone, or when this process may not
  // write it.
  if ((st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0)
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + std::strerror(EACCES));
}

}  // namespace

TIniTextEditor::TIniTextEditor(std::string fileName) : fileName_(std::move(fileName)) {
  bool exists = false;
  const std::string bytes = ReadBytes(fileName_, &exists);
  // An empty or missing file keeps the defaults: UTF-8, no byte-order mark, "\n", and a break
  // after the last line.
  if (!exists || bytes.empty()) return;
  const DecodedText decoded = DecodeFileText(bytes);
  encoding_ = decoded.encoding;
  // The byte-order mark is recorded only for UTF-8.
  byteOrderMark_ = encoding_ == TextEncoding::Utf8 && bytes.starts_with(kByteOrderMark);
  const std::string_view text = decoded.text;
  const size_t firstEnd = text.find_first_of("\r\n");
  // Only the first break decides the style, so a file with mixed breaks is written back with that
  // style on every line.
  if (firstEnd != std::string_view::npos && text.substr(firstEnd, 2) == "\r\n") lineEnd_ = "\r\n";
  finalLineEnd_ = text.ends_with('\n') || text.ends_with('\r');
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(start));
      break;
    }
    lines_.emplace_back(text.substr(start, end - start));
    // CRLF counts as one break, and a lone CR or a lone LF as one each. "a\n\n" splits into "a"
    // and "", and Text rebuilds it as "a\n\n".
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

std::vector<size_t> TIniTextEditor::SectionHeaders(std::string_view section) const {
  std::vector<size_t> headers;
  std::string_view name;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (HeaderName(lines_[i], &name) && SameText(name, section)) headers.push_back(i);
  return headers;
}

size_t TIniTextEditor::BlockEnd(size_t header) const {
  std::string_view name;
  size_t end = header + 1;
  while (end < lines_.size() && !HeaderName(lines_[end], &name)) ++end;
  return end;
}

size_t TIniTextEditor::FindLineInSection(std::string_view section, std::string_view key) const {
  for (size_t header : SectionHeaders(section))
    for (size_t i = header + 1; i < BlockEnd(header); ++i)
      if (SectionKeyIs(lines_[i], key)) return i;
  return lines_.size();
}

size_t TIniTextEditor::FindLineAnywhere(std::string_view key) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (LineKeyIs(lines_[i], key)) return i;
  return lines_.size();
}

void TIniTextEditor::Replace(size_t line, std::string_view value) {
  // The key keeps its spelling in the file; only the value changes.
  const std::string& old = lines_[line];
  // The line came from a key match, so "=" is present. Blanks after "=" are not kept: "Port = 80"
  // set to 81 becomes "Port =81".
  std::string updated = old.substr(0, old.find('=') + 1).append(value);
  // An unchanged value leaves changed_ alone, so Save writes nothing.
  if (updated == old) return;
  lines_[line] = std::move(updated);
  changed_ = true;
}

void TIniTextEditor::SetInSection(std::string_view section, std::string_view key, std::string_view value) {
  const size_t line = FindLineInSection(section, key);
  if (line < lines_.size()) return Replace(line, value);
  std::string added = std::string(key) + "=" + std::string(value);
  const std::vector<size_t> headers = SectionHeaders(section);
  if (headers.empty()) {
    // A new section at the end, set off from what stands before it.
    if (!lines_.empty() && !TrimView(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(added));
    // The new key line is now last and must end with a break.
    finalLineEnd_ = true;
  } else {
    // After the section's last line that is not blank, so that the blank
    // line before the next section stays where it is.
    size_t at = BlockEnd(headers.front());
    while (at > headers.front() + 1 && TrimView(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    // A key inserted as the last line of the file must end with a break, or Text would join it to
    // nothing without one.
    if (at == lines_.size() - 1) finalLineEnd_ = true;
  }
  changed_ = true;
}

void TIniTextEditor::SetAnywhere(std::string_view section, std::string_view key, std::string_view value) {
  const size_t line = FindLineAnywhere(key);
  // A line found in any section is replaced there; the section is used only when the key is added.
  if (line < lines_.size()) return Replace(line, value);
  SetInSection(section, key, value);
}

void TIniTextEditor::RemoveFromSection(std::string_view section, std::string_view key) {
  // The search runs again after each erase because the indices of the lines that follow have
  // shifted.
  for (size_t line = FindLineInSection(section, key); line < lines_.size(); line = FindLineInSection(section, key)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
    changed_ = true;
  }
}

void TIniTextEditor::RemoveAnywhere(std::string_view key) {
  for (size_t line = FindLineAnywhere(key); line < lines_.size(); line = FindLineAnywhere(key)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
    changed_ = true;
  }
}

std::string TIniTextEditor::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i];
    if (i + 1 < lines_.size() || finalLineEnd_) text += lineEnd_;
  }
  return text;
}

void TIniTextEditor::Save() {
  if (!changed_) return;
  // The refusal comes before any encoding or writing, so a read-only file stays untouched.
  RefuseReadOnlyFile(fileName_);
  const std::string text = Text();
  std::string bytes;
  TextEncoding encoding = encoding_;
  if (encoding == TextEncoding::Cp1250) {
    bytes = EncodeFileText(text, TextEncoding::Cp1250);
    // The round trip detects characters that code page 1250 cannot hold; the file is then written
    // as UTF-8, with no byte-order mark because none is recorded for code page 1250.
    if (Cp1250ToUtf8(bytes) != text) encoding = TextEncoding::Utf8;  // would lose characters
  }
  if (encoding == TextEncoding::Utf8) bytes = byteOrderMark_ ? kByteOrderMark + text : text;
  std::error_code ec;
  // For a symbolic link the write goes to the file it resolves to, so the link itself survives. On
  // any error the path as given is used.
  std::string target = fs::is_symlink(fileName_, ec) ? fs::weakly_canonical(fileName_, ec).string() : fileName_;
  if (ec || target.empty()) target = fileName_;
  // A new settings file may hold passwords: readable by its owner only.
  WriteFileAtomically(target, bytes, 0600);
  // The flag is cleared only after a successful write, so a second Save writes nothing.
  changed_ = false;
}

}  // namespace vorlin
