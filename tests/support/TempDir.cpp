/*
 * Creates a uniquely named folder under the system temporary directory, reads and writes files
 * inside it byte for byte, and on destruction restores owner rights on every entry before removing
 * the whole tree. TempAppFolder builds on it: the folder is made first, then installed as the
 * program folder, and the previous program folder is put back when it dies.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/AppPaths.h"

namespace vorlin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X characters in the buffer itself, so the name is taken from
  // this same string afterwards.
  std::string pattern = (fs::temp_directory_path() / "vorlin-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Symbolic links in the temporary path are resolved, so Path() is absolute and compares equal to
  // paths that code under test resolves itself.
  path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
  // Only error_code overloads are used, so the destructor never throws; an error simply ends the
  // loop or skips that step.
  std::error_code ec;
  // Tests may leave read-only entries; the superuser removes them anyway, others must restore rights.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // Runs after the rights were added, so read-only entries left by a test do not stop the removal.
  fs::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = File(name);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Failing to open the file and failing to write both leave the stream failed, and either one
  // throws.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string TempDir::Read(std::string_view name) const {
  // A file that cannot be opened gives a buffer with no characters, so the result is empty rather
  // than an exception.
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

bool TempDir::Exists(std::string_view name) const { return fs::exists(File(name)); }

// The base TempDir is built before this body runs, so Path() already names the fresh folder when
// it becomes the program folder.
TempAppFolder::TempAppFolder() : previous_(ProgramFolder()) { SetProgramFolder(Path()); }

TempAppFolder::~TempAppFolder() { SetProgramFolder(previous_); }

}  // namespace vorlin::testing
