// The exception types of the data-access layer. Database errors carry the
// database's own message text unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace vorlin {

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection was lost after a statement that commits its own work (one
// outside a transaction, or COMMIT) had gone out and before its answer came:
// the database may have carried it out or not. Work of a transaction that
// had not yet sent COMMIT is never reported so, since the database undoes it
// when the connection goes.
class EDatabaseOutcomeUnknown : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

}  // namespace vorlin
