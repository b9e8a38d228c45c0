#include "platform/web/HTTPApp.h"

#include <cstdio>
#include <stdexcept>

#include "platform/core/TextUtil.h"

namespace vorlin {

TMethodType MethodTypeFromString(const std::string& method) {
  if (method == "GET") return TMethodType::mtGet;
  if (method == "POST") return TMethodType::mtPost;
  if (method == "HEAD") return TMethodType::mtHead;
  if (method == "PUT") return TMethodType::mtPut;
  return TMethodType::mtAny;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ParseFields(const std::string& text, TStringList& out) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string::npos) amp = text.size();
    if (amp > start) out.Add(HTTPDecode(text.substr(start, amp - start)));
    start = amp + 1;
  }
}

std::string CookieEncode(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '!' ||
        c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
}  // namespace

std::string HTTPDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0)
        throw std::runtime_error("Error decoding URL style (%XX) encoded string at position " +
                                 std::to_string(i + 1));
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

int64_t TWebRequest::GetIntegerVariable(int index) {
  auto v = ParseInt64(Trim(GetStringVariable(index)));
  return v ? *v : -1;
}

TDateTime TWebRequest::GetDateVariable(int index) {
  std::string text = Trim(GetStringVariable(index));
  if (text.empty()) return kDateNotSet;
  auto t = ParseHttpDate(text);
  return t ? UnixToDateTime(*t) : kDateNotSet;
}

TStringList& TWebRequest::QueryFields() {
  if (!queryParsed_) {
    queryParsed_ = true;
    ParseFields(Query(), queryFields_);
  }
  return queryFields_;
}

TStringList& TWebRequest::ContentFields() {
  if (!contentParsed_) {
    contentParsed_ = true;
    if (StartsText("application/x-www-form-urlencoded", ContentType())) ParseFields(Content(), contentFields_);
  }
  return contentFields_;
}

std::string TCookie::HeaderValue() const {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string s = CookieEncode(Name) + "=" + CookieEncode(Value) + "; ";
  if (!Domain.empty()) s += "domain=" + Domain + "; ";
  if (!Path.empty()) s += "path=" + Path + "; ";
  if (Expires != kDateNotSet) {
    DateParts p = DecodeDateTime(Expires);
    char buf[64];
    std::snprintf(buf, sizeof buf, "expires=%s, %02d %s %04d %02d:%02d:%02d GMT; ", kDays[p.dayOfWeek], p.day,
                  kMonths[p.month - 1], p.year, p.hour, p.minute, p.second);
    s += buf;
  }
  if (Secure) s += "secure";
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "; ") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace vorlin
