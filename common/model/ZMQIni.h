// Shared INI files. Every INI access of the system goes through TZMQIniFile,
// a thin handle onto a process-wide cache that holds one TUniqueIniFile per
// file: all handles on one file see one content, and a changed file is
// written once, when its last handle is freed (or at UpdateFile).
//
// File names: "\" is read as "/"; an empty name means "win.ini"; a name
// without a folder lies in the application folder, a relative one below it;
// the path is then normalised. The cache compares these full paths without
// regard to ASCII case, so "VORLIN.INI" and "vorlin.ini" share one entry. On
// disk names are exact: the entry opens the file of exactly that name when it
// exists, else the one file in that folder whose name differs only in letter
// case, else it creates a file of exactly the name asked for.
//
// Content: lines before the first section header are kept as a preamble;
// "[Name]" opens a section (names compare regardless of case; a repeated
// header continues the first section); other non-blank lines belong to the
// current section; blank lines inside sections are dropped. Keys compare
// regardless of case and surrounding blanks.
//
// Files: read as UTF-8 when valid UTF-8, else as code page 1250, and written
// back in the same encoding (with its byte-order mark and line ends); new
// files are UTF-8 with LF line ends and readable by their owner only, since
// settings files hold passwords. A file that code page 1250 cannot hold any
// more is written as UTF-8 rather than lose characters. Writing goes to a
// temporary file that replaces the original only when complete. A file that
// was read-only when loaded is never written.
//
// Thread safety: the cache and each file's content are guarded, so handles
// may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/StringList.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// The content of one INI file (or of a list of lines).
class TUniqueIniFile {
 public:
  // Loads the file when it exists. Throws std::runtime_error
  // ("Cannot open file \"<path>\". <reason>") when it exists but cannot be read.
  explicit TUniqueIniFile(std::string path);
  // Parses lines instead of a file; such an object is never written.
  static std::unique_ptr<TUniqueIniFile> CreateFromStrings(const TStringList& lines);

  TUniqueIniFile(const TUniqueIniFile&) = delete;
  TUniqueIniFile& operator=(const TUniqueIniFile&) = delete;

  // The file on disk; empty for an object made from lines.
  const std::string& FileName() const { return path_; }
  bool Modified() const;
  bool ReadOnly() const { return readOnly_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // An empty value removes the key; all three empty writes the file now.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void EraseSection(std::string_view section);
  // These replace the list's content. ReadSection: the keys of the section's
  // key=value lines; ReadSectionValues: every line of the section as stored
  // (comment lines too, for callers that skip them themselves).
  void ReadSection(std::string_view section, TStringList& keys) const;
  void ReadSections(TStringList& sections) const;
  void ReadSectionValues(std::string_view section, TStringList& lines) const;

  // Writes the content when the object has a file that was not read-only when
  // loaded. Throws std::runtime_error ("Cannot create file \"<path>\". <reason>")
  // when writing fails; the file on disk is then unchanged.
  void UpdateFile();

 private:
  struct Section {
    std::string Name;
    std::vector<std::string> Lines;  // as read, or "key=value"
  };

  TUniqueIniFile() = default;
  void Load();
  void Parse(const std::vector<std::string>& lines);
  std::string Render() const;
  void WriteFileLocked();
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::string path_;
  std::vector<std::string> preamble_;
  std::vector<Section> sections_;
  bool modified_ = false;
  bool readOnly_ = false;
  TextEncoding encoding_ = TextEncoding::Utf8;
  bool byteOrderMark_ = false;
  std::string lineEnd_ = "\n";
  mutable std::mutex lock_;
};

// A handle onto the shared content of one INI file.
class TZMQIniFile {
 public:
  // Resolves the name (see above) and joins or creates the file's cache entry.
  explicit TZMQIniFile(const std::string& fileName);
  // A handle on a private content parsed from lines (not cached, never written).
  static TZMQIniFile CreateFromStrings(const TStringList& lines);
  // Leaves the cache entry; the last handle writes a changed file (errors are
  // swallowed here: call UpdateFile first to see them) and frees the entry.
  ~TZMQIniFile();

  TZMQIniFile(TZMQIniFile&& other) noexcept;
  TZMQIniFile(const TZMQIniFile&) = delete;
  TZMQIniFile& operator=(const TZMQIniFile&) = delete;
  TZMQIniFile& operator=(TZMQIniFile&&) = delete;

  const std::string& FileName() const { return file_->FileName(); }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    return file_->ReadString(section, key, def);
  }
  void WriteString(std::string_view section, std::string_view key, std::string_view value) {
    file_->WriteString(section, key, value);
  }
  void DeleteKey(std::string_view section, std::string_view key) { file_->WriteString(section, key, {}); }
  void EraseSection(std::string_view section) { file_->EraseSection(section); }
  void ReadSection(std::string_view section, TStringList& keys) const { file_->ReadSection(section, keys); }
  void ReadSections(TStringList& sections) const { file_->ReadSections(sections); }
  void ReadSectionValues(std::string_view section, TStringList& lines) const {
    file_->ReadSectionValues(section, lines);
  }
  // The value read with "." as decimal point, else with the system decimal
  // separator, else def.
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  // The value with the system decimal separator.
  void WriteFloat(std::string_view section, std::string_view key, double value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void UpdateFile() { file_->UpdateFile(); }

  // The full path that a file name stands for (before the on-disk letter-case
  // lookup).
  static std::string ResolveFileName(const std::string& fileName);
  // Number of files in the process-wide cache.
  static int CachedFileCount();

 private:
  explicit TZMQIniFile(std::unique_ptr<TUniqueIniFile> own);

  TUniqueIniFile* file_ = nullptr;
  std::unique_ptr<TUniqueIniFile> own_;  // only for handles made from lines
  std::string cacheKey_;                 // empty when not cached
};

// Float text as settings store it: the shortest form of up to 15 significant
// digits with the system decimal separator ("1,5", "1E20").
std::string FloatToSettingsText(double value);
// Parses with "." as decimal point, then with the system decimal separator;
// no value when both fail.
std::optional<double> SettingsTextToFloat(std::string_view text);

}  // namespace vorlin
