// The one exception type of the data-access layer. Database errors carry the
// database's own message text unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlin {

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorlin
