/*
 * Builds and owns one OpenSSL server context. The constructor sets the protocol floor and verify
 * mode, then loads the certificate chain, the private key and the optional root file in that
 * order. On any failure it frees the context and throws through Fail, which appends OpenSSL's last
 * queued reason. The password lives in a local copy that the callback can reach only while the key
 * loads.
 */
#include "platform/http/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <stdexcept>

namespace vorlin {

namespace {
// OpenSSL's reason for the last failure of this thread, and a clean queue.
std::string LastOpenSslError() {
  // The last queued error is the most recent one. The queue is cleared afterwards so that a later
  // failure does not report a stale reason.
  unsigned long code = ERR_peek_last_error();
  std::string reason;
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    reason = buf;
  }
  ERR_clear_error();
  return reason.empty() ? std::string("unknown error") : reason;
}

[[noreturn]] void Fail(const std::string& what, const std::string& file) {
  std::string message = what;
  if (!file.empty()) message += " " + file;
  throw std::runtime_error(message + ": " + LastOpenSslError());
}

// The key's password reaches OpenSSL only here, never through a message.
int PasswordCallback(char* buf, int size, int /*rwflag*/, void* userdata) {
  const auto* password = static_cast<const std::string*>(userdata);
  if (password == nullptr || size <= 0) return 0;
  int length = static_cast<int>(password->size());
  // OpenSSL's buffer size caps the copy: a 40-byte password offered a 32-byte buffer passes its
  // first 32 bytes. Returning 0 means no password.
  if (length > size) length = size;
  std::memcpy(buf, password->data(), static_cast<size_t>(length));
  return length;
}

int AcceptEveryPeer(int /*preverified*/, X509_STORE_CTX* /*ctx*/) { return 1; }
}  // namespace

TTlsContext::TTlsContext(const TTlsSettings& settings) : ctx_(SSL_CTX_new(TLS_server_method())) {
  if (ctx_ == nullptr) Fail("Could not create the TLS context", "");
  try {
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, AcceptEveryPeer);
    SSL_CTX_set_verify_depth(ctx_, 2);

    if (settings.CertFile.empty() || SSL_CTX_use_certificate_chain_file(ctx_, settings.CertFile.c_str()) != 1)
      Fail("Could not load certificate file", settings.CertFile);

    // The callback sees a copy that is wiped as soon as the key is loaded.
    std::string password = settings.Password;
    SSL_CTX_set_default_passwd_cb(ctx_, PasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(ctx_, &password);
    int keyLoaded =
        settings.KeyFile.empty() ? 0 : SSL_CTX_use_PrivateKey_file(ctx_, settings.KeyFile.c_str(), SSL_FILETYPE_PEM);
    // The callback and pointer are removed before the copy is wiped and leaves scope, so no later
    // load on this context can reach the dead string.
    SSL_CTX_set_default_passwd_cb_userdata(ctx_, nullptr);
    SSL_CTX_set_default_passwd_cb(ctx_, nullptr);
    OPENSSL_cleanse(password.data(), password.size());
    if (keyLoaded != 1) Fail("Could not load key file", settings.KeyFile);
    // The match can only be checked once both the certificate and the key are loaded.
    if (SSL_CTX_check_private_key(ctx_) != 1) Fail("Key does not match certificate", settings.KeyFile);

    if (!settings.RootCertFile.empty() &&
        SSL_CTX_load_verify_locations(ctx_, settings.RootCertFile.c_str(), nullptr) != 1)
      Fail("Could not load root certificate file", settings.RootCertFile);
  } catch (...) {
    // A destructor does not run for a constructor that throws, so the context is freed here before
    // the error propagates.
    SSL_CTX_free(ctx_);
    throw;
  }
}

TTlsContext::~TTlsContext() { SSL_CTX_free(ctx_); }

}  // namespace vorlin
