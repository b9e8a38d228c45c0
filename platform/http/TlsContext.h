// The TLS server context of an HTTPS listener over OpenSSL: the negotiating
// server method with TLS 1.2 as the lowest version, the certificate (chain)
// file, the private key (its password handed to OpenSSL only through the
// password callback), and the root certificate file as verify locations. No
// client certificate is requested.
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace vorlin {

struct TTlsSettings {
  std::string CertFile;
  std::string KeyFile;
  std::string RootCertFile;  // may be empty
  std::string Password;      // of the key file; may be empty
};

class TTlsContext {
 public:
  // Loads everything at once. Throws std::runtime_error naming the file and
  // OpenSSL's reason when a file is missing or unusable, the key does not
  // open with the password, or key and certificate do not belong together.
  // No message ever carries the password.
  explicit TTlsContext(const TTlsSettings& settings);
  ~TTlsContext();

  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  SSL_CTX* Handle() const { return ctx_; }

 private:
  SSL_CTX* ctx_;
};

}  // namespace vorlin
