// Keeping a path that comes from outside (a request, a model, an options
// file) inside the folder it is meant for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// The path that `relative` names below `folder`: "\" counts as "/", a leading
// "/" starts at the folder, and "." and ".." steps are resolved by name over
// the joined path. Returns folder + "/" + relative in that normal form (single
// separators, no "." or ".." steps), but only when it, with every symbolic
// link of its existing part followed, lies strictly below the folder (itself
// followed through its links; whole folder names, so "/srv/www2" is not below
// "/srv/www"). Nothing for the folder itself, for a folder that does not
// exist, for an empty folder and for a NUL in either text. What the returned
// path names need not exist.
std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view relative);

}  // namespace vorlin
