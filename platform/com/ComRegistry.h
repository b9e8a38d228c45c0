// The class registry: an INI-format file of keys named like registry paths
// ("CLSID\{...}\InprocServer32"), the key's default value written as "@".
// It is written by the registration entry points of plug-in libraries (in the
// registering program's process) and read by the server, so it lives in this
// header-only form both can use.
//
// The file is `$VORLIN_COM_REGISTRY`, else `com-registry.ini` in the
// application folder (`$VORLIN_HOME`, else the folder of the executable).
// Writing replaces the whole file through a temporary file and a rename; a
// new file is readable by everybody and writable by its owner only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComBase.h"

namespace vorlin {

// The application folder as a plug-in library can know it: $VORLIN_HOME,
// else the folder of the running program (the server itself decides it with
// its command line as well, and passes it down).
inline std::string ComApplicationFolder() {
  if (const char* home = std::getenv("VORLIN_HOME"); home && *home) return home;
  char exe[4096];
  ssize_t size = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path = size > 0 ? std::string(exe, static_cast<size_t>(size)) : std::string();
  return path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
}

inline std::string ComRegistryPath(const std::string& applicationFolder = ComApplicationFolder()) {
  if (const char* file = std::getenv("VORLIN_COM_REGISTRY"); file && *file) return file;
  return applicationFolder + "/com-registry.ini";
}

inline constexpr const char* kDefaultValue = "@";

class ComRegistryFile {
 public:
  // Reads path; a missing file is an empty registry.
  explicit ComRegistryFile(std::string path) : path_(std::move(path)) { Load(); }

  const std::string& Path() const { return path_; }
  // "" when the key or value is not there. Key names compare without regard to
  // ASCII case, as registry keys do.
  std::string Read(const std::string& key, const std::string& name) const {
    const Key* found = Find(key);
    if (!found) return {};
    for (const auto& [valueName, value] : found->values) {
      if (SameAsciiText(valueName, name)) return value;
    }
    return {};
  }
  void Write(const std::string& key, const std::string& name, const std::string& value) {
    Key* found = Find(key);
    if (!found) found = &keys_.emplace_back(Key{key, {}});
    for (auto& [valueName, stored] : found->values) {
      if (SameAsciiText(valueName, name)) {
        stored = value;
        return;
      }
    }
    found->values.emplace_back(name, value);
  }
  // Removes key and every key below it.
  void Remove(const std::string& key) {
    std::erase_if(keys_, [&](const Key& k) {
      return SameAsciiText(k.name, key) ||
             (k.name.size() > key.size() && SameAsciiText(k.name.substr(0, key.size()), key) &&
              k.name[key.size()] == '\\');
    });
  }
  // Raises std::runtime_error when the file cannot be replaced.
  void Save() const {
    std::string text;
    for (const Key& key : keys_) {
      text += "[" + key.name + "]\n";
      for (const auto& [name, value] : key.values) text += name + "=" + value + "\n";
      text += "\n";
    }
    std::string temporary = path_ + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) throw std::runtime_error("Cannot write the class registry \"" + path_ + "\"");
    bool written = fchmod(fd, 0644) == 0 &&
                   ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
      unlink(temporary.c_str());
      throw std::runtime_error("Cannot write the class registry \"" + path_ + "\"");
    }
  }

 private:
  struct Key {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };

  const Key* Find(const std::string& name) const {
    for (const Key& key : keys_) {
      if (SameAsciiText(key.name, name)) return &key;
    }
    return nullptr;
  }
  Key* Find(const std::string& name) { return const_cast<Key*>(std::as_const(*this).Find(name)); }

  void Load() {
    std::ifstream in(path_);
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line.front() == '[' && line.back() == ']') {
        std::string name = line.substr(1, line.size() - 2);
        current = Find(name);
        if (!current) current = &keys_.emplace_back(Key{name, {}});
      } else if (auto equals = line.find('='); current && equals != std::string::npos) {
        current->values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
      }
    }
  }

  std::string path_;
  std::vector<Key> keys_;
};

// Key names of one class's registration.
inline std::string ClassKey(const CLSID& clsid) { return "CLSID\\" + GuidText(clsid); }
inline std::string InprocServerKey(const CLSID& clsid) { return ClassKey(clsid) + "\\InprocServer32"; }

}  // namespace vorlin
