/*
 * Keeps lines in a vector and converts them to and from three text forms: CR LF text, comma text
 * with doubled-quote escaping, and name=value lines where the name is everything before the first
 * '='. The class is published with no properties of its own and registered for creation by name.
 */
#include "platform/core/StringList.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/FileError.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH(TStringList, TPersistent)

void TStringList::Assign(const TPersistent& source) {
  // Only another TStringList is copied; any other source goes to the base, which raises
  // EConvertError.
  if (auto* list = dynamic_cast<const TStringList*>(&source)) {
    lines_ = list->lines_;
    return;
  }
  TPersistent::Assign(source);
}

int TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string line) {
  // index is not checked here: it must lie in 0..Count().
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Delete(int index) { lines_.erase(lines_.begin() + index); }

int TStringList::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[static_cast<size_t>(i)], line)) return i;
  return -1;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    lines_.emplace_back(text.substr(start, i - start));
    // CR LF, CR or LF each end one line, so "a\r\nb\n\nc" gives "a", "b", "", "c"; a final break
    // adds no empty line, so Text() output reads back unchanged.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

namespace {
bool NeedsQuotes(std::string_view s) {
  if (s.empty()) return true;
  for (unsigned char c : s)
    if (c <= ' ' || c == ',' || c == '"') return true;
  return false;
}
}  // namespace

std::string TStringList::CommaText() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += ',';
    const std::string& s = lines_[i];
    if (!NeedsQuotes(s)) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      // An embedded quote is doubled: he"y is written as "he""y".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TStringList::SetCommaText(std::string_view text) {
  lines_.clear();
  size_t i = 0;
  auto skipSeparators = [&] {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipSeparators();
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      // A quote left open takes the rest of the text as the item.
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      // An unquoted item ends at a blank or comma; text right after a closing quote starts a new
      // item, so "a"b gives a and b.
      while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',')
        item += text[i++];
    }
    lines_.push_back(std::move(item));
    skipSeparators();
    // Blanks around a comma still make one separator; two commas in a row yield an empty item, so
    // "a,,b" gives a, "", b.
    if (i < text.size() && text[i] == ',') {
      ++i;
      skipSeparators();
      if (i >= text.size()) lines_.emplace_back();  // trailing comma: one empty item
    }
  }
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& l = lines_[static_cast<size_t>(i)];
    size_t eq = l.find('=');
    // Lines without '=' are skipped, and the first matching line wins.
    if (eq != std::string::npos && SameText(std::string_view(l).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& l = lines_.at(static_cast<size_t>(index));
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& l = lines_.at(static_cast<size_t>(index));
  size_t eq = l.find('=');
  // Split at the first '=', so "k=a=b" has value "a=b"; at() throws std::out_of_range for a bad
  // index.
  return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    // Only the first line of that name is removed or replaced; later duplicates stay.
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0)
    lines_[static_cast<size_t>(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

void TStringList::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileError("Cannot open file \"" + path + "\"");
  std::ostringstream buf;
  buf << in.rdbuf();
  // Read in binary mode so line ends are not translated before DecodeFileText sees the bytes.
  SetText(DecodeFileText(buf.str()).text);
}

}  // namespace vorlin
