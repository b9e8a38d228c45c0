// A list of text lines with the name=value and comma-text conventions that
// settings, request fields and cookies are exchanged in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Persistent.h"

namespace vorlin {

class TStringList : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TStringList)
  void Assign(const TPersistent& source) override;

  TStringList() = default;
  explicit TStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
  std::string& operator[](int i) { return lines_.at(static_cast<size_t>(i)); }
  const std::vector<std::string>& Lines() const { return lines_; }

  int Add(std::string line);
  void Insert(int index, std::string line);
  void Delete(int index);
  void Clear() { lines_.clear(); }

  // Case-insensitive (ASCII) search for a whole line; -1 when absent.
  int IndexOf(std::string_view line) const;

  // Lines joined, each followed by CR LF. Setting splits at CR LF, CR or LF.
  std::string Text() const;
  void SetText(std::string_view text);

  // Items separated by commas or blanks; an item may be double-quoted with
  // "" standing for one quote. Getting quotes items that need it.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  // name=value access. Names compare without regard to ASCII case.
  int IndexOfName(std::string_view name) const;
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  // Replaces the line of that name, appends a new one, or removes the line
  // when value is empty.
  void SetValue(std::string_view name, std::string_view value);

  // Reads lines from a file (UTF-8 or code page 1250 are both accepted, see
  // Encoding); throws std::runtime_error when the file cannot be read.
  void LoadFromFile(const std::string& path);

  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  bool operator==(const TStringList& other) const { return lines_ == other.lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace vorlin
