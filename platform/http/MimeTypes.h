// The content type of a file by its extension, as the system's MIME
// registrations give it (/etc/mime.types), over a built-in table for the
// common web types so that a machine without that file still serves them
// with the right type. Built once, then only read (safe from any thread).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlin {

class TMimeTypes {
 public:
  // The built-in table only.
  TMimeTypes();

  // The built-in table overlaid with the file's "type ext ext ..." lines;
  // a missing or unreadable file leaves the built-in table alone.
  static TMimeTypes FromFile(const std::string& path);
  // FromFile("/etc/mime.types").
  static TMimeTypes FromSystem();

  // The type of an extension given without its dot, letters in any case;
  // empty when the extension is unknown.
  const std::string& TypeOf(std::string_view extension) const;
  // The same for the extension of a file name ("a/b.HTML" -> "text/html").
  const std::string& TypeOfFile(std::string_view fileName) const;

  size_t Count() const { return types_.size(); }

 private:
  void Add(std::string_view extension, std::string_view type);
  void LoadLines(std::string_view text);

  std::unordered_map<std::string, std::string> types_;  // lower-case extension -> type
};

}  // namespace vorlin
