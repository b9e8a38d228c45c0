// An e-mail message as the mail component sends it: the envelope (sender and
// every recipient, Bcc included) and the text that goes over the wire
// (headers, MIME structure, encoded bodies, CRLF line ends).
//
// Header values come from callers that copy them from forms and settings, so
// a CR or LF in any of them is refused: it would let the value add headers
// of its own (or a whole second message) to the one sent; so is any other
// control character. Long values are folded (or sent as encoded words), so
// that no header line is longer than 78 characters where a line break can
// be put; body lines all end with CR LF, whatever line ends the text has.
#pragma once

#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::mail {

// A message that cannot be built; the text says which value is wrong.
class EMailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One address of a header: display name (UTF-8, may be empty) and address.
struct TMailAddress {
  std::string name;
  std::string address;
};

// Reads `"Name" <a@b>`, `Name <a@b>`, `<a@b>` or `a@b`. Raises EMailError for
// CR/LF, an address without "@", or text around the angle brackets that
// cannot be a name.
TMailAddress ParseMailAddress(std::string_view text);
// A list separated by "," or ";" (not inside double quotes); empty entries
// are skipped.
std::vector<TMailAddress> ParseMailAddressList(std::string_view text);

struct TMailContent {
  std::string from;     // one address in any form ParseMailAddress reads
  std::string to;       // list
  std::string bcc;      // list; envelope only
  std::string subject;  // UTF-8
  std::string plainBody;
  std::string htmlBody;
  std::string agent;  // X-Mailer, left out when empty
};

struct TMailEnvelope {
  std::string sender;                   // bare address
  std::vector<std::string> recipients;  // bare addresses, To then Bcc
};

struct TBuiltMail {
  TMailEnvelope envelope;
  std::string text;
};

// Builds the message dated `date` (UTC seconds). Raises EMailError for a
// missing sender or recipient, an address longer than 254 characters and
// any control character in a header value.
TBuiltMail BuildMail(const TMailContent& content, std::time_t date);

// Header-value helpers, exposed for their tests.
// An RFC 2047 "B" encoded word sequence for non-ASCII text; ASCII text as it is.
std::string EncodeHeaderWords(std::string_view utf8);
// Encoded words for any text, each on a folded line of its own.
std::string EncodedWords(std::string_view utf8);
// An unstructured header's value (Subject, X-Mailer) after firstLineUsed
// characters of its line: ASCII text folded at its blanks; encoded words
// for other text and for ASCII with a word too long for a line.
std::string HeaderText(std::string_view utf8, size_t firstLineUsed);
// `Name <address>` with the name quoted or encoded as needed.
std::string FormatMailAddress(const TMailAddress& address);

}  // namespace vorlin::mail
