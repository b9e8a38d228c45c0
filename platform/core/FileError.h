// The error of a file that cannot be opened, read, created or written. Its
// message names the file ("Cannot open file \"/srv/app/templates/x.html\""):
// a text for the operator, which a page shows no visitor.
#pragma once

#include <stdexcept>

namespace vorlin {

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorlin
