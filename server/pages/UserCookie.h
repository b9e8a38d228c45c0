// The user cookie proves the login it names: its value is the login (the
// account identity, when it was issued, whether it is persistent and a stamp
// of the account's password) followed by "." and the HMAC-SHA256 (64
// hexadecimal digits) of that text under a secret of the installation. A
// value that anyone could write without the secret is no login; the issue
// time and the password stamp let a login end with its lifetime, a logout or
// a new password.
//
// Instances behind one load balancer share the secret by naming one file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// HMAC-SHA256 of data under key, as 64 lower-case hexadecimal digits.
std::string HmacSha256Hex(std::string_view key, std::string_view data);

// What a user cookie says of its login.
struct TSealedLogin {
  std::string identity;    // the user ID the login gave
  int64_t issuedAt = 0;    // milliseconds since 1970 (UTC)
  bool persistent = false;  // a login the browser keeps beyond its session
  std::string passwordStamp;
};

class TUserCookieSeal {
 public:
  // A seal under the secret's bytes.
  explicit TUserCookieSeal(std::string secret) : secret_(std::move(secret)) {}
  // A seal under fresh random bytes: what it seals no other process accepts.
  static TUserCookieSeal WithRandomSecret();

  // The identity followed by its signature.
  std::string Seal(std::string_view identity) const;
  // The identity of a value that Seal made with the same secret; empty for
  // any other value.
  std::string Open(std::string_view sealed) const;

  // The login sealed: "identity.issuedAt.p.stamp" (p 1 for persistent, 0
  // otherwise) and its signature.
  std::string SealLogin(const TSealedLogin& login) const;
  // The login of a value that SealLogin made with the same secret; none for
  // any other value.
  std::optional<TSealedLogin> OpenLogin(std::string_view sealed) const;
  // 16 hexadecimal digits that change with the account's password and tell
  // nothing of it without the secret.
  std::string PasswordStamp(std::string_view account, std::string_view password) const;

 private:
  std::string Signature(std::string_view identity) const;

  std::string secret_;
};

// The secret bytes of the file. A missing file is created with 32 random
// bytes, readable by its owner only; when several processes create it at
// once, all of them end up with the one that was written first. Throws
// std::runtime_error when the file cannot be read or created, or holds fewer
// than 32 bytes.
std::string LoadOrCreateCookieSecret(const std::string& fileName);

}  // namespace vorlin
