// Handing a built message to an SMTP server (libcurl).
//
// Authentication: 0 none; 1 LOGIN or PLAIN, whichever the server offers, and
// only when a user name is set; 2 CRAM-MD5.
// Security: 0 plain text; 1 STARTTLS when the server offers it (opportunistic:
// the certificate is not checked, since such a link only guards against
// passive listeners); 2 STARTTLS required; 3 TLS from the first byte (smtps).
// With 2 and 3 the server's certificate is verified against the system's
// trusted certificates (or caFile) and must name the server.
#pragma once

#include <string>

#include "platform/mail/MailMessage.h"

namespace vorlin::mail {

enum TSmtpAuthType : int { smtpAuthNone = 0, smtpAuthLogin = 1, smtpAuthCramMd5 = 2 };
enum TSmtpSecurity : int { smtpPlain = 0, smtpStartTlsIfOffered = 1, smtpStartTlsRequired = 2, smtpImplicitTls = 3 };

// Bounds on a send, so that a server that stalls fails it in bounded time.
struct TSmtpTimeouts {
  long connectMilliseconds = 15000;  // up to the server's greeting (and TLS handshake)
  long totalMilliseconds = 60000;  // the whole conversation, connect included
};

struct TSmtpSettings {
  std::string server;
  int port = 25;
  int authType = smtpAuthLogin;
  std::string userName;
  std::string password;
  int security = smtpStartTlsIfOffered;
  TSmtpTimeouts timeouts;
  // PEM file of certificates to trust instead of the system's; empty for the system's.
  std::string caFile;
};

// Sends text to every envelope recipient. Raises EMailError with the
// transport's error and the server's last reply (never the password) when a
// setting is invalid or the server does not take the message.
void SendSmtp(const TSmtpSettings& settings, const TMailEnvelope& envelope, const std::string& text);

}  // namespace vorlin::mail
