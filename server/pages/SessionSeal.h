// The browser session under the installation's secret (the one that seals
// the user cookie).
//
// A session ID stays a brace GUID, as the pages, the SQL parameters and the
// plug-ins' tables take it, but only this installation can make one: its
// first eight bytes are random, its last eight the start of their HMAC under
// the secret (with the version and variant bits of a random GUID). A GUID
// that a visitor made up is no session, so nobody can choose the session,
// and with it the security code, that the server then works with.
//
// Forms and action links of the server's pages carry the session's form
// token (kFormTokenField), which another site cannot know: a request that
// changes something is taken only with the token of its own session.
#pragma once

#include <string>
#include <string_view>

namespace vorlin {

// The request field of the form token.
inline constexpr char kFormTokenField[] = "ZMQTOKEN";

class TSessionSeal {
 public:
  explicit TSessionSeal(std::string secret) : secret_(std::move(secret)) {}
  // A seal under fresh random bytes (until the options know the secret).
  static TSessionSeal WithRandomSecret();

  // A new session ID in brace form. Throws std::runtime_error("CreateGUID
  // failed") when the system has no random bytes.
  std::string NewSessionID() const;
  // Whether NewSessionID of this secret made the ID (either letter case).
  bool IsIssued(std::string_view sessionID) const;

  // The form token of a session: 32 hexadecimal digits; empty for no session.
  std::string FormToken(std::string_view sessionID) const;
  // Whether token is the form token of a (non-empty) session; compared in
  // constant time.
  bool IsFormToken(std::string_view token, std::string_view sessionID) const;

 private:
  // The eight signature bytes for the eight random ones.
  std::string Signature(std::string_view randomBytes) const;

  std::string secret_;
};

}  // namespace vorlin
