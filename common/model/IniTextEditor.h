// Changes single keys of an INI file and leaves every other byte as it was:
// the lines before the first section header, comments, blank lines, the
// order of sections and keys, sections and keys it is not asked about, the
// file's encoding, byte-order mark and line ends. A file whose content did
// not change is not written at all.
//
// Keys are found in two ways, matching the two ways the server reads the
// options file: within one section (names compared regardless of case and
// surrounding blanks; a repeated header continues its section), or as the
// first "key=" line anywhere in the file, the way the application options
// are read (the text before "=" compared regardless of case).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/TextUtil.h"

namespace vorlin {

class TIniTextEditor {
 public:
  // Reads the file; a missing file is empty (and is created by Save only
  // when something was set). Throws std::runtime_error ("Cannot open file
  // \"<path>\". <reason>") when it exists but cannot be read.
  explicit TIniTextEditor(std::string fileName);

  // Sets the key's first line in the section, else adds "key=value" at the
  // end of the section (a new section goes to the end of the file).
  void SetInSection(std::string_view section, std::string_view key, std::string_view value);
  // Sets the first "key=" line of the file wherever it stands, else adds the
  // key to the section as SetInSection does.
  void SetAnywhere(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of the key in the section.
  void RemoveFromSection(std::string_view section, std::string_view key);
  // Removes every "key=" line of the file.
  void RemoveAnywhere(std::string_view key);

  bool Changed() const { return changed_; }
  const std::string& FileName() const { return fileName_; }
  // The content as it would be written.
  std::string Text() const;

  // Writes the file when it changed: to a temporary file that replaces it
  // only when complete (a new file is readable by its owner only). Throws
  // std::runtime_error ("Cannot create file \"<path>\". <reason>") when it
  // cannot be written, a read-only file included; the file is then as it was.
  void Save();

 private:
  // Index of the header line of each block of the section, in file order.
  std::vector<size_t> SectionHeaders(std::string_view section) const;
  // The index one past the last line of the block that starts at header.
  size_t BlockEnd(size_t header) const;
  // First line of the key in the section; lines_.size() when none.
  size_t FindLineInSection(std::string_view section, std::string_view key) const;
  size_t FindLineAnywhere(std::string_view key) const;
  void Replace(size_t line, std::string_view value);

  std::string fileName_;
  std::vector<std::string> lines_;
  bool finalLineEnd_ = true;
  TextEncoding encoding_ = TextEncoding::Utf8;
  bool byteOrderMark_ = false;
  std::string lineEnd_ = "\n";
  bool changed_ = false;
};

}  // namespace vorlin
