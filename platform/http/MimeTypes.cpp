/*
 * Maps file extensions to content types. The constructor fills the map from the built-in table,
 * and FromFile then overlays the lines of a mime.types-style file through LoadLines. Every entry
 * goes through Add, which lower-cases the key, and lookups lower-case their argument the same way,
 * so keys and queries always meet in one case. A later entry for an extension replaces an earlier
 * one, so the file's types win over the built-in ones. Unknown extensions get a reference to one
 * shared empty string.
 */
#include "platform/http/MimeTypes.h"

#include <fstream>
#include <sstream>

#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {
struct BuiltInType {
  const char* extension;
  const char* type;
};

constexpr BuiltInType kBuiltIn[] = {
    {"html", "text/html"},       {"htm", "text/html"},           {"css", "text/css"},
    {"js", "text/javascript"},   {"mjs", "text/javascript"},     {"json", "application/json"},
    {"xml", "application/xml"},  {"txt", "text/plain"},          {"csv", "text/csv"},
    {"png", "image/png"},        {"jpg", "image/jpeg"},          {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"ico", "image/vnd.microsoft.icon"},
    {"svg", "image/svg+xml"},    {"webp", "image/webp"},         {"bmp", "image/bmp"},
    {"pdf", "application/pdf"},  {"zip", "application/zip"},     {"gz", "application/gzip"},
    {"doc", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"woff", "font/woff"},       {"woff2", "font/woff2"},        {"ttf", "font/ttf"},
    {"wasm", "application/wasm"}, {"mp3", "audio/mpeg"},         {"mp4", "video/mp4"},
    {"wsdl", "application/wsdl+xml"},
};

// Returned by reference for every miss, so it lives as long as the program rather than as long as
// any table.
const std::string kEmpty;
}  // namespace

TMimeTypes::TMimeTypes() {
  for (const auto& t : kBuiltIn) Add(t.extension, t.type);
}

TMimeTypes TMimeTypes::FromFile(const std::string& path) {
  TMimeTypes table;
  std::ifstream in(path, std::ios::binary);
  if (!in) return table;
  std::ostringstream text;
  text << in.rdbuf();
  table.LoadLines(text.str());
  return table;
}

TMimeTypes TMimeTypes::FromSystem() { return FromFile("/etc/mime.types"); }

void TMimeTypes::Add(std::string_view extension, std::string_view type) {
  types_[LowerCase(extension)] = std::string(type);
}

// Lines are "type ext1 ext2 ..."; "#" starts a comment line.
void TMimeTypes::LoadLines(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    // After the last line pos becomes size() + 1, which ends the outer loop.
    pos = eol + 1;
    if (line.empty() || line[0] == '#') continue;

    std::string_view type;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
      size_t start = i;
      while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
      // A line of only blanks, or the blanks after the last word, ends the word scan here.
      if (start == i) break;
      std::string_view word = line.substr(start, i - start);
      // The first word is the type and every later word an extension of it, so "image/png png PNG"
      // adds "png" twice to the same type. A type with no extensions adds nothing.
      if (type.empty())
        type = word;
      else
        Add(word, type);
    }
  }
}

const std::string& TMimeTypes::TypeOf(std::string_view extension) const {
  char lower[32];
  // An empty extension, or one longer than the 32-byte buffer, is reported unknown without a
  // lookup.
  if (extension.empty() || extension.size() > sizeof lower) return kEmpty;
  for (size_t i = 0; i < extension.size(); ++i) {
    char c = extension[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  auto it = types_.find(std::string(lower, extension.size()));
  return it == types_.end() ? kEmpty : it->second;
}

const std::string& TMimeTypes::TypeOfFile(std::string_view fileName) const {
  size_t dot = fileName.rfind('.');
  size_t slash = fileName.find_last_of("/\\");
  // The dot must belong to the last path component: "a.b/c" and "notes" give the empty type, while
  // "a/b.HTML" looks up "HTML". A trailing dot, as in "a.", passes on an empty extension, which
  // TypeOf reports unknown.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return kEmpty;
  return TypeOf(fileName.substr(dot + 1));
}

}  // namespace vorlin
