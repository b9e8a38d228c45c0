// A real SMTP server for tests of code that sends mail: a python3/aiosmtpd
// child process on a free loopback port that keeps every accepted message as
// a file, read back here with its envelope, raw text, headers and bodies
// decoded by an independent mail parser. Every wait is bounded.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Certs.h"
#include "tests/support/TempDir.h"

namespace vorlin::test {
class TChildProcess;
}

namespace vorlin::testing {

struct SmtpBody {
  std::string contentType;  // "text/plain", "text/html", ...
  std::string charset;      // as declared, lower case
  std::string transferEncoding;
  std::string text;  // decoded
};

struct SmtpMessage {
  std::string envelopeFrom;
  std::vector<std::string> recipients;  // envelope, in the order given
  std::string raw;                      // as received, CRLF line ends
  // In their order, RFC 2047 words decoded.
  std::vector<std::pair<std::string, std::string>> headers;
  // Leaf parts of the message in their order (one for a single-part one).
  std::vector<SmtpBody> bodies;
  std::string authUser;  // the login that authenticated, empty without AUTH
  bool tls = false;      // the message came over an encrypted connection
  std::string parseError;

  // First header of that name (any case); empty when there is none.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct SmtpSinkOptions {
  enum class Tls { None, StartTls, ImplicitTls };

  // A user name makes AUTH (LOGIN or PLAIN) required before MAIL.
  std::string user;
  std::string password;
  Tls tls = Tls::None;
  // With StartTls: MAIL before STARTTLS is refused.
  bool requireStartTls = false;
  // MAIL FROM with this address (any case) gets "550 Sender refused".
  std::string refusedSender;
  // Accepts connections and never answers (a hung server).
  bool stall = false;

  // Chained set-up (designated initializers of this struct trip GCC's
  // missing-initializer warning): SmtpSinkOptions().Auth("u", "p").StartTls().
  SmtpSinkOptions& Auth(std::string userName, std::string userPassword) {
    user = std::move(userName);
    password = std::move(userPassword);
    return *this;
  }
  SmtpSinkOptions& StartTls(bool required = false) {
    tls = Tls::StartTls;
    requireStartTls = required;
    return *this;
  }
  SmtpSinkOptions& WithTls(Tls mode) {
    tls = mode;
    return *this;
  }
  SmtpSinkOptions& RefuseSender(std::string address) {
    refusedSender = std::move(address);
    return *this;
  }
  SmtpSinkOptions& Stall() {
    stall = true;
    return *this;
  }
};

class SmtpSink {
 public:
  // Starts the server; throws std::runtime_error when it does not come up.
  explicit SmtpSink(SmtpSinkOptions options = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // Start() again after Stop() listens on the same port, keeping the messages.
  void Start();
  void Stop();
  bool Running() const;

  int Port() const { return port_; }
  // The server's certificate (self-signed for localhost and 127.0.0.1),
  // empty without TLS; a client trusts it as its CA file.
  const std::string& CertificateFile() const { return certificate_.certFile; }

  // The messages received so far, oldest first.
  std::vector<SmtpMessage> Messages() const;
  // Waits until at least n messages arrived or the bound passed; returns
  // what arrived either way (the caller checks the count).
  std::vector<SmtpMessage> WaitForMessages(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  std::vector<std::string> Command() const;

  SmtpSinkOptions options_;
  TempDir folder_;
  std::string messageFolder_;
  TestCertificate certificate_;
  int port_ = 0;
  std::unique_ptr<test::TChildProcess> process_;
};

}  // namespace vorlin::testing
