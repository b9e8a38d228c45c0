/*
 * Sends one built message over SMTP with libcurl's easy interface. SendSmtp checks the settings
 * while forming the server URL and initialises curl once per process. It hands curl the envelope
 * as sender and recipient list and streams the text through ReadUpload. A failed transfer becomes
 * an EMailError carrying curl's message and the server's first refusal.
 */
#include "platform/mail/SmtpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/core/TextUtil.h"

namespace vorlin::mail {

namespace {

// Server threads may send at once, and curl_global_init must run only once per process, so
// std::call_once guards it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TEasy = std::unique_ptr<CURL, TEasyDeleter>;
using TList = std::unique_ptr<curl_slist, TListDeleter>;

// Borrows the message text, which must outlive curl_easy_perform; sent counts the bytes already
// handed to curl.
struct TUpload {
  const std::string& text;
  size_t sent = 0;
};

// Copies the next slice into curl's buffer; returning 0 once all is sent ends the upload. For
// example, 10,000 bytes through 4,096-byte buffers go as 4,096, 4,096, 1,808, then 0.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  size_t n = std::min(size * count, upload->text.size() - upload->sent);
  std::memcpy(buffer, upload->text.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

// The server's first refusal (a 4xx or 5xx reply) says why a send failed;
// what follows it is the goodbye. Only what the server says is looked at,
// never what is sent: that holds the credentials.
int KeepServerRefusal(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto& refusal = *static_cast<std::string*>(user);
  // For SMTP the incoming header data are the server's reply lines, so "550 5.1.1 User
  // unknown\r\n" is kept as "550 5.1.1 User unknown".
  if (type == CURLINFO_HEADER_IN && refusal.empty() && size > 0 && (data[0] == '4' || data[0] == '5'))
    refusal = Trim(std::string_view(data, size));
  return 0;
}

std::string LoginOptions(int authType) {
  switch (authType) {
    case smtpAuthLogin: return "AUTH=LOGIN;AUTH=PLAIN";
    case smtpAuthCramMd5: return "AUTH=CRAM-MD5";
    default: throw EMailError("Unknown SMTP authentication type " + std::to_string(authType));
  }
}

curl_usessl TlsUse(int security) {
  switch (security) {
    case smtpPlain: return CURLUSESSL_NONE;
    case smtpStartTlsIfOffered: return CURLUSESSL_TRY;
    case smtpStartTlsRequired:
    case smtpImplicitTls: return CURLUSESSL_ALL;
    default: throw EMailError("Unknown SMTP security setting " + std::to_string(security));
  }
}

std::string ServerUrl(const TSmtpSettings& s) {
  if (Trim(s.server).empty()) throw EMailError("The SMTP server is not set");
  // These characters would end or reshape the host part of the URL.
  if (s.server.find_first_of("/?#@ \r\n") != std::string::npos)
    throw EMailError("'" + s.server + "' is not an SMTP server name");
  if (s.port <= 0 || s.port > 65535) throw EMailError("SMTP port " + std::to_string(s.port) + " is not valid");
  bool ipv6 = s.server.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + s.server + "]" : s.server;
  return (s.security == smtpImplicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(s.port);
}

void SetAuthentication(CURL* curl, const TSmtpSettings& s) {
  // Without a user name no login is tried, so an unknown authType throws only when a user name is
  // set.
  if (s.authType == smtpAuthNone || s.userName.empty()) return;
  std::string options = LoginOptions(s.authType);
  curl_easy_setopt(curl, CURLOPT_USERNAME, s.userName.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
  curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, options.c_str());
}

void SetSecurity(CURL* curl, const TSmtpSettings& s) {
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(TlsUse(s.security)));
  // Certificates are checked only when TLS is mandatory; STARTTLS-if-offered encrypts without
  // verifying.
  bool verify = s.security == smtpStartTlsRequired || s.security == smtpImplicitTls;
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  if (!s.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
}

std::string FailureText(const TSmtpSettings& s, CURLcode code, const char* errorBuffer, const std::string& refusal) {
  std::string text = "Sending mail through " + s.server + ":" + std::to_string(s.port) + " failed: ";
  // Uses curl's detailed message when it wrote one, else the generic text for the code.
  text += errorBuffer[0] ? Trim(errorBuffer) : curl_easy_strerror(code);
  if (!refusal.empty()) text += " (server: " + refusal + ")";
  return text;
}

}  // namespace

void SendSmtp(const TSmtpSettings& settings, const TMailEnvelope& envelope, const std::string& text) {
  // Built first, so bad settings throw before any curl state exists.
  std::string url = ServerUrl(settings);
  InitCurlOnce();
  TEasy curl(curl_easy_init());
  if (!curl) throw EMailError("Cannot start an SMTP transfer");
  CURL* c = curl.get();

  TList recipients;
  // curl_slist_append returns the list's head, which after the first entry is the one already
  // owned; releasing before reset keeps reset from freeing it.
  for (const std::string& r : envelope.recipients) {
    curl_slist* grown = curl_slist_append(recipients.get(), r.c_str());
    if (!grown) throw EMailError("Out of memory for the recipient list");
    (void)recipients.release();
    recipients.reset(grown);
  }
  std::string mailFrom = "<" + envelope.sender + ">";
  TUpload upload{text};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::string refusal;

  // The recipient list, upload state, error buffer and refusal text are used in place during
  // curl_easy_perform, so they are locals that live until it returns.
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  // The debug function that catches the server's refusal is only called in verbose mode.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, KeepServerRefusal);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &refusal);
  // Threads of the server send mail; curl must not use signals for its time-outs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.timeouts.connectMilliseconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.timeouts.totalMilliseconds);
  SetAuthentication(c, settings);
  SetSecurity(c, settings);

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) throw EMailError(FailureText(settings, code, errorBuffer, refusal));
}

}  // namespace vorlin::mail
