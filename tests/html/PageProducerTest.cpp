/*
 * Exercises tag expansion in the page producer: the `<#name params>` syntax, quote stripping, and
 * how the OnHTMLTag event's output replaces a tag. It also covers data-set mode, where
 * parameterless tags become field values, and template files read through a cache keyed on file
 * times and quote stripping. Nested expansions raise a depth counter and restore it. Most syntax
 * cases go through Expand, which builds a fresh TPageProducer per call, and EchoTag, which
 * serialises each event so an expectation shows the kind, name and parameters received.
 * RowsDataSet and IncludingPage feed rows and include handling to the producer,
 * ExpandTemplateLines and ExpandRowTemplate.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/html/acgiHtml.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Connection.h"
#include "platform/web/PageProducer.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

// Writes every tag as [kind|name|param;param] so a test sees exactly what the
// event received.
void EchoTag(TTag tag, std::string_view name, const TStringList& params, std::string& out) {
  // The kind is printed as its integer value. The "kinds by name" case shows LINK through EMBED as
  // 1 to 6, and any other name, even LINKS, as 0.
  out = "[" + std::to_string(static_cast<int>(tag)) + "|" + std::string(name) + "|";
  // Parameters are joined with ';' and no trailing separator, so a tag without parameters gives an
  // empty last field, as in `[0|tag_x|]`.
  for (int i = 0; i < params.Count(); ++i) out += (i ? ";" : "") + params[i];
  out += "]";
}

// stripQuotes defaults to true, which the syntax table relies on. Only
// QuotesKeptWhenStrippingIsOff passes false.
std::string Expand(std::string_view text, THTMLTagEvent event = EchoTag, bool stripQuotes = true) {
  // A new producer per call keeps the event and the quote setting of one case from reaching the
  // next.
  TPageProducer producer;
  producer.SetOnHTMLTag(std::move(event));
  producer.SetStripParamQuotes(stripQuotes);
  return producer.ContentFromString(text);
}

TEST(PageProducer, TagSyntax) {
  // Each entry pairs an input with its expected expansion. An unclosed tag or quote leaves the
  // rest of the text as it is, including any tags that follow it.
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain text", "no tags < # here", "no tags < # here"},
      {"bare tag", "a<#tag_x>b", "a[0|tag_x|]b"},
      {"name keeps its case", "<#Tag_X>", "[0|Tag_X|]"},
      {"parameters", "<#t a=1 B=two>", "[0|t|a=1;B=two]"},
      {"quoted value with blank and >", "<#t file=\"a b>c\" x=1>!", "[0|t|file=a b>c;x=1]!"},
      {"empty quoted value", "<#t a=\"\">", "[0|t|a=]"},
      {"only one pair of quotes removed", "<#t a=\"\"x\"\">", "[0|t|a=\"x\"]"},
      {"blanks of any kind separate", "<#t\ta=1\r\n  b=2 >", "[0|t|a=1;b=2]"},
      {"parameter without value", "<#t flag>", "[0|t|flag]"},
      {"adjacent tags", "<#a><#b>", "[0|a|][0|b|]"},
      {"kinds by name", "<#LINK><#image><#Table><#IMAGEMAP><#object><#EMBED><#LINKS>",
       "[1|LINK|][2|image|][3|Table|][4|IMAGEMAP|][5|object|][6|EMBED|][0|LINKS|]"},
      {"empty name", "<#>", "[0||]"},
      {"lone opener at end", "text<#", "text<#"},
      {"unclosed tag stays text", "a<#t x=1 b", "a<#t x=1 b"},
      {"unclosed quote stays text", "a<#t x=\"1> b", "a<#t x=\"1> b"},
      {"tags after an unclosed one are text", "<#a> <#b c=\"", "[0|a|] <#b c=\""},
      {"UTF-8 passes through", "Příliš <#t v=\"žluťoučký kůň\">", "Příliš [0|t|v=žluťoučký kůň]"},
  };
  // The streamed case name identifies which entry failed, since all entries share one test.
  for (const auto& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.name;
}

TEST(PageProducer, QuotesKeptWhenStrippingIsOff) {
  // With stripping off the quotes stay in the parameter, and the blank between them still does not
  // split it into two parameters.
  EXPECT_EQ(Expand("<#t a=\"x y\">", EchoTag, false), "[0|t|a=\"x y\"]");
}

TEST(PageProducer, UnknownTagsAndMissingEventRemoveTheTag) {
  // The handler writes only for tag_known. A tag whose handler leaves out untouched expands to
  // nothing, which is how tag_unknown disappears.
  auto known = [](TTag, std::string_view name, const TStringList& params, std::string& out) {
    // The tag writes arg, yet Values finds it as ARG, and SameText matches TAG_KNOWN; both lookups
    // ignore case.
    if (SameText(name, "tag_known")) out = "<" + params.Values("ARG") + ">";
  };
  EXPECT_EQ(Expand("a<#tag_unknown x=1>b<#TAG_KNOWN arg=v>c", known), "ab<v>c");
  // With a null event every tag is removed and only the surrounding text remains.
  EXPECT_EQ(Expand("a<#tag_x>b", nullptr), "ab");
}

TEST(PageProducer, ParameterLookupIgnoresCaseAndMissingReadsEmpty) {
  std::string seen;
  // The lambda never writes out, so the tag expands to nothing and only the captured string
  // records what the handler saw.
  Expand("<#t Width=\"50\">", [&](TTag, std::string_view, const TStringList& p, std::string&) {
    // A missing key reads as an empty string rather than failing, which gives the two trailing
    // separators in "50||".
    seen = p.Values("WIDTH") + "|" + p.Values("missing") + "|";
  });
  EXPECT_EQ(seen, "50||");
}

TEST(PageProducer, HandlerExceptionPropagates) {
  auto failing = [](TTag, std::string_view, const TStringList&, std::string&) { throw std::runtime_error("boom"); };
  // ContentFromString does not catch the handler's exception, so it reaches the caller.
  EXPECT_THROW(Expand("x<#t>", failing), std::runtime_error);
}

TEST(PageProducer, LinesSourceEndsEachLineWithCrLf) {
  TPageProducer producer;
  producer.SetOnHTMLTag(EchoTag);
  // Each HTMLDoc line, including the last, ends with CRLF in the expanded text, and a tag inside a
  // line is still expanded.
  producer.HTMLDoc().Add("<b><#a></b>");
  producer.HTMLDoc().Add("x");
  EXPECT_EQ(producer.Content(), "<b>[0|a|]</b>\r\nx\r\n");
}

// A data set over rows held in memory.
class RowsDataSet : public TProducerDataSet {
 public:
  // Field names are matched ignoring case. FieldDisplayText reads the current row's entry at the
  // matching field's position, so rows are laid out in the same order as fields.
  RowsDataSet(std::vector<std::string> fields, std::vector<std::vector<std::string>> rows)
      : fields_(std::move(fields)), rows_(std::move(rows)) {}

  bool Active() const override { return active_; }
  // Open counts its calls so a test can check that the producer opens an inactive data set only
  // once.
  void Open() override {
    active_ = true;
    ++opens;
  }
  // Eof holds once row_ has passed the last row, and holds from the start for an empty row list.
  bool Eof() const override { return row_ >= rows_.size(); }
  void Next() override { ++row_; }
  // An unknown field returns false and leaves text unchanged. A known field read past the last row
  // throws from rows_.at.
  bool FieldDisplayText(std::string_view name, std::string& text) const override {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (SameText(fields_[i], name)) {
        text = rows_.at(row_)[i];
        return true;
      }
    return false;
  }

  // Public so tests can read how often Open ran.
  int opens = 0;

 private:
  std::vector<std::string> fields_;
  std::vector<std::vector<std::string>> rows_;
  // Index of the current row, advanced by Next and never reset.
  size_t row_ = 0;
  bool active_ = false;
};

TEST(DataSetPageProducer, ParameterlessFieldTagShowsTheFieldUnlessTheHandlerOverwrites) {
  // The field names differ in case from the tags below, which shows that field lookup ignores
  // case.
  RowsDataSet data({"NAME", "Price"}, {{"Loď", "-5"}});
  TDataSetPageProducer producer;
  producer.SetDataSet(&data);
  producer.SetOnHTMLTag([](TTag, std::string_view name, const TStringList&, std::string& out) {
    // In data-set mode out already holds the field's display text when the event runs, so the
    // handler can wrap it; here -5 becomes (-5).
    if (SameText(name, "price")) out = "(" + out + ")";  // sees the field value on entry
    if (SameText(name, "tag_own")) out = "own";
  });
  // `<#NAME x=1>` has a parameter, so it is not a field tag and comes out empty. `<#nofield>`
  // matches no field and the handler leaves it empty. `<#tag_own>` is filled by the handler alone.
  EXPECT_EQ(producer.ContentFromString("<#name>|<#NAME x=1>|<#price>|<#nofield>|<#tag_own>"), "Loď||(-5)||own");
  EXPECT_EQ(data.opens, 1);  // opened before expanding, once
  // The data set is now active, so this second expansion does not open it again and the count
  // stays 1.
  producer.ContentFromString("<#name>");
  EXPECT_EQ(data.opens, 1);
}

TEST(DataSetPageProducer, WithoutDataSetBehavesLikePlainMode) {
  TDataSetPageProducer producer;
  producer.SetOnHTMLTag(EchoTag);
  // Without a data set, NAME reaches the event like any other tag, and the echo shows it
  // unchanged.
  EXPECT_EQ(producer.ContentFromString("<#NAME>"), "[0|NAME|]");
}

// Template files.

void SetTimes(const std::string& path, time_t mtime) {
  // Access and modification times both get mtime with zero nanoseconds.
  timespec times[2] = {{mtime, 0}, {mtime, 0}};
  // AT_FDCWD resolves a relative path from the current directory. A failed ASSERT returns only
  // from this helper, and the calling test goes on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec ChangeTime(const std::string& path) {
  struct stat st {};
  // A failed stat leaves st zeroed, so the change time returned is zero.
  stat(path.c_str(), &st);
  return st.st_ctim;
}

// Sets the modification time again until the change time differs from
// `before`: the file system's clock is coarse, so two changes in a row may
// otherwise share one change time.
void SetTimesAfter(const std::string& path, time_t mtime, const timespec& before) {
  for (;;) {
    SetTimes(path, mtime);
    const timespec now = ChangeTime(path);
    if (now.tv_sec != before.tv_sec || now.tv_nsec != before.tv_nsec) return;
    // Waiting 1 ms before the next try lets the file system's coarse clock move on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// While it lives, the template cache sees every file as settled.
struct LaterClock {
  LaterClock() {
    // The cache's clock runs 2100 ms ahead of real time, so a file changed just now already looks
    // that old to the cache.
    SetTemplateCacheClock([] { return std::chrono::system_clock::now() + std::chrono::milliseconds(2100); });
  }
  // Passing nullptr gives the cache back its own clock. Copying is deleted so that only one object
  // restores it.
  ~LaterClock() { SetTemplateCacheClock(nullptr); }
  LaterClock(const LaterClock&) = delete;
  LaterClock& operator=(const LaterClock&) = delete;
};

TEST(PageProducerFile, ReadsTheFileAtExpansionTime) {
  testing::TempDir dir;
  std::string path = dir.Write("page.htm", "\xEF\xBB\xBFHello <#name>");
  TPageProducer producer;
  producer.SetOnHTMLTag(EchoTag);
  // The file is read when Content runs, not when the path is set, so the rewrite below shows up
  // without setting the path again.
  producer.SetHTMLFile(path);
  EXPECT_EQ(producer.Content(), "Hello [0|name|]");  // byte-order mark dropped
  // This file has just been written and is not backed by LaterClock, so the new text is read
  // rather than an earlier parse.
  dir.Write("page.htm", "Bye <#name>");
  EXPECT_EQ(producer.Content(), "Bye [0|name|]");
}

TEST(PageProducerFile, CodePage1250FileIsReadAsText) {
  testing::TempDir dir;
  std::string path = dir.Write("old.htm", "\x8Elu\x9Dou\xE8k\xFD <#t>");  // "Žluťoučký" in code page 1250
  TPageProducer producer;
  producer.SetHTMLFile(path);
  // No event is set, so `<#t>` vanishes and only the blank before it remains in the expected text.
  EXPECT_EQ(producer.Content(), "Žluťoučký ");
}

TEST(PageProducerFile, MissingFileRaises) {
  testing::TempDir dir;
  TPageProducer producer;
  producer.SetHTMLFile(dir.File("none.htm"));
  try {
    producer.Content();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message quotes the path exactly as it was passed to SetHTMLFile.
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.File("none.htm") + "\"");
  }
  producer.SetHTMLFile(dir.Path());  // a folder is not a template
  // Reading a folder fails with runtime_error too, though its message is not checked.
  EXPECT_THROW(producer.Content(), std::runtime_error);
}

TEST(PageProducerFile, OnlySettledFilesAreCachedAndChangesAreSeen) {
  testing::TempDir dir;
  std::string path = dir.Write("cached.htm", "A<#x>");
  // Just written: a second change could keep the same timestamps, so the
  // parse is not kept.
  EXPECT_NE(LoadTemplateFile(path, true), LoadTemplateFile(path, true));

  // The modification time is set an hour back. SetTimes also updates the change time to now, which
  // LaterClock then makes look settled.
  const time_t old = time(nullptr) - 3600;
  SetTimes(path, old);
  LaterClock later;  // from now on the cache sees every change time as settled
  auto first = LoadTemplateFile(path, true);
  // Equal pointers show that the second call was served from the cache.
  EXPECT_EQ(LoadTemplateFile(path, true), first);

  // Same size and the same modification time restored: the change time
  // still tells the contents apart.
  const timespec firstChange = ChangeTime(path);
  dir.Write("cached.htm", "B<#x>");
  // "B<#x>" has the same size and the modification time is restored, so only the change time
  // differs; SetTimesAfter makes sure it really does.
  SetTimesAfter(path, old, firstChange);
  auto second = LoadTemplateFile(path, true);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Text(), "B<#x>");

  // The parse depends on quote stripping, so that is part of the key.
  dir.Write("quotes.htm", "<#t a=\"1\">");
  SetTimes(dir.File("quotes.htm"), old);
  // The same file loaded with and without stripping gives two different first parameters, so the
  // two readings are kept as separate cache entries.
  EXPECT_EQ(LoadTemplateFile(dir.File("quotes.htm"), true)->Tags()[0].params[0], "a=1");
  EXPECT_EQ(LoadTemplateFile(dir.File("quotes.htm"), false)->Tags()[0].params[0], "a=\"1\"");
}

// Include files and row templates are expanded as the lines that
// TStringList reads, and are cached apart from the same file's plain reading.
TEST(PageProducerFile, LinesReadingIsTheStringListsAndIsCached) {
  testing::TempDir dir;
  LaterClock later;
  const struct {
    std::string bytes, lines;
  } cases[] = {
      {"a<#t>\nb", "a<#t>\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
      {"\xEF\xBB\xBF" "bom\n", "bom\r\n"},
      {"\x8Elu\x9Dou\xE8k\xFD", "Žluťoučký\r\n"},  // code page 1250
      {"", ""},
  };
  // n gives each case its own file, so no parse cached by an earlier case can answer for a later
  // one.
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.Write("lines" + std::to_string(++n) + ".htm", c.bytes);
    // An hour-old modification time. With LaterClock alive, the cache treats the file as settled
    // and keeps its readings.
    SetTimes(path, time(nullptr) - 3600);
    TStringList read;
    read.LoadFromFile(path);
    auto lines = LoadTemplateLinesFile(path);
    // The lines reading must equal TStringList::LoadFromFile, including CRLF after every line, a
    // bare CR counted as a break, and no line at all for an empty file.
    EXPECT_EQ(lines->Text(), read.Text()) << c.bytes;
    EXPECT_EQ(lines->Text(), c.lines) << c.bytes;
    EXPECT_EQ(LoadTemplateLinesFile(path), lines) << "not cached: " << c.bytes;
    auto plain = LoadTemplateFile(path, true);
    // Loading the plain reading in between must leave the lines reading in the cache, so the two
    // are stored under different keys.
    EXPECT_EQ(LoadTemplateLinesFile(path), lines) << "one reading pushed the other out: " << c.bytes;
    EXPECT_EQ(LoadTemplateFile(path, true), plain) << c.bytes;
  }
  // A missing file raises for the lines reading as well.
  EXPECT_THROW(LoadTemplateLinesFile(dir.File("none.htm")), std::runtime_error);
}

TEST(PageProducerFile, CacheServesConcurrentExpansions) {
  testing::TempDir dir;
  std::string body;
  // Fifty tags with quoted values make each parse do enough work for the threads to overlap.
  for (int i = 0; i < 50; ++i) body += "row <#tag_" + std::to_string(i) + " a=\"" + std::to_string(i) + "\">\n";
  std::string path = dir.Write("shared.htm", body);
  SetTimes(path, time(nullptr) - 3600);
  // The expected text comes from expanding the string directly, bypassing both the file and the
  // cache.
  std::string expected = Expand(body);
  std::vector<std::thread> threads;
  // Atomic because all four threads may increment it at once.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      TPageProducer producer;
      producer.SetOnHTMLTag(EchoTag);
      producer.SetHTMLFile(path);
      for (int i = 0; i < 200; ++i)
        if (producer.Content() != expected) ++mismatches;
    });
  // All threads are joined before the count is read, so every increment is seen.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Nested expansions: include files and the template depth.

class IncludingPage {
 public:
  // Keeps a reference to dir, so the TempDir must outlive the page.
  explicit IncludingPage(const testing::TempDir& dir) : dir_(dir) {}

  // tag_include file=NAME expands NAME from the folder; tag_depth shows the
  // depth; tag_fail raises.
  void OnTag(TTag, std::string_view name, const TStringList& params, std::string& out) {
    if (SameText(name, "tag_include")) {
      std::string file = params.Values("file");
      // A tag without a file parameter writes nothing and so disappears, as the last tag of the
      // nesting test shows.
      if (file.empty()) return;
      std::string path = ResolveTemplatePath(file, dir_.Path());
      // A name not present in the folder leaves the tag empty, as `<#tag_include file=no.inc>`
      // shows.
      if (!dir_.Exists(file)) return;
      TStringList lines;
      lines.LoadFromFile(path);
      // depth is passed by reference. The tests show it raised while the included lines expand and
      // set back afterwards, even when a handler throws. Passing Event() sends tags inside the
      // included file to this same handler.
      ExpandTemplateLines(lines, nullptr, depth, Event());
      // lines.Text() ends every line with CRLF, which is where the CRLF pairs in the expected page
      // come from.
      out = lines.Text();
    } else if (SameText(name, "tag_depth")) {
      out = std::to_string(depth);
    } else if (SameText(name, "tag_fail")) {
      throw std::runtime_error("fail at depth " + std::to_string(depth));
    }
  }
  THTMLTagEvent Event() {
    // Captures this, so the returned event must not outlive the page.
    return [this](TTag t, std::string_view n, const TStringList& p, std::string& o) { OnTag(t, n, p, o); };
  }

  // Public so that it can be passed by reference to ExpandTemplateLines and checked by the tests.
  int depth = 0;

 private:
  const testing::TempDir& dir_;
};

TEST(NestedTemplates, IncludesNestAndRaiseTheDepth) {
  testing::TempDir dir;
  dir.Write("outer.inc", "outer <#tag_depth> <#tag_include file=\"inner.inc\">");
  dir.Write("inner.inc", "inner <#TAG_DEPTH>");
  IncludingPage page(dir);
  TPageProducer producer;
  producer.SetOnHTMLTag(page.Event());
  // The top level shows depth 0, outer.inc expands at 1 and inner.inc at 2. The first CRLF ends
  // inner's line inside outer's, and the second ends outer's own line.
  EXPECT_EQ(producer.ContentFromString("page <#tag_depth> <#tag_include file=outer.inc>|<#tag_include file=no.inc>|"
                                       "<#tag_include>"),
            "page 0 outer 1 inner 2\r\n\r\n||");
  // Every nested expansion has returned, so depth is back at its start.
  EXPECT_EQ(page.depth, 0);
}

TEST(NestedTemplates, DepthIsRestoredWhenANestedHandlerRaises) {
  testing::TempDir dir;
  dir.Write("bad.inc", "x <#tag_include file=worse.inc>");
  dir.Write("worse.inc", "<#tag_fail>");
  IncludingPage page(dir);
  TPageProducer producer;
  producer.SetOnHTMLTag(page.Event());
  try {
    producer.ContentFromString("<#tag_include file=bad.inc>");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // bad.inc expands at depth 1, and the tag_fail inside worse.inc runs at depth 2.
    EXPECT_STREQ(e.what(), "fail at depth 2");
  }
  // The throw passed through two nested expansions, and depth still returned to 0.
  EXPECT_EQ(page.depth, 0);
}

TEST(NestedTemplates, ExpandTemplateLinesInRecordMode) {
  RowsDataSet data({"NAME"}, {{"Jachta"}});
  TStringList lines;
  lines.Add("<td><#name></td>");
  lines.Add("<td><#name p=1></td>");
  int depth = 0;
  // With a data set and no event, the parameterless `<#name>` becomes the field value and `<#name
  // p=1>` becomes empty.
  ExpandTemplateLines(lines, &data, depth, nullptr);
  EXPECT_EQ(lines.Text(), "<td>Jachta</td>\r\n<td></td>\r\n");
}

TEST(RowTemplates, CellNoIsReplacedWithoutRegardToCase) {
  // Only the exact parameterless name, in any case, is replaced. A tag with parameters, a longer
  // name and a lone opener all stay as they are.
  EXPECT_EQ(ReplaceCellNo("<#CellNo>.<#cellno> <#CELLNO x=1> <#CellNumber> <#", 7),
            "7.7 <#CELLNO x=1> <#CellNumber> <#");
}

TEST(RowTemplates, OneExpandedRowPerRecordUpToMaxRows) {
  RowsDataSet data({"NAME", "CENA"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  // The data set is opened here, and each ExpandRowTemplate call below goes on from whatever row
  // it currently stands on.
  data.Open();
  TStringList rowTemplate;
  rowTemplate.Add("<tr><td><#cellno></td><td><#NAME></td><td><#tag_depth></td></tr>");
  int depth = 0;
  // The event sees depth raised to 1 while the rows expand, and depth is back at 0 afterwards.
  auto event = [&](TTag, std::string_view name, const TStringList&, std::string& out) {
    if (SameText(name, "tag_depth")) out = std::to_string(depth);
  };
  // maxRows 2 writes two rows. Each row is CRLF, the expanded line and CRLF, and `<#cellno>`
  // counts 1 and 2.
  EXPECT_EQ(ExpandRowTemplate(rowTemplate, data, 2, depth, event),
            "\r\n<tr><td>1</td><td>a</td><td>1</td></tr>\r\n"
            "\r\n<tr><td>2</td><td>b</td><td>1</td></tr>\r\n");
  EXPECT_EQ(depth, 0);
  // The loop leaves the data set on the first record not written and stops
  // at its end.
  EXPECT_EQ(ExpandRowTemplate(rowTemplate, data, 5, depth, event), "\r\n<tr><td>1</td><td>c</td><td>1</td></tr>\r\n");
  EXPECT_TRUE(data.Eof());
}

TEST(RowTemplates, RowsOfARealDataSet) {
  testing::TempDir dir;
  TADOConnection db("Provider=SQLite;Create=1;Data Source=" + dir.File("rows.db"));
  db.Execute("create table boats (name text, berths integer)");
  db.Execute("insert into boats values ('Bavaria', 8), ('Elan', 6), (null, 4)");
  // Ordering by berths descending gives 8, 6, 4, so the row with the null name comes last and its
  // name shows as empty.
  auto data = db.Open("select name, berths from boats order by berths desc");
  // The query result is wrapped as the row source that ExpandRowTemplate reads.
  TDataSetTemplateSource source(*data);
  TStringList rowTemplate;
  // Field names match in any case. `<#name x=1>` has a parameter, so it stays empty in every row.
  rowTemplate.Add("<#CellNo>:<#Name>/<#BERTHS>/<#name x=1>");
  int depth = 0;
  EXPECT_EQ(ExpandRowTemplate(rowTemplate, source, 10, depth, nullptr),
            "\r\n1:Bavaria/8/\r\n\r\n2:Elan/6/\r\n\r\n3:/4/\r\n");
  EXPECT_TRUE(data->Eof());
}

}  // namespace
}  // namespace vorlin
