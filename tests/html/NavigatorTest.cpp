/*
 * Checks the paging form that HtmlNavigator builds: hidden inputs carrying request fields, a frame
 * table, the count text, four link cells and a jump box. Lines and LinkCells build the inputs and
 * the expected cells. FieldsOfFirstLink reads a link back as a browser would, so the last test can
 * check that names and values survive both entity and URL encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/html/acgiHtml.h"
#include "platform/web/HTTPApp.h"

namespace vorlin {
namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}

// The four link cells of a navigator, in order.
std::string LinkCells(const std::string& first, const std::string& previous, const std::string& next,
                      const std::string& last) {
  std::string r;
  for (const std::string* link : {&first, &previous, &next, &last})
    r += "<td width=\"5%\" CLASS=navigator>" + *link + "</td>\r\n";
  return r;
}

// A zero or negative record count gives an empty string.
TEST(HtmlNavigator, EmptyWithoutRecords) {
  EXPECT_EQ(HtmlNavigator("/ShowList", TStringList(), 10, 1, 0, nullptr), "");
  EXPECT_EQ(HtmlNavigator("/ShowList", TStringList(), 10, 1, -3, nullptr), "");
}

TEST(HtmlNavigator, FirstPageOfTwentyFiveRecords) {
  // ITEM_NO, page_no, actionresult, BTN_go and the empty field are left out of both the hidden
  // inputs and the links, and rows gets its own input after the others. Link values are
  // URL-encoded, with '&' written as &amp; inside the attribute, while hidden values are
  // entity-encoded.
  TStringList fields = Lines({"EID={abc}", "rows=10", "ITEM_NO=1", "page_no=2", "actionresult=ok", "BTN_go=Go",
                              "empty=", "Q=a&b \"c\""});
  // Every link is this prefix plus a target item; on page one only next (11) and last (21) are
  // links.
  const std::string link = "/ShowList?EID=%7Babc%7D&amp;Q=a%26b%20%22c%22&amp;rows=10&amp;item_no=";
  EXPECT_EQ(HtmlNavigator("/ShowList", fields, 10, 1, 25, nullptr),
            "<form action=\"/ShowList\" method=\"get\" name=\"frm_goto\">\r\n"
            "<input type=hidden name=\"EID\" value=\"{abc}\">\r\n"
            "<input type=hidden name=\"Q\" value=\"a&amp;b &quot;c&quot;\">\r\n"
            "\r\n"
            "<input type=hidden name=\"rows\" value=\"10\">\r\n"
            "<table align=\"center\" border=\"1\"  cellpadding=\"1\" cellspacing=\"0\" width=\"90%\" "
            "bgcolor=\"#FFFFFF\">\r\n"
            "<tr><td>\r\n"
            "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width=\"100%\"><tr>\r\n"
            "<td width=\"50%\" CLASS=navigator>Nalezeno 25 položek. Položky 1 až 10 jsou zobrazeny.</td>\r\n" +
                LinkCells("&nbsp;", "&nbsp;", "<A HREF=\"" + link + "11\">další</A>",
                          "<A HREF=\"" + link + "21\">poslední</A>") +
                "<td align=\"right\" width=\"10%\" CLASS=navigator>Položka č.</td>\r\n"
                "<td width=\"10%\" CLASS=navigator><input type=\"text\" size=\"8\" name=\"item_no\"></td>\r\n"
                "<td width=\"10%\" CLASS=navigator><input type=\"submit\" name=\".button\"\r\n"
                "value=\"jdi na\"></td>\r\n"
                "</tr>\r\n"
                "</table></td></tr></table>\r\n"
                "</form>\r\n");
}

TEST(HtmlNavigator, FrameParametersAndMiddlePage) {
  // IBORDER becomes cellpadding and IBORDERCOLOR becomes bgcolor. Quotes are stripped from values,
  // WIDTH gains '%' and BORDERCOLOR is written unquoted.
  TStringList params = Lines({"WIDTH=\"70\"", "align=left", "BORDER=0", "IBORDER=2", "IBORDERCOLOR=\"#EEEEEE\"",
                              "BORDERCOLOR=red"});
  std::string nav = HtmlNavigator("/ShowList", TStringList(), 10, 11, 25, &params);
  const std::string link = "/ShowList?rows=10&amp;item_no=";
  // Only the head up to the inner table is compared exactly; the rest is searched for the range
  // text and the links.
  EXPECT_EQ(nav.substr(0, nav.find("<tr><td>")),
            "<form action=\"/ShowList\" method=\"get\" name=\"frm_goto\">\r\n"
            "\r\n"
            "\r\n"
            "<input type=hidden name=\"rows\" value=\"10\">\r\n"
            "<table align=\"left\" border=\"0\" bordercolor=red cellpadding=\"2\" cellspacing=\"0\" width=\"70%\" "
            "bgcolor=\"#EEEEEE\">\r\n");
  EXPECT_NE(nav.find("Nalezeno 25 položek. Položky 11 až 20 jsou zobrazeny."), std::string::npos);
  EXPECT_NE(nav.find(LinkCells("<A HREF=\"" + link + "1\">první</A>", "<A HREF=\"" + link + "1\">předchozí</A>",
                               "<A HREF=\"" + link + "21\">další</A>", "<A HREF=\"" + link + "21\">poslední</A>")),
            std::string::npos);
}

TEST(HtmlNavigator, LinksAtTheEdges) {
  struct Case {
    int rows, firstItem, recordCount;
    const char* shown;  // "first to last"
    std::string first, previous, next, last;
  } cases[] = {
      // last page: no next/last links; previous goes one page back
      {10, 21, 25, "21 až 25", "1", "11", "", ""},
      // previous never goes below item 1
      {10, 5, 25, "5 až 14", "1", "1", "15", "21"},
      // a record count that fills whole pages: the last page starts at 21
      {10, 1, 30, "1 až 10", "", "", "11", "21"},
      // everything on one page: no links at all
      {10, 1, 7, "1 až 7", "", "", "", ""},
  };
  // An empty item means a cell with no link, written as &nbsp;.
  auto link = [](const std::string& item, const char* text) {
    return item.empty() ? std::string("&nbsp;") : "<A HREF=\"/L?rows=10&amp;item_no=" + item + "\">" + text + "</A>";
  };
  for (const auto& c : cases) {
    std::string nav = HtmlNavigator("/L", TStringList(), c.rows, c.firstItem, c.recordCount, nullptr);
    EXPECT_NE(nav.find(std::string("Položky ") + c.shown + " jsou"), std::string::npos) << c.shown;
    EXPECT_NE(nav.find(LinkCells(link(c.first, "první"), link(c.previous, "předchozí"), link(c.next, "další"),
                                 link(c.last, "poslední"))),
              std::string::npos)
        << c.shown;
  }
}

// The href of the first link (on a first page: "next"), read back as a
// browser would: the attribute's entities decoded, then the query split into
// decoded fields.
TStringList FieldsOfFirstLink(const std::string& nav) {
  const std::string marker = "<A HREF=\"";
  const size_t hrefStart = nav.find(marker) + marker.size();
  std::string href = nav.substr(hrefStart, nav.find('"', hrefStart) - hrefStart);
  // &amp; goes last, so text like '&amp;quot;' decodes once to '&quot;' rather than twice to a
  // quote.
  for (auto [entity, c] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (size_t p = href.find(entity); p != std::string::npos; p = href.find(entity, p + 1))
      href.replace(p, std::string(entity).size(), c);
  }
  TStringList fields;
  const std::string query = href.substr(href.find('?') + 1);
  size_t pos = 0;
  for (;;) {
    const size_t amp = query.find('&', pos);
    const std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    const size_t eq = item.find('=');
    // Decoding name and value separately keeps an encoded '=' or '&' from splitting the field.
    fields.Add(HTTPDecode(item.substr(0, eq)) + "=" + HTTPDecode(item.substr(eq + 1)));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return fields;
}

TEST(HtmlNavigator, AwkwardFieldsTravelWholeThroughLinksAndHiddenInputs) {
  // Each name or value holds a character with meaning in a URL or in HTML. The link must give back
  // exactly EID, the field, rows and item_no, and no raw tag may appear.
  struct Case {
    std::string name, value;
  } cases[] = {
      {"q", "a&b=c"},
      {"q", "#top"},
      {"q", "1+1 = 2"},
      {"q", "100% done"},
      {"q", "\"quoted\" <b>"},
      {"a&b", "v"},
      {"x\"><script>y", "v"},
      {"q", "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"},
  };
  for (const Case& c : cases) {
    const std::string nav = HtmlNavigator("/L", Lines({"EID=7", (c.name + "=" + c.value).c_str()}), 10, 1, 25, nullptr);
    EXPECT_EQ(nav.find("<script>"), std::string::npos) << nav;
    EXPECT_EQ(nav.find("<b>"), std::string::npos) << nav;
    const TStringList fields = FieldsOfFirstLink(nav);
    ASSERT_EQ(fields.Count(), 4) << c.name << " " << c.value;
    EXPECT_EQ(fields[0], "EID=7");
    EXPECT_EQ(fields.Names(1), c.name);
    EXPECT_EQ(fields.ValueFromIndex(1), c.value);
    EXPECT_EQ(fields[2], "rows=10");
    EXPECT_EQ(fields[3], "item_no=11");
    // Hidden inputs must carry the ZMQHTMLEncode form of both name and value.
    EXPECT_NE(nav.find("<input type=hidden name=\"" + ZMQHTMLEncode(c.name) + "\" value=\"" + ZMQHTMLEncode(c.value) +
                       "\">"),
              std::string::npos)
        << nav;
  }
}

}  // namespace
}  // namespace vorlin
