// The attendance action over the real plug-in library and a database made
// by its schema script: updates of a payroll row with the hand-entry marks,
// the rows it must refuse, and the confirmation that closes the rows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/core/Guid.h"
#include "platform/core/TextUtil.h"
#include "tests/plugins/PluginData.h"
#include "tests/support/LockWaiters.h"

namespace vorlin::testing {
namespace {

// The class ID under which the plug-in runs the attendance action.
const CLSID kAttendanceClass = StringToGUID("{EAB2F6D5-A498-4008-B8AE-B0175314E2D8}");
// Every row the manager may not edit is reported with this same text.
const char* const kNotFound = "Záznam nebyl ve mzdové tabulce nalezen.";

// The search restarts one character after each hit, so overlapping occurrences are counted too.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class AttendanceTest : public PluginFixture {
 protected:
  // Loads the plug-in with the dochaz.htm template and builds the database from the plug-in's
  // schema script.
  AttendanceTest() : PluginFixture(VORLIN_ATTENDANCE_PLUGIN, {"dochaz.htm"}, "plugins/attendance/sql/attendance.sql") {}
  void SetUp() override {
    PluginFixture::SetUp();
    // The base SetUp runs first so that the database exists before the payroll rows are inserted.
    Db().Execute(kPayroll);
  }

  // Gives an account with e-mail, name, user name and centre (default 10). Tests replace
  // accountParams to remove or change these.
  ComPtr<TTestRequestContext> Manager(const std::string& centre = "10") {
    ComPtr<TTestRequestContext> context = NewContext();
    context->accountParams = {"#AccountE_mail=vedouci@example.com", "#AccountName=Dílna", "#Username=vedouci",
                              "Stredisko=" + centre};
    return context;
  }
  // Running with a row GUID updates that row from the posted fields. Confirm runs without a GUID
  // and confirms the centre's open rows.
  TActionOutcome Update(const std::string& guid, const std::vector<std::string>& fields,
                        const std::string& centre = "10") {
    ComPtr<TTestRequestContext> context = Manager(centre);
    context->requestFields = fields;
    return Run(kAttendanceClass, *context, guid);
  }
  TActionOutcome Confirm(const std::string& centre = "10") {
    ComPtr<TTestRequestContext> context = Manager(centre);
    return Run(kAttendanceClass, *context);
  }
  // Everything the action may write, of every row, for "nothing changed".
  std::string Snapshot() {
    std::string all;
    // Joins personal so that the two personal columns the action writes are included. Ordering by
    // GUID makes two snapshots comparable as strings.
    std::unique_ptr<TDataSet> rows =
        Db().Open("select m.*, p.VykonPr, p.Poznamka from mzdy m join personal p using (idpersonal) order by GUID");
    for (; !rows->Eof(); rows->Next()) {
      for (int i = 0; i < rows->FieldCount(); ++i) all += rows->Fields(i).AsString() + "|";
      all += "\n";
    }
    return all;
  }
  std::string Column(const std::string& guid, const std::string& column) {
    return Scalar("select " + column + " from mzdy where GUID = '" + guid + "'");
  }
  // The set bits of a mark column, as "4,15".
  std::string MarkBits(const std::string& guid, const std::string& column) {
    // A mark column may be bytea, with 128 bits read through get_bit, or an integer, with 32 bits
    // read by shifting. The type is looked up first, and coalesce turns no set bit into "".
    bool binary = Scalar("select pg_typeof(" + column + ")::text from mzdy limit 1") == "bytea";
    std::string bitSet = binary ? "get_bit(" + column + ", k) = 1" : "k < 32 and (" + column + " >> k) & 1 = 1";
    return Scalar("select coalesce(string_agg(k::text, ',' order by k), '') from mzdy, generate_series(0, " +
                  std::string(binary ? "127" : "31") + ") k where GUID = '" + guid + "' and " + bitSet);
  }
};

// A successful update returns S_OK with neither a message nor a page.
TEST_F(AttendanceTest, UpdateStoresChangedItemsAndMarksThemAsEnteredByHand) {
  TActionOutcome done = Update(kOpenRow, Posted());
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(done.text, "");
  EXPECT_EQ(done.page, "");

  // Equal within 0.0001: neither written nor marked; the earlier mark of
  // HDovolena stays.
  EXPECT_EQ(Column(kOpenRow, "HOdprDny"), "20");
  EXPECT_EQ(Column(kOpenRow, "HOdprHod"), "7.5");
  EXPECT_EQ(MarkBits(kOpenRow, "MZDYHOD1_HM"), "4,16");
  EXPECT_EQ(MarkBits(kOpenRow, "MZDYHOD2_HM"), "7");  // an integer mark column
  // Integers: blanks ignored, halves to even.
  EXPECT_EQ(Column(kOpenRow, "Zaklad"), "1000");
  EXPECT_EQ(Column(kOpenRow, "OsobPripl"), "2");
  EXPECT_EQ(Column(kOpenRow, "Premie"), "2");
  EXPECT_EQ(MarkBits(kOpenRow, "MZDYZKOD_HM"), "15,22,28");
  EXPECT_EQ(Column(kOpenRow, "Zaloha"), "500");
  EXPECT_EQ(MarkBits(kOpenRow, "MZDYSRAZ_HM"), "30");
  EXPECT_EQ(MarkBits(kOpenRow, "MZDYOST_HM"), "");
  EXPECT_EQ(Column(kOpenRow, "UZIVATEL"), "0");
  // The update also writes employee 1's personal row, not only the payroll row.
  EXPECT_EQ(Scalar("select VykonPr || '|' || Poznamka from personal where idpersonal = 1"), "110|Nemoc 3 dny");
  // Other rows are untouched.
  EXPECT_EQ(Column(kAdamRow, "HOdprHod"), "0");
  EXPECT_EQ(MarkBits(kAdamRow, "MZDYHOD1_HM"), "");
}

// Each bad value must fail the whole request and leave the snapshot unchanged. A field posted
// without '=' arrives empty and fails as a real number. Values beyond the target's range give a
// range error rather than wrapping.
TEST_F(AttendanceTest, ValuesThatDoNotParseFailAndChangeNothing) {
  struct Case {
    std::string field;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"HOdprDny=abc", "\"abc: není platné reálné číslo"},
      {"HNoc1", "\": není platné reálné číslo"},  // missing
      {"Zaklad=12x", "\"12x: není platné celé číslo"},
      {"Premie=3000000000", "Range check error"},
      {"VykonPr=40000", "Range check error"},
  };
  std::string before = Snapshot();
  for (const Case& c : cases) {
    TActionOutcome done = Update(kOpenRow, Posted({c.field}));
    EXPECT_EQ(done.outcome, E_UNEXPECTED) << c.field;
    EXPECT_EQ(done.text, c.message) << c.field;
    EXPECT_EQ(Snapshot(), before) << c.field;
  }
}

// Foreign, confirmed, unknown, malformed and empty GUIDs all give the same not-found text. None of
// them changes any data.
TEST_F(AttendanceTest, RowsThatAreNotTheManagersToEditAreNotFound) {
  struct Case {
    const char* name;
    std::string guid;
  };
  const std::vector<Case> cases = {
      {"another centre", kForeignRow},
      {"confirmed", kClosedRow},
      {"unknown", "a0000000-0000-0000-0000-0000000000ff"},
      {"malformed", "a0000000'; drop table mzdy; --"},
      {"empty", ""},
  };
  std::string before = Snapshot();
  for (const Case& c : cases) {
    TActionOutcome done = Update(c.guid, Posted());
    EXPECT_EQ(done.outcome, E_UNEXPECTED) << c.name;
    EXPECT_EQ(done.text, kNotFound) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
  // Centre 0 edits the open rows of every centre, braces or not.
  EXPECT_EQ(Update(std::string("{") + kForeignRow + "}", Posted(), "0").outcome, S_OK);
  EXPECT_EQ(Column(kForeignRow, "HOdprHod"), "7.5");
}

// The check constraint makes the personal write fail after the payroll write. The unchanged
// snapshot shows that both writes were undone together, and the message names the constraint.
TEST_F(AttendanceTest, FailureOfALaterWriteLeavesTheRowAsItWas) {
  Db().Execute("alter table personal add constraint vykon_limit check (VykonPr <= 200)");
  std::string before = Snapshot();
  TActionOutcome done = Update(kOpenRow, Posted({"VykonPr=300"}));
  EXPECT_EQ(done.outcome, E_UNEXPECTED);
  EXPECT_NE(done.text.find("vykon_limit"), std::string::npos) << done.text;
  EXPECT_EQ(Snapshot(), before);
}

// The error comes from converting the empty centre to an integer. Row status 2 is still open, so
// nothing was confirmed.
TEST_F(AttendanceTest, AccountWithoutACentreCanUseNeitherAction) {
  for (bool update : {true, false}) {
    ComPtr<TTestRequestContext> context = Manager();
    context->accountParams = {"#AccountName=Dílna", "Stredisko="};
    if (update) context->requestFields = Posted();
    TActionOutcome done = Run(kAttendanceClass, *context, kOpenRow);
    EXPECT_EQ(done.outcome, E_UNEXPECTED);
    EXPECT_EQ(done.text, "\"\" není platné celé číslo");
  }
  EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "2");
  // The integer form of the parameter serves when the plain one is empty.
  ComPtr<TTestRequestContext> context = Manager();
  context->accountParams = {"Stredisko=", "Stredisko.integer=10"};
  EXPECT_EQ(Run(kAttendanceClass, *context).outcome, S_OK);
}

// Confirming turns stavmzdy from 2 to 3 only for the centre's open rows of active employees.
// Decimals use a comma separator. A second confirm still yields the page's head and foot, and
// account names are escaped as text.
TEST_F(AttendanceTest, ConfirmShowsTheOpenRowsOfTheCentreAndClosesThem) {
  Update(kOpenRow, Posted());
  TActionOutcome done = Confirm();
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(done.text, "");

  const std::string& page = done.page;
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page;
  EXPECT_TRUE(page.ends_with("</html>\n")) << page;
  EXPECT_EQ(page.find("TEMPLATEDIVIDER"), std::string::npos);
  EXPECT_NE(page.find("Účet: Dílna, uživatel: vedouci"), std::string::npos);
  // One row section per open row of active employees, by name.
  size_t adam = page.find("<td>Adam&nbsp;Karel</td>");
  size_t novak = page.find("<td>Novák&nbsp;Jan</td>");
  ASSERT_NE(adam, std::string::npos);
  ASSERT_NE(novak, std::string::npos);
  EXPECT_LT(adam, novak);
  EXPECT_EQ(page.find("Dvořák"), std::string::npos);
  EXPECT_EQ(page.find("Starý"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"cislo\">21,50</td>"), std::string::npos) << "decimals as ###,##0.00";
  EXPECT_NE(page.find("<td>Nemoc 3 dny</td>"), std::string::npos) << "softspaces keeps blanks";
  EXPECT_EQ(Occurrences(page, "<tr>\n  <td>"), 2);

  EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "3");
  EXPECT_EQ(Column(kAdamRow, "stavmzdy"), "3");
  EXPECT_EQ(Column(kForeignRow, "stavmzdy"), "2");
  EXPECT_EQ(Column(kRetiredRow, "stavmzdy"), "2");
  // Closed rows can no longer be edited.
  EXPECT_EQ(Update(kAdamRow, Posted()).text, kNotFound);

  // Nothing left open: head and foot only.
  TActionOutcome again = Confirm();
  ASSERT_EQ(again.outcome, S_OK) << again.text;
  EXPECT_EQ(again.page.find("<td>"), std::string::npos);
  EXPECT_NE(again.page.find("</table>"), std::string::npos);

  // The account's names are text, not markup, in the title and the head.
  ComPtr<TTestRequestContext> marked = Manager();
  marked->accountParams = {"#AccountName=<Dílna & \"syn\">", "#Username=<b>vedouci</b>", "Stredisko=10"};
  TActionOutcome named = Run(kAttendanceClass, *marked);
  ASSERT_EQ(named.outcome, S_OK) << named.text;
  EXPECT_NE(named.page.find("<title>Potvrzení docházky – &lt;Dílna &amp; &quot;syn&quot;&gt;</title>"),
            std::string::npos)
      << named.page;
  EXPECT_NE(named.page.find("Účet: &lt;Dílna &amp; &quot;syn&quot;&gt;, uživatel: &lt;b&gt;vedouci&lt;/b&gt;"),
            std::string::npos);
  EXPECT_EQ(named.page.find("<b>vedouci"), std::string::npos);
}

TEST_F(AttendanceTest, ConfirmationClosesExactlyTheRowsItsPageShows) {
  // The replacement template prints only each shown row's GUID, so the page lists exactly the rows
  // the confirmation read.
  std::ofstream(PluginDir() + "dochaz.htm", std::ios::binary) << "TEMPLATEDIVIDER\n[<#GUID>]\nTEMPLATEDIVIDER\n";
  // A separate connection counts lock waiters without taking part in the test's transaction.
  TADOConnection observer(NewContext()->connectionString);
  // The confirmation reads its page, then waits to close the rows (the test
  // holds mzdy against writes); meanwhile the payroll opens another row of
  // the centre, which the page never showed.
  Db().BeginTrans();
  // Share mode lets the confirmation read but blocks its writes. It therefore builds its page and
  // then waits to close the rows.
  Db().Execute("lock table mzdy in share mode");
  std::future<TActionOutcome> confirming = std::async(std::launch::async, [this] { return Confirm(); });
  EXPECT_TRUE(AwaitLockWaiters(observer, 1)) << "the confirmation did not wait";
  // Reopens a row while the confirmation waits; the commit then releases it.
  Db().Execute("update mzdy set stavmzdy = 2 where GUID = '" + std::string(kClosedRow) + "'");
  Db().CommitTrans();
  TActionOutcome done = confirming.get();

  ASSERT_EQ(done.outcome, S_OK) << done.text;
  // kClosedRow is absent from the page and stays open. Closing is therefore limited to the rows
  // read for the page, not repeated as a fresh query of open rows.
  EXPECT_EQ(LowerCase(done.page), "[{" + std::string(kAdamRow) + "}]\n[{" + std::string(kOpenRow) + "}]\n");
  EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "3");
  EXPECT_EQ(Column(kAdamRow, "stavmzdy"), "3");
  EXPECT_EQ(Column(kClosedRow, "stavmzdy"), "2") << "closed without being shown";
}

// Centre 0 shows another centre's employee. Only the inactive employee's row stays open.
TEST_F(AttendanceTest, CentreZeroConfirmsTheOpenRowsOfEveryCentre) {
  TActionOutcome done = Confirm("0");
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_NE(done.page.find("Dvořák&nbsp;Petr"), std::string::npos);
  EXPECT_EQ(Scalar("select count(*) from mzdy where stavmzdy = 2"), "1");  // the inactive employee's
}

// Two mails go out: first to the office address from the options, then to the manager's account
// address. Each carries the page as its HTML body, and neither raw message contains the string
// "tajne-heslo".
TEST_F(AttendanceTest, ConfirmationMailsThePageToTheOfficeAndTheManager) {
  SmtpSink sink;
  ComPtr<TTestRequestContext> context = Manager();
  context->optionsFields = MailOptions(sink);
  TActionOutcome done = Run(kAttendanceClass, *context);
  ASSERT_EQ(done.outcome, S_OK) << done.text;

  std::vector<SmtpMessage> mails = sink.WaitForMessages(2);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"mzdy@example.com"});
  EXPECT_EQ(mails[1].recipients, std::vector<std::string>{"vedouci@example.com"});
  for (const SmtpMessage& mail : mails) {
    EXPECT_EQ(mail.Header("Subject"), "Potvrzení zadání docházky");
    EXPECT_EQ(mail.Header("From"), "Vorlin Dochazka <web@example.com>");
    ASSERT_EQ(mail.bodies.size(), 1u);
    EXPECT_EQ(mail.bodies[0].contentType, "text/html");
    EXPECT_TRUE(mail.bodies[0].text.starts_with(done.page)) << "the page, as the transport ends it";
    EXPECT_EQ(mail.raw.find("tajne-heslo"), std::string::npos);
  }

  // Nothing closed, nothing mailed.
  ASSERT_EQ(Run(kAttendanceClass, *context).outcome, S_OK);
  // A run with nothing to close sends nothing. Waiting 500 ms for a third mail must still find
  // two.
  EXPECT_EQ(sink.WaitForMessages(3, std::chrono::milliseconds(500)).size(), 2u);
}

// When sending fails, the page is still returned and the row is still closed.
TEST_F(AttendanceTest, MailFailuresLeaveTheRowsConfirmed) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string accountMail;
  };
  SmtpSink sink;
  std::vector<std::string> noServer = MailOptions(sink);
  std::erase_if(noServer, [](const std::string& line) { return line.starts_with("SMTPServer="); });
  std::vector<std::string> serverDown = MailOptions(sink);
  // The sink is stopped after its options were taken, so they point at a server that no longer
  // answers.
  sink.Stop();
  const std::vector<Case> cases = {
      {"server down", serverDown, "vedouci@example.com"},
      {"no server", noServer, "vedouci@example.com"},
      {"no targets", {"SMTPServer=127.0.0.1"}, "@example.com"},
  };
  for (const Case& c : cases) {
    // Reopens the row before each case so that every case confirms it anew.
    Db().Execute("update mzdy set stavmzdy = 2 where GUID = '" + std::string(kOpenRow) + "'");
    ComPtr<TTestRequestContext> context = Manager();
    context->optionsFields = c.options;
    context->accountParams[0] = "#AccountE_mail=" + c.accountMail;
    TActionOutcome done = Run(kAttendanceClass, *context);
    EXPECT_EQ(done.outcome, S_OK) << c.name << ": " << done.text;
    EXPECT_NE(done.page.find("Novák&nbsp;Jan"), std::string::npos) << c.name;
    EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "3") << c.name;
  }
}

// A missing template fails before any row is closed, and the message names the file's path.
TEST_F(AttendanceTest, MissingTemplateFailsTheConfirmationAndClosesNothing) {
  std::filesystem::remove(PluginDir() + "dochaz.htm");
  TActionOutcome done = Confirm();
  EXPECT_EQ(done.outcome, E_UNEXPECTED);
  EXPECT_EQ(done.text, "Soubor s templátem nenalezen (" + PluginDir() + "dochaz.htm)");
  EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "2");
}

}  // namespace
}  // namespace vorlin::testing
