// Keeping a path that comes from outside (a request, a model, an options
// file) inside the folder it is meant for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// A folder whose real location (every symbolic link followed) is looked up
// once, so that the many paths resolved against it later cost only a look at
// their own steps below the folder: one lstat per step as long as none is a
// symbolic link (a link is followed in full, as rare as it is).
//
// Resolve(relative): the path that `relative` names below the folder: "\"
// counts as "/", a leading "/" starts at the folder, and "." and ".." steps
// are resolved by name over the joined path. Returns folder + "/" + relative
// in that normal form (single separators, no "." or ".." steps), but only
// when it, with every symbolic link of its existing part followed, lies
// strictly below the folder (itself followed through its links; whole folder
// names, so "/srv/www2" is not below "/srv/www"). Nothing for the folder
// itself, for a folder that did not exist when the object was made, for an
// empty folder and for a NUL in either text. What the returned path names
// need not exist.
//
// Thread safety: Resolve only reads the object; any number of threads may call it.
class TConfinedFolder {
 public:
  TConfinedFolder() = default;
  explicit TConfinedFolder(std::string_view folder);

  std::optional<std::string> Resolve(std::string_view relative) const;

 private:
  bool LinkFreeBelowFolder(const std::filesystem::path& path) const;

  std::string folder_;               // as given
  std::filesystem::path normal_;     // folder_ in normal form, no trailing separator
  std::filesystem::path real_;       // empty: no such folder
  bool normalIsReal_ = false;        // normal_ leads where folder_ does
};

// TConfinedFolder(folder).Resolve(relative), for a single path.
std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view relative);

}  // namespace vorlin
