// Temporary folders for tests: a fresh folder removed with its content when
// the object dies, and a temporary application folder for tests that read or
// write files "beside the program".
#pragma once

#include <string>
#include <string_view>

namespace vorlin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute, without trailing "/".
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(std::string_view name) const;
  // Writes bytes to name (subfolders created); returns the full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The bytes of name; empty when it cannot be read.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};

// Makes a fresh temporary folder the application folder for its lifetime and
// restores the previous one afterwards.
class TempAppFolder : public TempDir {
 public:
  TempAppFolder();
  ~TempAppFolder();

 private:
  std::string previous_;
};

}  // namespace vorlin::testing
