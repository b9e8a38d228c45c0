// The main page's notice board: the registered users' board, then the
// role's, each trimmed, line breaks shown as <br>, the administrator's HTML
// left as it is.
#include "server/pages/CntxMainPage.h"

#include <gtest/gtest.h>

namespace vorlin {
namespace {

TEST(MainPageBoardTest, JoinsTheTwoBoards) {
  struct Case {
    const char* registered;
    const char* role;
    const char* board;
  } cases[] = {
      {"", "", ""},
      {" \r\n", "\r\n\t", ""},
      {"Vítejte", "", "Vítejte"},
      {"", "Sleva", "Sleva"},
      {"Vítejte\r\n", "\r\nSleva\r\n", "Vítejte<br>Sleva"},
      {"a\r\nb", "c\r\n\r\nd", "a<br>b<br>c<br><br>d"},
      {"<b>1 < 2 & 3</b>", "", "<b>1 < 2 & 3</b>"},  // not encoded
      {"a\nb", "", "a\nb"},                           // only CR LF is a line break
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainPageBoard(c.registered, c.role), c.board) << '"' << c.registered << "\" \"" << c.role << '"';
}

}  // namespace
}  // namespace vorlin
