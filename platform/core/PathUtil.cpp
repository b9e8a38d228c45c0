#include "platform/core/PathUtil.h"

#include <algorithm>
#include <filesystem>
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

}  // namespace

std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view relative) {
  if (folder.empty() || folder.find('\0') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos)
    return std::nullopt;

  std::string joined(folder);
  joined += '/';
  for (char c : relative) joined += c == '\\' ? '/' : c;
  const fs::path path = fs::path(joined).lexically_normal();

  // Following the links of both sides is what makes a link that points out
  // of the folder, or a ".." that climbs past a linked folder, count as outside.
  std::error_code error;
  const fs::path realFolder = fs::canonical(fs::path(folder), error);
  if (error) return std::nullopt;
  const fs::path realPath = fs::weakly_canonical(path, error);
  if (error || !LiesStrictlyBelow(realPath, realFolder)) return std::nullopt;
  return path.string();
}

}  // namespace vorlin
