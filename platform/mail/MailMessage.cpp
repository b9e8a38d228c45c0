#include "platform/mail/MailMessage.h"

#include <sys/random.h>

#include <algorithm>

#include "platform/core/TextUtil.h"

namespace vorlin::mail {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// 32 hexadecimal digits from the kernel's random source, for message
// identifiers and MIME boundaries that nothing else may repeat.
std::string RandomToken() {
  unsigned char bytes[16];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    throw EMailError("No random numbers for a message identifier");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) token += {kHex[b >> 4], kHex[b & 15]};
  return token;
}

// The most a header line may hold (RFC 5322 asks for 78 and allows 998);
// folding keeps to the first, so that nothing ever comes near the second.
constexpr size_t kHeaderLineLength = 78;
// The longest path SMTP carries (RFC 5321) less its angle brackets.
constexpr size_t kMaxAddressLength = 254;

// A header value is one line of text: a line break would let it add headers
// of its own, and other control characters (NUL above all) are no text a
// header may carry. A tab is text.
void RefuseControlCharacters(std::string_view what, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos)
    throw EMailError("The " + std::string(what) + " must not contain a line break");
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      throw EMailError("The " + std::string(what) + " must not contain a control character");
}

bool IsPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// Leaves the address alone apart from the checks that keep it one token on
// the SMTP command line and in the header.
std::string CheckedAddress(std::string_view address) {
  std::string a = Trim(address);
  if (a.empty()) throw EMailError("An e-mail address is empty");
  if (a.size() > kMaxAddressLength) throw EMailError("An e-mail address is longer than 254 characters");
  if (a.find('@') == std::string::npos || a.find_first_of(" \t<>\",;()") != std::string::npos)
    throw EMailError("'" + a + "' is not an e-mail address");
  return a;
}

std::string UnquotedName(std::string_view text) {
  std::string name = Trim(text);
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  std::string inner;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] == '\\' && i + 2 < name.size()) ++i;
    inner += name[i];
  }
  return inner;
}

// A name needs quotes unless it is plain words.
std::string QuotedName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Plain text folded at its blanks (a line break put before a blank that
// follows a word, which unfolding takes out again) so that no line, the
// header's name included, is longer than kHeaderLineLength. Empty when a
// word is too long to fit a line.
std::string FoldedAtBlanks(std::string_view text, size_t firstLineUsed) {
  std::string out;
  size_t lineLength = firstLineUsed;
  size_t pos = 0;
  while (pos < text.size()) {
    // The next piece: a run of blanks and the word after it.
    size_t wordStart = text.find_first_not_of(" \t", pos);
    if (wordStart == std::string_view::npos) wordStart = text.size();
    size_t wordEnd = text.find_first_of(" \t", wordStart);
    if (wordEnd == std::string_view::npos) wordEnd = text.size();
    std::string_view piece = text.substr(pos, wordEnd - pos);
    if (lineLength + piece.size() > kHeaderLineLength && pos > 0 && wordStart > pos && wordStart < text.size()) {
      out += kCrlf;
      lineLength = 0;
    }
    if (lineLength + piece.size() > kHeaderLineLength) return {};
    out += piece;
    lineLength += piece.size();
    pos = wordEnd;
  }
  return out;
}

// Where a UTF-8 text may be cut: never inside a character.
size_t CharacterBoundaryBefore(std::string_view text, size_t limit) {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

// Quoted-printable lines (RFC 2045): at most 76 characters, "=" soft breaks;
// a leading "." is encoded too so that no transport ever mistakes a line for
// the end of the data.
std::string QuotedPrintable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t lineLength = 0;
  auto put = [&](std::string_view piece) {
    if (lineLength + piece.size() > 75) {
      out += "=\r\n";
      lineLength = 0;
    }
    out += piece;
    lineLength += piece.size();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // CR LF, a lone LF and a lone CR all end a line, and every line goes out
    // ended by CR LF: a bare CR or LF in the data is no line end to a mail
    // server, and some refuse the message for it.
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kCrlf;
      lineLength = 0;
      continue;
    }
    bool lineEnd = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
    bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
    if (c == '.' && lineLength == 0) literal = false;
    if (literal) {
      put(std::string_view(text.data() + i, 1));
    } else {
      char escaped[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      put(std::string_view(escaped, 3));
    }
  }
  return out;
}

std::string TextPart(std::string_view contentType, std::string_view body) {
  std::string encoded = QuotedPrintable(body);
  // A part ends with a line end; one the text has is not doubled.
  if (!encoded.ends_with(kCrlf)) encoded += kCrlf;
  return "Content-Type: " + std::string(contentType) + "; charset=utf-8\r\n" +
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + encoded;
}

std::string Body(const TMailContent& content) {
  bool plain = !content.plainBody.empty(), html = !content.htmlBody.empty();
  if (!(plain && html)) return html ? TextPart("text/html", content.htmlBody) : TextPart("text/plain", content.plainBody);
  // Random, so that no body line can be mistaken for the boundary. The line
  // end before each delimiter belongs to the delimiter, not to the part.
  std::string boundary = "=_part_" + RandomToken();
  return "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n" +
         "This is a multi-part message in MIME format.\r\n" + "--" + boundary + "\r\n" +
         TextPart("text/plain", content.plainBody) + "\r\n--" + boundary + "\r\n" +
         TextPart("text/html", content.htmlBody) + "\r\n--" + boundary + "--\r\n";
}

// RFC 5322 date in UTC, independent of the process locale.
std::string MailDate(std::time_t date) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  ::gmtime_r(&date, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[t.tm_wday], t.tm_mday,
                kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string MessageId(const std::string& senderAddress) {
  return "<" + RandomToken() + senderAddress.substr(senderAddress.find('@')) + ">";
}

std::string AddressListHeader(const std::vector<TMailAddress>& addresses) {
  std::string out;
  for (const TMailAddress& a : addresses) out += (out.empty() ? "" : ",\r\n ") + FormatMailAddress(a);
  return out;
}

void AddRecipients(const std::vector<TMailAddress>& addresses, std::vector<std::string>& recipients) {
  for (const TMailAddress& a : addresses) {
    bool known = std::any_of(recipients.begin(), recipients.end(),
                             [&](const std::string& r) { return SameText(r, a.address); });
    if (!known) recipients.push_back(a.address);
  }
}

}  // namespace

TMailAddress ParseMailAddress(std::string_view text) {
  RefuseControlCharacters("e-mail address", text);
  size_t open = text.rfind('<');
  if (open == std::string_view::npos) return {"", CheckedAddress(text)};
  size_t close = text.find('>', open);
  if (close == std::string_view::npos || !TrimView(text.substr(close + 1)).empty())
    throw EMailError("'" + std::string(text) + "' is not an e-mail address");
  std::string name = UnquotedName(text.substr(0, open));
  if (name.find_first_of("<>") != std::string::npos)
    throw EMailError("'" + std::string(text) + "' is not an e-mail address");
  return {name, CheckedAddress(text.substr(open + 1, close - open - 1))};
}

std::vector<TMailAddress> ParseMailAddressList(std::string_view text) {
  RefuseControlCharacters("e-mail address", text);
  std::vector<TMailAddress> addresses;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i < text.size() && (quoted || (text[i] != ',' && text[i] != ';'))) continue;
    std::string_view entry = TrimView(text.substr(start, i - start));
    if (!entry.empty()) addresses.push_back(ParseMailAddress(entry));
    start = i + 1;
  }
  return addresses;
}

std::string EncodeHeaderWords(std::string_view utf8) {
  if (IsPlainAscii(utf8)) return std::string(utf8);
  return EncodedWords(utf8);
}

std::string HeaderText(std::string_view utf8, size_t firstLineUsed) {
  if (IsPlainAscii(utf8)) {
    std::string folded = FoldedAtBlanks(utf8, firstLineUsed);
    if (!folded.empty() || utf8.empty()) return folded;
  }
  return EncodedWords(utf8);
}

std::string EncodedWords(std::string_view utf8) {
  // 45 bytes make 60 Base64 characters: an encoded word of at most 72, within
  // the 75 allowed, on a folded line of its own.
  std::string out;
  while (!utf8.empty()) {
    size_t cut = CharacterBoundaryBefore(utf8, 45);
    if (cut == 0) cut = std::min<size_t>(utf8.size(), 45);
    out += (out.empty() ? "" : "\r\n ") + ("=?utf-8?B?" + Base64Encode(utf8.substr(0, cut)) + "?=");
    utf8.remove_prefix(cut);
  }
  return out;
}

std::string FormatMailAddress(const TMailAddress& address) {
  if (address.name.empty()) return address.address;
  std::string name = IsPlainAscii(address.name) ? QuotedName(address.name) : EncodedWords(address.name);
  // A quoted name too long for a line is folded at its blanks (a quoted
  // string may be), or, with a word too long for a line, encoded.
  if (IsPlainAscii(address.name) && name.size() > kHeaderLineLength - 8) {
    std::string folded = FoldedAtBlanks(name, 8);
    name = folded.empty() ? EncodedWords(address.name) : std::move(folded);
  }
  return name + " <" + address.address + ">";
}

TBuiltMail BuildMail(const TMailContent& content, std::time_t date) {
  RefuseControlCharacters("subject", content.subject);
  RefuseControlCharacters("mailer name", content.agent);
  if (Trim(content.from).empty()) throw EMailError("The sender's e-mail address is not set");
  TMailAddress from = ParseMailAddress(content.from);
  std::vector<TMailAddress> to = ParseMailAddressList(content.to);
  std::vector<TMailAddress> bcc = ParseMailAddressList(content.bcc);
  if (to.empty() && bcc.empty()) throw EMailError("The message has no recipient");

  TBuiltMail mail;
  mail.envelope.sender = from.address;
  AddRecipients(to, mail.envelope.recipients);
  AddRecipients(bcc, mail.envelope.recipients);

  std::string& text = mail.text;
  text += "Date: " + MailDate(date) + "\r\n";
  text += "From: " + FormatMailAddress(from) + "\r\n";
  if (!to.empty()) text += "To: " + AddressListHeader(to) + "\r\n";
  text += "Subject: " + HeaderText(content.subject, 9) + "\r\n";
  text += "Message-ID: " + MessageId(from.address) + "\r\n";
  if (!content.agent.empty()) text += "X-Mailer: " + HeaderText(content.agent, 10) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += Body(content);
  return mail;
}

}  // namespace vorlin::mail
