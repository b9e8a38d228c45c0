#include "server/pages/SessionSeal.h"

#include <openssl/crypto.h>

#include "platform/core/Guid.h"
#include "platform/core/TextUtil.h"
#include "server/pages/UserCookie.h"

namespace vorlin {

namespace {

constexpr size_t kFormTokenDigits = 32;
// "{XXXXXXXX-XXXX-XXXX-" and "XXXX-XXXXXXXXXXXX}".
constexpr size_t kRandomPartLength = 18;
constexpr size_t kSignedPartStart = 20;
constexpr size_t kSignedPartLength = 17;

}  // namespace

TSessionSeal TSessionSeal::WithRandomSecret() {
  // Two random GUIDs give the 32 bytes of a secret.
  return TSessionSeal(GUIDToString(CreateGUID()) + GUIDToString(CreateGUID()));
}

std::string TSessionSeal::Signature(std::string_view randomPart) const {
  std::string hex = UpperCase(HmacSha256Hex(secret_, "session\n" + std::string(randomPart)));
  // The variant bits of a GUID (10 in the top bits of its ninth byte).
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int first = hex[0] <= '9' ? hex[0] - '0' : hex[0] - 'A' + 10;
  hex[0] = kHex[(first & 0x3) | 0x8];
  return hex.substr(0, 4) + "-" + hex.substr(4, 12);
}

std::string TSessionSeal::NewSessionID() const {
  // A random GUID has the version bits in its third group already.
  const std::string random = GUIDToString(CreateGUID()).substr(1, kRandomPartLength);
  return "{" + random + "-" + Signature(random) + "}";
}

bool TSessionSeal::IsIssued(std::string_view sessionID) const {
  TGUID ignored;
  if (!TryStringToGUID(sessionID, ignored)) return false;
  const std::string text = UpperCase(sessionID);
  const std::string expected = Signature(std::string_view(text).substr(1, kRandomPartLength));
  return CRYPTO_memcmp(expected.data(), text.data() + kSignedPartStart, kSignedPartLength) == 0;
}

std::string TSessionSeal::FormToken(std::string_view sessionID) const {
  if (sessionID.empty()) return {};
  return HmacSha256Hex(secret_, "form-token\n" + UpperCase(sessionID)).substr(0, kFormTokenDigits);
}

bool TSessionSeal::IsFormToken(std::string_view token, std::string_view sessionID) const {
  if (sessionID.empty() || token.size() != kFormTokenDigits) return false;
  const std::string expected = FormToken(sessionID);
  return CRYPTO_memcmp(expected.data(), token.data(), kFormTokenDigits) == 0;
}

}  // namespace vorlin
