// The user cookie proves the login it names: its value is the account
// identity followed by "." and the HMAC-SHA256 (64 hexadecimal digits) of
// that identity under a secret of the installation. A value that anyone
// could write without the secret is no login.
//
// Instances behind one load balancer share the secret by naming one file.
#pragma once

#include <string>
#include <string_view>

namespace vorlin {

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
