/*
 * Checks MaskConnectionPasswords against a table of connection strings. The value of each Password
 * or Pwd key, in any letter case and with spaces around the key, must become three asterisks,
 * whether it is plain, double-quoted, single-quoted with doubled quotes, or braced with doubled
 * closing braces.
 */
#include "server/tools/ModelSummary.h"

#include <gtest/gtest.h>

namespace vorlin {
namespace {

TEST(MaskConnectionPasswordsTest, HidesEveryPasswordValue) {
  struct Case {
    const char* text;
    const char* masked;
  };
  // Keys inside a quoted value, and names that merely contain Password, are left alone.
  const Case cases[] = {
      {"Provider=PostgreSQL;User ID=u;Password=abc", "Provider=PostgreSQL;User ID=u;Password=***"},
      {"pwd=abc;User=x", "pwd=***;User=x"},
      {" PASSWORD = abc ;Server=s", " PASSWORD =***;Server=s"},
      {"Password=\"a;b\";User=x", "Password=***;User=x"},
      {"Password='it''s;x';A=1", "Password=***;A=1"},
      {"Pwd={a;b}}c};Server=s", "Pwd=***;Server=s"},
      {"Server=s;Password=\"open;rest=1", "Server=s;Password=***"},  // never closed: all of it hidden
      {"Password=a;x=1;PWD=b", "Password=***;x=1;PWD=***"},
      {"junk;Password=x;", "junk;Password=***;"},
      {"Password=;User=x", "Password=;User=x"},                          // no password to hide
      {"Data Source=\"a;Password=b\";Persist Security Info=False", "Data Source=\"a;Password=b\";Persist Security Info=False"},
      {"UserPassword=abc;Passwords=x", "UserPassword=abc;Passwords=x"},
      {"", ""},
  };
  // The input is streamed after the comparison so that a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(MaskConnectionPasswords(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace vorlin
