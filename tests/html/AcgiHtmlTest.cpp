/*
 * Checks the HTML helpers: escaping of text with optional handling of blanks and line breaks, and
 * rendering of field values by mode and field type. It also covers tag and page builders compared
 * to exact strings, image detection by extension, parsing of table-tag parameters, and the two
 * template path resolvers. The last fixture builds a templates folder with symbolic links pointing
 * inside and outside it. It then checks which request names ResolveRequestTemplatePath accepts,
 * and with which message it refuses the others.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "common/html/acgiHtml.h"
#include "platform/core/AppPaths.h"
#include "platform/db/Connection.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using namespace std::string_literals;

// The double quote, <, > and & are escaped in every case, but the apostrophe is not. The second
// flag turns each blank into &nbsp;. The third turns \r\n and a lone \r into <br> while a lone \n
// stays, so \r\r\n\n gives <br><br> followed by a newline. A NUL byte ends the text, hence the s
// literals that keep it in the input; other bytes pass unchanged.
TEST(ZMQHTMLEncode, Replacements) {
  struct Case {
    std::string in;
    bool spaces, newlines;
    std::string out;
  } cases[] = {
      {"", true, true, ""},
      {"plain", false, false, "plain"},
      {"<a href=\"x\">&'", false, false, "&lt;a href=&quot;x&quot;&gt;&amp;'"},
      {"a b", false, false, "a b"},
      {"a b  c", true, false, "a&nbsp;b&nbsp;&nbsp;c"},
      {"a\r\nb", false, true, "a<br>b"},
      {"a\r\nb", true, false, "a\r\nb"},
      {"a\nb", true, true, "a\nb"},
      {"\r\r\n\n", false, true, "<br><br>\n"},
      {"end\r", false, true, "end<br>"},
      {"ab\0<cd"s, false, false, "ab"},
      {"\0x"s, false, false, ""},
      {"Žluťoučký kůň <\xFF>", true, false, "Žluťoučký&nbsp;kůň&nbsp;&lt;\xFF&gt;"},
      {"\"\"\"", false, false, "&quot;&quot;&quot;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZMQHTMLEncode(c.in, c.spaces, c.newlines), c.out) << c.in << " " << c.spaces << c.newlines;
}

// 5000 repeats of one piece holding every replacement, so the output must match piece by piece
// over a long text.
TEST(ZMQHTMLEncode, LongTextWithEveryReplacement) {
  std::string in, out;
  for (int i = 0; i < 5000; ++i) {
    in += "x \"&<>\r\n";
    out += "x&nbsp;&quot;&amp;&lt;&gt;<br>";
  }
  EXPECT_EQ(ZMQHTMLEncode(in, true, true), out);
}

// For numeric types, ftFMTBcd included, a leading minus becomes &minus; unless the mode is 1;
// string and date texts keep the plain minus. Mode 0 also encodes blanks and line breaks, and mode
// 1 passes the text raw. Mode 2 escapes markup but keeps \r\n, and mode 3 keeps blanks. A missing
// value and an empty text both give an empty result.
TEST(HtmlFieldText, ModesAndNumericMinus) {
  struct Case {
    std::optional<std::string_view> text;
    TFieldType type;
    int mode;
    std::string out;
  } cases[] = {
      {std::nullopt, TFieldType::ftInteger, 0, ""},
      {"-5", TFieldType::ftInteger, 0, "&minus;5"},
      {"-5", TFieldType::ftInteger, 1, "-5"},
      {"-5", TFieldType::ftInteger, 2, "&minus;5"},
      {"-1 234,5", TFieldType::ftFloat, 0, "&minus;1&nbsp;234,5"},
      {"-1 234,5", TFieldType::ftFMTBcd, 3, "&minus;1 234,5"},
      {"-a b", TFieldType::ftString, 0, "-a&nbsp;b"},
      {"-1.1.2020", TFieldType::ftDate, 0, "-1.1.2020"},
      {"<b>\r\n", TFieldType::ftMemo, 1, "<b>\r\n"},
      {"<b>\r\n", TFieldType::ftMemo, 0, "&lt;b&gt;<br>"},
      {"<b>\r\n", TFieldType::ftMemo, 2, "&lt;b&gt;\r\n"},
      {"", TFieldType::ftString, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlFieldText(c.text, c.type, c.mode), c.out) << c.text.value_or("(null)");
}

// The flags act as in ZMQHTMLEncode, and a missing value gives an empty text.
TEST(HtmlMemoText, NullAndEncodedValue) {
  EXPECT_EQ(HtmlMemoText(std::nullopt, true, true), "");
  EXPECT_EQ(HtmlMemoText("a b\r\nc&", true, true), "a&nbsp;b<br>c&amp;");
  EXPECT_EQ(HtmlMemoText("a b\r\nc", false, false), "a b\r\nc");
}

// The same functions, called with TField pointers from a real SQLite table, read the current row.
// A null field value, or a nullptr, gives an empty text.
TEST(HtmlFieldText, FieldsOfARealDataSet) {
  testing::TempDir dir;
  TADOConnection db("Provider=SQLite;Create=1;Data Source=" + dir.File("fields.db"));
  db.Execute("create table t (amount integer, note text)");
  db.Execute("insert into t values (-5, '-a <b>'), (null, null)");
  // Descending order puts the -5 row first and the null row second, since SQLite sorts NULL below
  // every number.
  auto data = db.Open("select amount, note from t order by amount desc");
  TField* amount = data->FindField("amount");
  TField* note = data->FindField("note");
  EXPECT_EQ(HtmlFieldText(amount, 0), "&minus;5");
  EXPECT_EQ(HtmlFieldText(amount, 1), "-5");
  EXPECT_EQ(HtmlFieldText(note, 0), "-a&nbsp;&lt;b&gt;");
  EXPECT_EQ(HtmlMemoText(note, false, false), "-a &lt;b&gt;");
  EXPECT_EQ(HtmlFieldText(nullptr, 0), "");
  EXPECT_EQ(HtmlMemoText(nullptr, true, true), "");
  // Moves to the second row, where both fields are null.
  data->Next();
  EXPECT_EQ(HtmlFieldText(amount, 0), "");
  EXPECT_EQ(HtmlMemoText(note, true, true), "");
}

// Builds a TStringList from literal lines for the builders and the parameter parser.
TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}

// Exact output of each builder, blanks included. An attribute with an empty name or value
// vanishes, and sizes of -1 are left out while 0 is written. HtmlSelect reads value=text lines and
// matches the selection regardless of case, so B selects b; the repeated value 1 shows the text of
// its first entry. HtmlImage writes width and height only when both are non-zero, while HtmlEmbed
// writes each non-zero one. HtmlPage keeps its message as markup.
TEST(HtmlBuilders, ExactTexts) {
  struct Case {
    const char* name;
    std::string actual, expected;
  } cases[] = {
      {"close tag", HtmlCloseTag("<TITLE>"), "</TITLE>"},
      {"if then", IfThenStr(true, "a", "b") + IfThenStr(false, "a", "b"), "ab"},
      {"attribute", HtmlAttribute("class", "x", true), " class=\"x\""},
      {"attribute without blank", HtmlAttribute("class", "x", false), "class=\"x\""},
      {"attribute without value", HtmlAttribute("class", "", true), ""},
      {"attribute without name", HtmlAttribute("", "x", true), ""},
      {"text input", HtmlTextInput("q", "a\"b", 10, 20, "id=q"),
       "<input type=text name=\"q\" value=\"a&quot;b\" size=\"10\" maxlength=\"20\" id=q>"},
      {"bare text input", HtmlTextInput("q", "", -1, -1, ""), "<input type=text name=\"q\">"},
      {"text input sizes 0", HtmlTextInput("q", "", 0, 0, ""), "<input type=text name=\"q\" size=\"0\" maxlength=\"0\">"},
      {"checkbox", HtmlCheckBox("c", "1", "A&B", true, "id=c"),
       "<input type=checkbox name=\"c\" id=c value=\"1\" checked>A&amp;B"},
      {"checkbox unchecked", HtmlCheckBox("c", "1", "x", false, ""), "<input type=checkbox name=\"c\"  value=\"1\">x"},
      {"select", HtmlSelect("s", Lines({"1=Jedna", "b=Dva <b>", "1=Other"}), "B", " class=x"),
       "<select name=\"s\" class=x>\r\n<option value=\"1\">Jedna</option>\r\n"
       "<option value=\"b\" selected>Dva &lt;b&gt;</option>\r\n<option value=\"1\">Jedna</option>\r\n</select>"},
      {"empty select", HtmlSelect("s", TStringList(), "", ""), "<select name=\"s\">\r\n</select>"},
      {"hidden", HtmlHiddenInput("n", "a<b"), "<input type=hidden name=\"n\" value=\"a&lt;b\">"},
      {"hidden markup name", HtmlHiddenInput("a\"><b x", "1"),
       "<input type=hidden name=\"a&quot;&gt;&lt;b x\" value=\"1\">"},
      {"anchor", HtmlAnchor("u?a=1", "t", "", ""), "<A HREF=\"u?a=1\">t</A>"},
      {"anchor extra and target", HtmlAnchor("u", "t", "T", "class=\"x\""),
       "<A HREF=\"u\" class=\"x\" target=\"T\">t</A>"},
      {"anchor trimmed extra", HtmlAnchor("u", "t", "", "  class=\"x\" "), "<A HREF=\"u\" class=\"x\">t</A>"},
      {"anchor target", HtmlAnchor("u", "t", "_blank", ""), "<A HREF=\"u\" target=\"_blank\">t</A>"},
      {"image", HtmlImage("a.png", "Alt", 0, "class=x", 0, 0), "<img src=\"a.png\" alt=\"Alt\" border=\"0\"  class=x>"},
      {"image sized", HtmlImage("a.png", "", -1, "", 10, 20), "<img src=\"a.png\"  width=\"10\" height=\"20\">"},
      {"image one size only", HtmlImage("a.png", "", -1, "", 10, 0), "<img src=\"a.png\" >"},
      {"embed", HtmlEmbed("m.swf", "application/x", "", 0, 0),
       "<embed src=\"m.swf\" autostart=false play=false type=\"application/x\" />"},
      {"embed height", HtmlEmbed("m", "", "loop", 0, 50), "<embed src=\"m\" autostart=false play=false  loop height=\"50\"/>"},
      {"embed width", HtmlEmbed("m", "", "", 40, 0), "<embed src=\"m\" autostart=false play=false  width=\"40\"/>"},
      {"embed both", HtmlEmbed("m", "", "", 40, 50),
       "<embed src=\"m\" autostart=false play=false  width=\"40\" height=\"50\"/>"},
      {"head", HtmlHead("T", false),
       "<HEAD><meta http-equiv=\"Content-Language\" content=\"cs\">\r\n"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><TITLE>T</TITLE>  </HEAD>"},
      {"invalid request, Czech", HtmlInvalidRequestPage(true),
       "<HTML><HEAD><meta http-equiv=\"Content-Language\" content=\"cs\">\r\n"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><TITLE>Chyba</TITLE>  </HEAD>"
       "<BODY><P>Neplatný požadavek</BODY></HTML>"},
      {"invalid request, English", HtmlInvalidRequestPage(false),
       "<HTML><HEAD><meta http-equiv=\"Content-Language\" content=\"en-us\">\r\n"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><TITLE>Error</TITLE>  </HEAD>"
       "<BODY><P>Invalid request</BODY></HTML>"},
      {"page keeps its message", HtmlPage("T", "<b>bold</b>", true),
       "<HTML><HEAD><meta http-equiv=\"Content-Language\" content=\"en-us\">\r\n"
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><TITLE>T</TITLE>  </HEAD>"
       "<BODY><P><b>bold</b></BODY></HTML>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Unlike HtmlPage, HtmlErrorPage escapes the exception text, so a script tag in it arrives as
// text. The flag picks the Czech or the English title and language.
TEST(HtmlBuilders, ErrorPageEncodesTheMessage) {
  std::runtime_error error("Neplatná hodnota '<script>x</script>'");
  EXPECT_EQ(HtmlErrorPage(true, error),
            "<HTML><HEAD><meta http-equiv=\"Content-Language\" content=\"cs\">\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><TITLE>Chyba</TITLE>  </HEAD>"
            "<BODY><P>Neplatná hodnota '&lt;script&gt;x&lt;/script&gt;'</BODY></HTML>");
  EXPECT_NE(HtmlErrorPage(false, error).find("<TITLE>Error</TITLE>"), std::string::npos);
  EXPECT_NE(HtmlErrorPage(false, error).find("content=\"en-us\""), std::string::npos);
}

TEST(IsImageFileName, ByExtension) {
  struct Case {
    const char* name;
    bool image;
  } cases[] = {{"a.PNG", true},        {"photo.jpeg", true}, {"x.Tif", true},      {"noext", true},
               {"dir.d/file", true},   {"a.txt", false},     {"a.pn", false},      {"a.tar.gz", false},
               {"a.", false},          {"a.xwd", true},      {"a.bmp.txt", false}, {"c:\\x.d\\pic", true}};
  for (const auto& c : cases) EXPECT_EQ(IsImageFileName(c.name), c.image) << c.name;
}

// Every attribute is reset first, even with no parameter list, while maxRows is left alone. Names
// then match regardless of case and quotes around values are stripped. A value that is not an
// integer leaves the reset value, and the unknown CLASS=grid lands in Custom with its name in
// lower case.
TEST(ApplyTableTagParams, ResetsThenAppliesParameters) {
  THTMLTableAttributes a;
  a.Custom = "id=t";
  a.BgColor = "red";
  a.Align = THTMLAlign::haRight;
  int maxRows = 25;
  ApplyTableTagParams(nullptr, a, maxRows);
  EXPECT_EQ(a.Border, 0);
  EXPECT_EQ(a.CellPadding, 0);
  EXPECT_EQ(a.CellSpacing, 0);
  EXPECT_EQ(a.Width, 0);
  EXPECT_EQ(a.Align, THTMLAlign::haDefault);
  EXPECT_EQ(a.BgColor, "");
  EXPECT_EQ(a.Custom, "");
  EXPECT_EQ(maxRows, 25);

  TStringList params = Lines({"BORDER=2", "cellpadding=\"3\"", "CELLSPACING=x", "Width=80", "ALIGN=center",
                              "MAXROWS=15", "BGCOLOR=\"#ffffff\"", "CLASS=grid"});
  ApplyTableTagParams(&params, a, maxRows);
  EXPECT_EQ(a.Border, 2);
  EXPECT_EQ(a.CellPadding, 3);
  EXPECT_EQ(a.CellSpacing, 0);  // not an integer: keeps the reset value
  EXPECT_EQ(a.Width, 80);
  EXPECT_EQ(a.Align, THTMLAlign::haCenter);
  EXPECT_EQ(maxRows, 15);
  EXPECT_EQ(a.BgColor, "#ffffff");
  EXPECT_EQ(a.Custom, "class=grid");
}

// The same attribute object is reused, so each round also shows the reset bringing Align back to
// haDefault. A MAXROWS that is negative, not a number, above the int range (2147483648) or empty
// keeps the old value. Leading zeros, as in 007, are accepted.
TEST(ApplyTableTagParams, IgnoresBadAlignAndMaxRows) {
  THTMLTableAttributes a;
  for (const char* rows : {"MAXROWS=-1", "MAXROWS=abc", "MAXROWS=2147483648", "MAXROWS="}) {
    int maxRows = 10;
    TStringList params = Lines({"ALIGN=middle", rows});
    ApplyTableTagParams(&params, a, maxRows);
    EXPECT_EQ(maxRows, 10) << rows;
    EXPECT_EQ(a.Align, THTMLAlign::haDefault);
  }
  int maxRows = 10;
  TStringList params = Lines({"ALIGN=\"LEFT\"", "MAXROWS=007"});
  ApplyTableTagParams(&params, a, maxRows);
  EXPECT_EQ(a.Align, THTMLAlign::haLeft);
  EXPECT_EQ(maxRows, 7);
}

// Backslashes become slashes, and an absolute or \\server name ignores the folder. An empty folder
// means the program folder, and a relative one lies under it. A trailing slash on the folder is
// not doubled, and an empty name leaves the folder with a slash.
TEST(ResolveTemplatePath, Rules) {
  testing::TempAppFolder app;
  const std::string prog = ProgramFolder();
  struct Case {
    const char* name;
    const char* dir;
    std::string out;
  } cases[] = {
      {"page.htm", "/srv/t", "/srv/t/page.htm"},
      {"page.htm", "/srv/t/", "/srv/t/page.htm"},
      {"sub\\page.htm", "\\srv\\t", "/srv/t/sub/page.htm"},
      {"/abs/page.htm", "/srv/t", "/abs/page.htm"},
      {"\\\\server\\share\\page.htm", "/srv/t", "//server/share/page.htm"},
      {"\\\\server\\share\\page.htm", "", "//server/share/page.htm"},
      {"page.htm", "", prog + "/page.htm"},
      {"page.htm", "rel", prog + "/rel/page.htm"},
      {"", "/srv/t", "/srv/t/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveTemplatePath(c.name, c.dir), c.out) << c.name << " in " << c.dir;
}

// Builds root/templates holding ok.htm and sub/inner.htm, with secret.htm beside the folder. It
// adds three links: link.htm to the secret file, outside to root itself, and alias.htm to a file
// inside.
class RequestTemplatePath : public ::testing::Test {
 protected:
  void SetUp() override {
    templates = root.Path() + "/templates";
    root.Write("templates/ok.htm", "ok");
    root.Write("templates/sub/inner.htm", "inner");
    root.Write("secret.htm", "secret");
    // symlink returns 0 on success; a failed assertion here ends SetUp and the test body does not
    // run.
    ASSERT_EQ(symlink("../secret.htm", (templates + "/link.htm").c_str()), 0);
    ASSERT_EQ(symlink(root.Path().c_str(), (templates + "/outside").c_str()), 0);
    ASSERT_EQ(symlink("sub/inner.htm", (templates + "/alias.htm").c_str()), 0);
  }

  // Returns the refusal message, or (accepted) when the name resolves without an exception.
  std::string Refusal(const std::string& name) {
    try {
      ResolveRequestTemplatePath(name, templates);
    } catch (const ETemplatePathError& e) {
      return e.what();
    }
    return "(accepted)";
  }

  testing::TempDir root;
  std::string templates;
};

// Names inside the folder resolve to a slash path under it, and a missing file is still accepted.
// A link whose target lies inside keeps its own name.
TEST_F(RequestTemplatePath, NamesInsideTheFolderResolve) {
  EXPECT_EQ(ResolveRequestTemplatePath("ok.htm", templates), templates + "/ok.htm");
  EXPECT_EQ(ResolveRequestTemplatePath("sub\\inner.htm", templates), templates + "/sub/inner.htm");
  EXPECT_EQ(ResolveRequestTemplatePath("alias.htm", templates), templates + "/alias.htm");
  EXPECT_EQ(ResolveRequestTemplatePath("missing.htm", templates), templates + "/missing.htm");
}

// Refusal reasons: a .. step out of the folder with either separator, an absolute name, an empty
// name, and a link that leads outside. A linked folder in the middle of the path counts as such a
// link.
TEST_F(RequestTemplatePath, ClimbsAbsoluteNamesAndLinksOutAreRefused) {
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"../secret.htm", "it climbs out of the templates folder"},
      {"..\\secret.htm", "it climbs out of the templates folder"},
      {"sub/../../secret.htm", "it climbs out of the templates folder"},
      {"..", "it climbs out of the templates folder"},
      {"/etc/passwd", "absolute names are refused"},
      {"\\etc\\passwd", "absolute names are refused"},
      {"", "the name is empty"},
      {"link.htm", "it leads out of the templates folder"},
      {"outside/secret.htm", "it leads out of the templates folder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Refusal(c.name), "Template name \""s + c.name + "\" is not allowed: " + c.reason) << c.name;
}

// The templates folder itself may be reached through a link: the result keeps the linked path,
// while link.htm is still refused through it.
TEST_F(RequestTemplatePath, FolderReachedThroughALinkStillWorks) {
  std::string linked = root.Path() + "/linked";
  ASSERT_EQ(symlink(templates.c_str(), linked.c_str()), 0);
  EXPECT_EQ(ResolveRequestTemplatePath("ok.htm", linked), linked + "/ok.htm");
  EXPECT_THROW(ResolveRequestTemplatePath("link.htm", linked), ETemplatePathError);
}

}  // namespace
}  // namespace vorlin
