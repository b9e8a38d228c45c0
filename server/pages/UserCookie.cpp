/*
 * Signs and checks user cookie values with HMAC-SHA256 under a per-installation secret, and loads
 * or creates the file that holds that secret. Seal appends "." and the 64-digit signature to a
 * text, and Open checks and strips it. SealLogin and OpenLogin layer the login fields on top of
 * those two. LoadOrCreateCookieSecret must run before a seal is built from a file: it creates the
 * file once, through a temporary name and a hard link, and then always reads what is under the
 * name.
 */
#include "server/pages/UserCookie.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <stdexcept>

#include "platform/core/AtomicFile.h"

namespace vorlin {

namespace {

constexpr size_t kSecretBytes = 32;
constexpr size_t kSignatureDigits = 64;

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  // RAND_bytes reports success with 1 only, so any other result means no usable randomness and no
  // secret is made.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("No random bytes for the user cookie secret");
  return bytes;
}

std::string ReadSecret(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file shorter than kSecretBytes is refused rather than padded, so a truncated file stops
  // start-up.
  if (secret.size() < kSecretBytes)
    throw std::runtime_error("The user cookie secret \"" + fileName + "\" holds fewer than 32 bytes");
  return secret;
}

[[noreturn]] void CannotCreate(const std::string& fileName, int error) {
  throw std::runtime_error("Cannot create file \"" + fileName + "\". " + std::strerror(error));
}

// Writes the whole secret under a temporary name and links it to its name,
// which fails when the name exists: a reader never sees a partial secret and
// a secret written first is never replaced.
void CreateSecretFile(const std::string& fileName) {
  std::string temporary = fileName + ".XXXXXX";
  // mkstemp replaces the six X characters with a unique suffix and opens the new file, so
  // concurrent creators never share a temporary.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) CannotCreate(fileName, errno);
  const std::string secret = RandomBytes(kSecretBytes);
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAllToFd(fd, secret.data(), secret.size()) && ::fsync(fd) == 0;
  // errno is saved before close and unlink, which may overwrite it, so the error reported is the
  // one from the step that failed.
  const int writeError = errno;
  ::close(fd);
  const bool linked = written && ::link(temporary.c_str(), fileName.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!written) CannotCreate(fileName, writeError);
  // EEXIST means another process linked its secret first; that is not an error, and ReadSecret
  // then reads the winner's bytes.
  if (!linked && linkError != EEXIST) CannotCreate(fileName, linkError);
}

}  // namespace

TUserCookieSeal TUserCookieSeal::WithRandomSecret() { return TUserCookieSeal(RandomBytes(kSecretBytes)); }

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), digest, &length))
    throw std::runtime_error("Cannot compute a signature");
  // Each digest byte becomes two digits, high nibble first; SHA-256 gives 32 bytes, hence 64
  // digits.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string TUserCookieSeal::Signature(std::string_view identity) const { return HmacSha256Hex(secret_, identity); }

std::string TUserCookieSeal::Seal(std::string_view identity) const {
  return std::string(identity) + "." + Signature(identity);
}

std::string TUserCookieSeal::Open(std::string_view sealed) const {
  // At least one identity character is required: for identity "u" the value is 66 characters and
  // the dot sits at index 1.
  if (sealed.size() <= kSignatureDigits + 1) return {};
  const size_t dot = sealed.size() - kSignatureDigits - 1;
  if (sealed[dot] != '.') return {};
  const std::string_view identity = sealed.substr(0, dot);
  const std::string expected = Signature(identity);
  // Compared in constant time, so that the signature cannot be guessed
  // digit by digit from answer times.
  if (CRYPTO_memcmp(expected.data(), sealed.data() + dot + 1, kSignatureDigits) != 0) return {};
  return std::string(identity);
}

std::string TUserCookieSeal::SealLogin(const TSealedLogin& login) const {
  return Seal(login.identity + "." + std::to_string(login.issuedAt) + "." + (login.persistent ? "1" : "0") + "." +
              login.passwordStamp);
}

std::optional<TSealedLogin> TUserCookieSeal::OpenLogin(std::string_view sealed) const {
  // A failed Open yields an empty payload, which has no dot, so it ends below as nullopt.
  const std::string payload = Open(sealed);
  // Read from the end: the identity is the rest.
  const size_t stampDot = payload.rfind('.');
  // The tail ".p.stamp" needs a flag dot two places before the stamp dot; stampDot of at least 4
  // keeps flagDot - 1 at 1 or more for the next search.
  if (stampDot == std::string::npos || stampDot < 4) return std::nullopt;
  const size_t flagDot = stampDot - 2;
  if (payload[flagDot] != '.' || (payload[flagDot + 1] != '0' && payload[flagDot + 1] != '1')) return std::nullopt;
  // For "u.17.1.ab": stampDot 6, flagDot 4, issuedDot 1, issued "17", identity "u". Dots inside
  // the identity survive because every search runs from the end.
  const size_t issuedDot = payload.rfind('.', flagDot - 1);
  if (issuedDot == std::string::npos || issuedDot == 0) return std::nullopt;
  TSealedLogin login;
  try {
    size_t used = 0;
    const std::string issued = payload.substr(issuedDot + 1, flagDot - issuedDot - 1);
    login.issuedAt = std::stoll(issued, &used);
    // stoll accepts a numeric prefix, so a check that all characters were used rejects text such
    // as "17x".
    if (used != issued.size()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  login.identity = payload.substr(0, issuedDot);
  login.persistent = payload[flagDot + 1] == '1';
  login.passwordStamp = payload.substr(stampDot + 1);
  return login;
}

std::string TUserCookieSeal::PasswordStamp(std::string_view account, std::string_view password) const {
  std::string text = "password\n";
  text.append(account).append("\n").append(password);
  // Account and password are separated by a newline, so different pairs do not join into the same
  // text.
  return HmacSha256Hex(secret_, text).substr(0, 16);
}

std::string LoadOrCreateCookieSecret(const std::string& fileName) {
  if (::access(fileName.c_str(), F_OK) != 0) CreateSecretFile(fileName);
  return ReadSecret(fileName);
}

}  // namespace vorlin
