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
#include <stdexcept>

#include "platform/core/AtomicFile.h"

namespace vorlin {

namespace {

constexpr size_t kSecretBytes = 32;
constexpr size_t kSignatureDigits = 64;

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("No random bytes for the user cookie secret");
  return bytes;
}

std::string ReadSecret(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) CannotCreate(fileName, errno);
  const std::string secret = RandomBytes(kSecretBytes);
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAllToFd(fd, secret.data(), secret.size()) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  const bool linked = written && ::link(temporary.c_str(), fileName.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!written) CannotCreate(fileName, writeError);
  if (!linked && linkError != EEXIST) CannotCreate(fileName, linkError);
}

}  // namespace

TUserCookieSeal TUserCookieSeal::WithRandomSecret() { return TUserCookieSeal(RandomBytes(kSecretBytes)); }

std::string TUserCookieSeal::Signature(std::string_view identity) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
            reinterpret_cast<const unsigned char*>(identity.data()), identity.size(), digest, &length))
    throw std::runtime_error("Cannot sign the user cookie");
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string TUserCookieSeal::Seal(std::string_view identity) const {
  return std::string(identity) + "." + Signature(identity);
}

std::string TUserCookieSeal::Open(std::string_view sealed) const {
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

std::string LoadOrCreateCookieSecret(const std::string& fileName) {
  if (::access(fileName.c_str(), F_OK) != 0) CreateSecretFile(fileName);
  return ReadSecret(fileName);
}

}  // namespace vorlin
