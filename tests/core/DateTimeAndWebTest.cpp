/*
 * Checks the date conversions of DateTime.h and the HTTP helpers of HTTPApp.h: serial day numbers
 * and their decoding, HTTP date formatting and parsing, percent-decoding, and the text of cookie
 * headers.
 */
#include <gtest/gtest.h>

#include "platform/core/DateTime.h"
#include "platform/web/HTTPApp.h"

namespace vorlin {
namespace {

TEST(DateTime, EncodeDecodeRoundTrip) {
  struct Case {
    int y, mo, d, h, mi, s;
    double serial;  // whole days since 30.12.1899
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0}, {1900, 1, 1, 0, 0, 0, 2}, {1970, 1, 1, 0, 0, 0, 25569},
      {2000, 2, 29, 12, 0, 0, 36585}, {2026, 12, 12, 23, 59, 59, 46368},
  };
  for (const auto& c : cases) {
    TDateTime v = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
    // The cast keeps only the whole days. The time of day sits in the fraction, so 12:00 becomes
    // 36585.5, and decoding must give the time back exactly.
    EXPECT_EQ(static_cast<long long>(v), static_cast<long long>(c.serial)) << c.y << "-" << c.mo << "-" << c.d;
    DateParts p = DecodeDateTime(v);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.mo);
    EXPECT_EQ(p.day, c.d);
    EXPECT_EQ(p.hour, c.h);
    EXPECT_EQ(p.minute, c.mi);
    EXPECT_EQ(p.second, c.s);
  }
  EXPECT_EQ(DecodeDateTime(EncodeDateTime(2026, 12, 12)).dayOfWeek, 6);  // a Saturday
}

TEST(DateTime, HttpDates) {
  // One Unix time formats in RFC 1123 form and parses back from all three HTTP date forms: RFC
  // 1123, RFC 850 and asctime.
  EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    auto t = ParseHttpDate(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(*t, 784111777) << text;
  }
  EXPECT_FALSE(ParseHttpDate("yesterday").has_value());
  EXPECT_FALSE(ParseHttpDate("").has_value());
}

TEST(HTTPDecode, EscapesAndErrors) {
  EXPECT_EQ(HTTPDecode("%7B3F2504E0%7D+x"), "{3F2504E0} x");
  try {
    HTTPDecode("ab%4");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // Position 3 is the zero-based index of the '%' that has only one hex digit after it.
    EXPECT_STREQ(e.what(), "Error decoding URL style (%XX) encoded string at position 3");
  }
  EXPECT_THROW(HTTPDecode("%zz"), std::runtime_error);
}

TEST(Cookie, HeaderValueForms) {
  TCookie session{"ZMQSESSIONID", "{A-B}", "", "/", kDateNotSet, false, false, ""};
  // The braces are encoded in lowercase hex. An empty domain and an unset expiry are left out, and
  // the path follows the value.
  EXPECT_EQ(session.HeaderValue(), "ZMQSESSIONID=%7bA-B%7d; path=/");
  TCookie persistent{"ZMQCGIUSERID", "a b@c!", "example.org", "/app/", EncodeDateTime(2027, 1, 5, 8, 9, 10),
                     true, false, ""};
  // The space becomes '+' while '@' and '!' stay as they are. The expiry uses the HTTP date form,
  // and secure comes last.
  EXPECT_EQ(persistent.HeaderValue(),
            "ZMQCGIUSERID=a+b@c!; domain=example.org; path=/app/; expires=Tue, 05 Jan 2027 08:09:10 GMT; secure");
  TCookie bare{"x", "", "", "", kDateNotSet, false, false, ""};
  EXPECT_EQ(bare.HeaderValue(), "x=");
  TCookie guarded{"u", "1", "", "/", kDateNotSet, true, true, "Lax"};
  // The flags follow the path in a fixed order: secure, HttpOnly, then SameSite.
  EXPECT_EQ(guarded.HeaderValue(), "u=1; path=/; secure; HttpOnly; SameSite=Lax");
}

}  // namespace
}  // namespace vorlin
