// Texts of plug-in pages and records, which are UTF-8 throughout.
#pragma once

#include <cstddef>
#include <string>

namespace vorlin {

// The first count characters (not bytes) of UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count);

}  // namespace vorlin
