// A settings folder for the admin tests, and a way to make writing into it
// fail even for root.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "tests/support/TempDir.h"

namespace vorlin::testing {

inline unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Root writes into read-only folders regardless; for the lifetime of this
// object the process acts as an unprivileged user, so that permissions
// hold. Does nothing for other users.
class ActingUnprivileged {
 public:
  ActingUnprivileged() : wasRoot_(::geteuid() == 0) {
    if (wasRoot_ && ::seteuid(65534) != 0) throw std::runtime_error("seteuid failed");
  }
  ~ActingUnprivileged() {
    if (wasRoot_ && ::seteuid(0) != 0) std::abort();
  }
  ActingUnprivileged(const ActingUnprivileged&) = delete;
  ActingUnprivileged& operator=(const ActingUnprivileged&) = delete;

 private:
  bool wasRoot_;
};

// "settings/" inside a temporary folder that every user may enter, holding
// "vorlin.ini" with the given content, made read-only as a folder while the
// file itself stays writable: only replacing the file can fail.
inline std::string ReadOnlySettingsFolder(const TempDir& dir, const std::string& content) {
  const std::string file = dir.Write("settings/vorlin.ini", content);
  ::chmod(dir.Path().c_str(), 0755);
  ::chmod(file.c_str(), 0666);
  ::chmod(dir.File("settings").c_str(), 0555);
  return dir.File("settings");
}

}  // namespace vorlin::testing
