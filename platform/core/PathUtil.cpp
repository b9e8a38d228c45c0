#include "platform/core/PathUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vorlin {

namespace fs = std::filesystem;

namespace {

// Whole path components, and at least one more than the folder has.
bool LiesStrictlyBelow(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return std::any_of(p, path.end(), [](const fs::path& step) { return !step.empty(); });
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

fs::path WithoutTrailingSeparator(fs::path path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

TConfinedFolder::TConfinedFolder(std::string_view folder) : folder_(folder) {
  if (folder.empty() || HasNul(folder)) return;
  std::error_code error;
  fs::path real = fs::canonical(fs::path(folder_), error);
  if (error) return;
  real_ = real;
  normal_ = WithoutTrailingSeparator(fs::path(folder_).lexically_normal());
  // "a/link/.." is not "a" by the file system: only when the normal form
  // leads to the same place may a path below it skip the full look-up.
  fs::path realOfNormal = fs::canonical(normal_, error);
  normalIsReal_ = !error && realOfNormal == real_;
}

std::optional<std::string> TConfinedFolder::Resolve(std::string_view relative) const {
  if (real_.empty() || HasNul(relative)) return std::nullopt;

  std::string joined(folder_);
  joined += '/';
  for (char c : relative) joined += c == '\\' ? '/' : c;
  const fs::path path = fs::path(joined).lexically_normal();

  if (normalIsReal_ && LiesStrictlyBelow(path, normal_) && LinkFreeBelowFolder(path)) return path.string();

  // Following the links of the path is what makes a link that points out of
  // the folder, or a ".." that climbs past a linked folder, count as outside.
  std::error_code error;
  const fs::path realPath = fs::weakly_canonical(path, error);
  if (error || !LiesStrictlyBelow(realPath, real_)) return std::nullopt;
  return path.string();
}

// The steps of path below the folder, up to the first that does not exist,
// are no symbolic links: then the real path is the real folder followed by
// those steps. False also when a step cannot be looked at.
bool TConfinedFolder::LinkFreeBelowFolder(const fs::path& path) const {
  std::string prefix = normal_.string();
  auto step = path.begin();
  for (auto f = normal_.begin(); f != normal_.end(); ++f) ++step;
  for (; step != path.end(); ++step) {
    if (step->empty()) continue;
    if (prefix.back() != '/') prefix += '/';
    prefix += step->string();
    struct stat info {};
    if (::lstat(prefix.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(info.st_mode)) return false;
  }
  return true;
}

std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view relative) {
  return TConfinedFolder(folder).Resolve(relative);
}

}  // namespace vorlin
