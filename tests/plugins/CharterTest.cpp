// The charter booking action over the real plug-in library and an agency
// database made by its schema script: the order of services with its
// checks and working tables, the checkout into the agency's order tables in
// one transaction (the tables checked after every failure), the
// confirmation mail and the contract page with its access rule.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Guid.h"
#include "tests/plugins/PluginData.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LockWaiters.h"

namespace vorlin::testing {
namespace {

// The class the plug-in registers; RegisteredUnderItsClassIdentifierWithItsDescription finds it in
// the registry file.
const CLSID kCharterClass = StringToGUID("{E5DC3F1A-C310-4E71-88C8-DC373C388ADB}");
// The working tables are keyed by SessionID, so these two identifiers keep two bookings apart in
// one database.
const char* const kSession = "{C0000000-0000-0000-0000-000000000001}";
const char* const kOtherSession = "{C0000000-0000-0000-0000-000000000002}";

// The security code for a day, from the same SessionCode the action is given in Act. Today's and
// yesterday's codes pass, and one of two days ago fails.
std::string Code(int32_t day) { return "code=" + std::to_string(SessionCode(day)); }

// Also the refusal when no participant fits the booking, as when a second submit finds the rows
// already taken.
const char* const kNoOrderer = "Alespoň jeden z účastníků musí být označen jako objednavatel.";

// The refusal of a checkout whose transport line is full.
std::string SoldOut(const std::string& line) {
  // The line text is the line's number and its description, e.g. "L-02 Split - Praha".
  return "Objednávku nelze bohužel přijmout. Byl překročen počet volných míst pro dopravu " + line +
         ". Spojte se s naší CK zda není možné doobjednat další dopravu.";
}

// Loads the charter plug-in, copies its two templates beside it and builds the database from the
// schema script.
class CharterTest : public PluginFixture {
 protected:
  CharterTest()
      : PluginFixture(VORLIN_CHARTER_PLUGIN, {"yachtck.html", "ChkoutCK.htm"}, "plugins/charter/sql/charter.sql") {}
  void SetUp() override {
    PluginFixture::SetUp();
    // The agency's rows go in only after the base SetUp has made the database that Db() reaches.
    Db().Execute(kAgency);
  }

  // Each call gets a fresh context. The account e-mail feeds the contract's access rule, and pid
  // names the order the contract page shows.
  TActionOutcome Act(const std::vector<std::string>& fields, const std::string& session = kSession,
                     const std::vector<std::string>& options = {}, const std::string& pid = "",
                     const std::string& accountEmail = "") {
    ComPtr<TTestRequestContext> context = NewContext();
    context->sessionId = session;
    // The action computes the expected code with this same function, so codes built by Code match.
    context->sessionCode = SessionCode;
    context->requestFields = fields;
    context->optionsFields = options;
    context->accountParams = {"#AccountE_mail=" + accountEmail, "#AccountName=web"};
    return Run(kCharterClass, *context, pid);
  }

  void AddParticipant(const TParticipant& p, const std::string& session = kSession, int trip = 10) {
    // Rows for the session's working participant table on trip 10; the TParticipant texts are SQL
    // literals, so "null" stores a null.
    Db().Execute(ParticipantRows(p, session, trip));
  }

  // The booking of trip 10 with an orderer and two fellow travellers.
  void Book(const std::string& session = kSession) {
    // An ASSERT here leaves only Book; the calling test goes on with the failure recorded.
    ASSERT_EQ(Act(ServicesForm(), session).outcome, S_OK);
    AddParticipant({"Nováková", "Jana", 1, "'jana@example.com'", "'1980-06-11'", "'806111/1234'"}, session);
    AddParticipant({"Novák", "Petr", 0, "null", "'1978-01-02'", "'780102/4321'"}, session);
    AddParticipant({"Nováková", "Eliška", 0, "null", "'2015-09-09'", "null"}, session);
  }

  // Back to the agency's rows alone: no order, no address made by one.
  void ForgetOrders() {
    // Keeps the agency's two addresses and resets the sequence, so the next address a checkout
    // makes gets key 3, as TheOrdererAndTheirAddress expects.
    Db().Execute("delete from SluzbyUcastnika; delete from UcastZajezdu; delete from POLPOBJ; delete from POBJEDN;"
                 " delete from Adresar where IdAdresar > 2; select setval('adresar_idadresar_seq', 2)");
  }
  // Every session's booking gone, as before the first booking.
  void ForgetBookings() {
    // Clears every session, not just kSession, so a case starts with no rows left by an earlier
    // one.
    Db().Execute("delete from ACT_CHARTER_UCASTNICI; delete from ACT_CHARTER_SLOZKY; delete from ACT_CHARTER_POCETUBYT");
  }

  TActionOutcome Checkout(const std::vector<std::string>& changes = {}, const std::vector<std::string>& options = {}) {
    // CK_WEB_Action=1 is the checkout. WithChanges lets a case replace the code, e.g. "code=1" or
    // a bare "code" with no value.
    return Act(WithChanges({"CK_WEB_Action=1", Code(Today())}, changes), kSession, options);
  }

  // Rows of the order tables and the addresses: orders/lines/participants/services/addresses.
  std::string OrderTables() {
    // "0/0/0/0/2" is the agency's starting state: no order rows and its two addresses.
    return Scalar("select concat_ws('/', (select count(*) from POBJEDN), (select count(*) from POLPOBJ),"
                  " (select count(*) from UcastZajezdu), (select count(*) from SluzbyUcastnika),"
                  " (select count(*) from Adresar))");
  }
  // The session's working rows: quantities/counts/participants.
  std::string WorkingRows(const std::string& session = kSession) {
    // Counts only the given session's rows; "0/0/0" after a checkout shows the booking was
    // consumed.
    return Scalar("select concat_ws('/', (select count(*) from ACT_CHARTER_SLOZKY where SessionID = '" + session +
                  "'), (select count(*) from ACT_CHARTER_POCETUBYT where SessionID = '" + session +
                  "'), (select count(*) from ACT_CHARTER_UCASTNICI where SessionID = '" + session + "'))");
  }
  std::string StoredQuantities(const std::string& session = kSession) {
    // Gives e.g. "101:3.00 102:1.00 103:0.00 #2": component:amount by component key, then the
    // stored count, or "-" when the session has no count row.
    return Scalar("select coalesce(string_agg(IdSlozkyZajezdu || ':' || AMOUNT, ' ' order by IdSlozkyZajezdu), '')"
                  " || ' #' || coalesce((select string_agg(PocetUbyt::text, ',') from ACT_CHARTER_POCETUBYT"
                  " where SessionID = '" + session + "'), '-') from ACT_CHARTER_SLOZKY where SessionID = '" +
                  session + "'");
  }
  // Checkouts of the sessions at once: they start together and each gets as
  // far as writing the order's row before any may write it (the test holds
  // POBJEDN), so whatever keeps them apart must do so before that.
  std::vector<TActionOutcome> CheckoutsAtOnce(const std::vector<std::string>& sessions) {
    // A second connection, since Db() sits in the transaction that holds the lock and must not be
    // used to watch the waiters.
    TADOConnection observer(NewContext()->connectionString);
    Db().BeginTrans();
    // Share mode lets reads through but blocks inserts into POBJEDN until CommitTrans, so each
    // checkout stops at the order's row.
    Db().Execute("lock table POBJEDN in share mode");
    // Every thread waits at the latch, so all checkouts start together rather than one finishing
    // before the next begins.
    std::latch start(static_cast<std::ptrdiff_t>(sessions.size()));
    std::vector<std::future<TActionOutcome>> running;
    for (const std::string& session : sessions) {
      // session is copied for each thread. The latch and the fixture are taken by reference, which
      // holds because every future is read before this method returns.
      running.push_back(std::async(std::launch::async, [&, session] {
        start.arrive_and_wait();
        return Act({"CK_WEB_Action=1", Code(Today())}, session);
      }));
    }
    // Commits only once that many connections wait on a lock, i.e. every checkout has passed its
    // earlier steps.
    EXPECT_TRUE(AwaitLockWaiters(observer, static_cast<int>(sessions.size())))
        << "the checkouts did not meet at the lock";
    Db().CommitTrans();
    std::vector<TActionOutcome> outcomes;
    // get() blocks until each checkout ends and returns its outcome, in the order the sessions
    // were given.
    for (auto& outcome : running) outcomes.push_back(outcome.get());
    return outcomes;
  }
  // A booking of trip 10 whose participants travel on their own (no
  // transport line to wait for): an orderer with the e-mail given and a
  // fellow traveller.
  void BookWithoutTransport(const std::string& session, const std::string& ordererEmail) {
    ASSERT_EQ(Act(ServicesForm(), session).outcome, S_OK);
    AddParticipant({"Nováková", "Jana", 1, ordererEmail, "'1980-06-11'", "'806111/1234'", {}}, session);
    AddParticipant({"Novák", "Petr", 0, "null", "'1978-01-02'", "'780102/4321'", {}}, session);
  }

  std::string OrderColumn(const std::string& expression) {
    // Reads from the newest order (highest key); a null shows as "<null>" so it can be compared as
    // text.
    return Scalar("select coalesce((" + expression + ")::text, '<null>') from POBJEDN order by IdPObjednavky desc"
                  " limit 1");
  }
};

TEST_F(CharterTest, OrderOfServicesStoresCheckedQuantitiesAndTheCount) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::string message;  // "" for success
    std::string stored;   // the session's quantities and count afterwards
  };
  const std::string before = "101:2.00 102:1.00 #1";
  // Every case starts from "before": component 103 has no row because its field is sent with no
  // value. A refused quantity leaves "before" whole. A refused count comes after the new
  // quantities are stored and leaves no count row ("#-"). A recalculation stores them and still
  // reports "OK" as E_UNEXPECTED.
  const std::vector<Case> cases = {
      {"valid", ServicesForm(), "", "101:3.00 102:1.00 103:0.00 #2"},
      {"decimal comma, others' components ignored",
       ServicesForm({"mnozstvi101=1,5", "mnozstvi104=1", "mnozstvi105=1", "mnozstvi106=1"}), "",
       "101:1.50 102:1.00 103:0.00 #2"},
      {"zero below a minimum is no quantity", ServicesForm({"mnozstvi101=0"}), "", "101:0.00 102:1.00 103:0.00 #2"},
      {"trip no number", ServicesForm({"IdZajezdy=deset"}), "Neznámé číslo zájezdu", before},
      {"accommodation missing", ServicesForm({"IdUbytovani"}), "Neznámé číslo ubytování", before},
      {"quantity no number", ServicesForm({"mnozstvi102=dva"}), "dva není platné číslo", before},
      {"below the minimum", ServicesForm({"mnozstvi101=0.5"}), "Množství Ubytování musí být alespoň 1", before},
      {"above the maximum", ServicesForm({"mnozstvi101=9"}), "Množství Ubytování nesmí být více než 8", before},
      {"kind 1 above its maximum", ServicesForm({"mnozstvi103=2"}), "Množství Skipper nesmí být více než 1", before},
      {"count zero", ServicesForm({"PocetUbyt=0"}), "Neplatný objednaný počet pokojů nebo osob.",
       "101:3.00 102:1.00 103:0.00 #-"},
      {"count no number", ServicesForm({"PocetUbyt=dva"}), "Neznám objednaný počet pokojů nebo osob.",
       "101:3.00 102:1.00 103:0.00 #-"},
      {"count missing", ServicesForm({"PocetUbyt"}), "Neznám objednaný počet pokojů nebo osob.",
       "101:3.00 102:1.00 103:0.00 #-"},
      {"recalculation", ServicesForm({"recalc=1"}), "OK", "101:3.00 102:1.00 103:0.00 #2"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Act(ServicesForm({"mnozstvi101=2", "mnozstvi103", "PocetUbyt=1"})).outcome, S_OK);
    ASSERT_EQ(StoredQuantities(), before);
    TActionOutcome done = Act(c.fields);
    if (c.message.empty()) {
      EXPECT_EQ(done.outcome, S_OK) << c.name << ": " << done.text;
      // On success the text is the trip's key, 10.
      EXPECT_EQ(done.text, "10") << c.name;
    } else {
      EXPECT_EQ(done.outcome, E_UNEXPECTED) << c.name;
      EXPECT_EQ(done.text, c.message) << c.name;
    }
    EXPECT_EQ(StoredQuantities(), c.stored) << c.name;
  }
}

TEST_F(CharterTest, TripCountedByComponentsTakesTheCountFromItsTripComponent) {
  // Trip 20 takes its count from the quantity of component 100, so PocetUbyt=5 is ignored and 4
  // becomes "#4"; a missing or zero quantity there is refused.
  std::vector<std::string> form = {"CK_WEB_Action=0", "IdZajezdy=20", "IdUbytovani=2", "mnozstvi102=1",
                                   "PocetUbyt=5"};
  TActionOutcome done = Act(form);
  EXPECT_EQ(done.text, "Neplatný objednaný počet pokojů nebo osob.") << "no 12 Zájezd quantity, PocetUbyt ignored";
  done = Act(WithChanges(form, {"mnozstvi100=0"}));
  EXPECT_EQ(done.text, "Neplatný objednaný počet pokojů nebo osob.");
  done = Act(WithChanges(form, {"mnozstvi100=4"}));
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(StoredQuantities(), "100:4.00 102:1.00 #4");
}

TEST_F(CharterTest, SessionsKeepTheirBookingsApart) {
  ASSERT_EQ(Act(ServicesForm(), kOtherSession).outcome, S_OK);
  ASSERT_EQ(Act(ServicesForm({"mnozstvi101=1"})).outcome, S_OK);
  // A refused change in kSession must not touch the other session's rows.
  ASSERT_EQ(Act(ServicesForm({"mnozstvi101=x"})).outcome, E_UNEXPECTED);
  EXPECT_EQ(StoredQuantities(kOtherSession), "101:3.00 102:1.00 103:0.00 #2");
  EXPECT_EQ(StoredQuantities(), "101:1.00 102:1.00 103:0.00 #2");
  // A session id with a quote is a value like any other.
  const std::string odd = "x');delete from ACT_CHARTER_SLOZKY;--";
  ASSERT_EQ(Act(ServicesForm(), odd).outcome, S_OK);
  // Nine rows are three sessions of three components each: the odd identifier was stored as text,
  // and the delete inside it never ran.
  EXPECT_EQ(Scalar("select count(*) from ACT_CHARTER_SLOZKY"), "9");
}

TEST_F(CharterTest, DispatcherChoosesTheAction) {
  struct Case {
    std::vector<std::string> fields;
    HRESULT outcome;
    std::string text;
  };
  // Action 2 of either kind, or none, does nothing and reports S_OK. A non-integer action is
  // refused with the conversion message. With CK_WEB_Action=2 present, COL_YACHT_Action=3 makes no
  // page.
  const std::vector<Case> cases = {
      {{"CK_WEB_Action=2"}, S_OK, ""},
      {{}, S_OK, ""},
      {{"COL_YACHT_Action=2"}, S_OK, ""},
      {{"CK_WEB_Action=nula"}, E_UNEXPECTED, "'nula' is not a valid integer value"},
      {{"CK_WEB_Action=2", "COL_YACHT_Action=3"}, S_OK, ""},
  };
  for (const Case& c : cases) {
    TActionOutcome done = Act(c.fields);
    EXPECT_EQ(done.outcome, c.outcome) << done.text;
    EXPECT_EQ(done.text, c.text);
    EXPECT_EQ(done.page, "");
  }
  // No case wrote into the order tables.
  EXPECT_EQ(OrderTables(), "0/0/0/0/2");
}

TEST_F(CharterTest, RegisteredUnderItsClassIdentifierWithItsDescription) {
  const std::string registry = test::ReadFileText(PluginDir() + "com-registry.ini");
  EXPECT_NE(registry.find("[CLSID\\{E5DC3F1A-C310-4E71-88C8-DC373C388ADB}]\n@=RX Web Interface actions\n"),
            std::string::npos)
      << registry;
}

// An empty connection string makes the action fail with its own message instead of opening
// anything.
TEST_F(CharterTest, WithoutADatabaseTheActionFails) {
  ComPtr<TTestRequestContext> context = NewContext();
  context->connectionString = "";
  context->requestFields = ServicesForm();
  TActionOutcome done = Run(kCharterClass, *context);
  EXPECT_EQ(done.outcome, E_UNEXPECTED);
  EXPECT_EQ(done.text, "Akce nemá připojení k databázi");
}

TEST_F(CharterTest, CheckoutMakesTheOrderWithLinesParticipantsAndTransport) {
  Book();
  TActionOutcome done = Checkout();
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  std::string key = Scalar("select max(IdPObjednavky) from POBJEDN");
  // The checkout answers with the key of the order it made and no page.
  EXPECT_EQ(done.text, key);
  EXPECT_EQ(done.page, "");

  // Kind 3: day and month of 5 March and of 12 March.
  EXPECT_EQ(OrderColumn("concat_ws('|', CDOKL, INTCIS, NAZEV, FIRMA, FIRMA2, TITUL, ULICE, PSC, OBEC, STAT, VYRIZENO,"
                        " REZERVACE, Druh, SessionID)"),
            "53123||Plavba Dalmácií|Nováková|Jana|Ing.|Nádražní 4|779 00|Olomouc|Česko|1|t|1|" +
                std::string(kSession));
  // Received today, to be settled five days on, and the deposit due today.
  EXPECT_EQ(OrderColumn("concat_ws('|', DATPRIJETI = current_date, DATVYRIZENI = current_date + 5,"
                        " PlatbaZalohy = current_date, PlatbaDoplatku)"),
            "t|t|t|2030-02-03 00:00:00");
  // The orderer was new: an address of its own, from the web.
  EXPECT_EQ(OrderColumn("(select concat_ws('|', a.Nazev, a.Nazev2, a.Email, a.Odberatel, a.KOD, a.RodCislo, a.Pas)"
                        " from Adresar a where a.IdAdresar = POBJEDN.IdAdresar)"),
            "Nováková|Jana|jana@example.com|1|web|806111/1234|P123");
  // 3 x 33.335 = 100.005 is 100.00; the zero skipper is no line; the
  // lowest trip accommodation key.
  EXPECT_EQ(Scalar("select string_agg(concat_ws(';', CISLO, TEXT, MNOZ, MJ, CENAJEDN, CENA, Pocet, idzajezd,"
                   " IdUbytovaniZajezdu, IdSlozkyZajezdu), ' | ' order by IdSlozkyZajezdu) from POLPOBJ"),
            "Ubytování;Kajuta na plachetnici;3.00;;33.3350;100.00;2;10;3;101 | "
            "Závěrečný úklid;Úklid lodi;1.00;;50.0000;50.00;2;10;3;102");
  // Participants by birth date. Each carries both transport lines and the accommodation key 3. All
  // three carry the same title, town, phone, passport and salutation values, and each is linked to
  // the new order.
  EXPECT_EQ(Scalar("select string_agg(concat_ws(';', Prijmeni, Jmeno, TITUL, OBEC, TEL, coalesce(EMAIL, '-'), PAS,"
                   " coalesce(RODCISLO, '-'), Osloveni, coalesce(DATNAR::date::text, '-'), NastMista, Dite, IdLinkaTam,"
                   " CisloLinkyTam, PopisLinkyTam, IdLinkaZpet, CisloLinkyZpet, PopisLinkyZpet,"
                   " IdUbytovaniZajezdu, IdPObjednavky = " + key + "), ' | ' order by DATNAR) from UcastZajezdu"),
            "Novák;Petr;Ing.;Olomouc;777 111 222;-;P123;780102/4321;Pan;1978-01-02;12;0;1;L-01;Praha - Split;2;L-02;"
            "Split - Praha;3;t | "
            "Nováková;Jana;Ing.;Olomouc;777 111 222;jana@example.com;P123;806111/1234;Pan;1980-06-11;12;0;1;L-01;"
            "Praha - Split;2;L-02;Split - Praha;3;t | "
            "Nováková;Eliška;Ing.;Olomouc;777 111 222;-;P123;-;Pan;2015-09-09;12;0;1;L-01;Praha - Split;2;L-02;"
            "Split - Praha;3;t");
  // Each participant: both lines and the booking's two components.
  EXPECT_EQ(Scalar("select count(*) from SluzbyUcastnika where IdLinky is not null"), "6");
  // Three participants times two lines, and three times two components: twelve service rows in
  // all, as other tests count.
  EXPECT_EQ(Scalar("select count(*) from SluzbyUcastnika where IdSlozkyZajezdu is not null"), "6");
  // Completed by the agency's procedure: the total and a 30 % deposit.
  EXPECT_EQ(OrderColumn("CenaCelkem || '/' || Zaloha"), "150.00/45.00");
  // A successful checkout removes the session's working rows.
  EXPECT_EQ(WorkingRows(), "0/0/0");
}

TEST_F(CharterTest, CheckoutFailuresLeaveNoOrderAndKeepTheBooking) {
  struct Case {
    const char* name;
    std::string setup;  // SQL run after booking
    std::vector<std::string> changes;
    std::string message;
  };
  // Every failure must roll back the whole checkout. Even the address made before a number fails
  // is gone, since the order tables stay at "0/0/0/0/2" and the working rows as they were.
  const std::vector<Case> cases = {
      {"wrong code", "", {"code=1"}, "Security code verification failed"},
      {"missing code", "", {"code"}, "Security code verification failed"},
      {"code of two days ago", "", {Code(Today() - 2)}, "Security code verification failed"},
      {"no orderer", "update ACT_CHARTER_UCASTNICI set Objednavatel = 0", {}, kNoOrderer},
      // An order that would travel with nobody is no order.
      {"participants of an accommodation the agency lacks", "update ACT_CHARTER_UCASTNICI set IdUbytovani = 99", {},
       kNoOrderer},
      {"sold-out transport", "update Linky set Kapacita = 2 where IdLinky = 2", {}, SoldOut("L-02 Split - Praha")},
      // The orderer's new address is made before the number fails.
      {"no birth number for kind 0",
       "update Firma set VarSymbolCK = 0; update ACT_CHARTER_UCASTNICI set RodCislo = ' / ' where Objednavatel = 1", {},
       "Není uvedeno rodné číslo objednavatele"},
      {"unknown number kind", "update Firma set VarSymbolCK = 7", {}, "Neznámý typ \"Generování var.symbolu\""},
      {"trip without a start date",
       "update ACT_CHARTER_POCETUBYT set IdZajezdy = 30; update ACT_CHARTER_SLOZKY set IdZajezdy = 30", {},
       "Zájezd nemá nastaven \"Termín od\""},
      // The replaced procedures stay so; the last case fails before the first.
      {"database fails after the participants",
       "create or replace procedure pobjedn_after_postCK(Id_PObjedn integer) language plpgsql as $$ begin"
       " raise exception 'Objednávka % je zamčena', Id_PObjedn; end $$",
       {},
       "Objednávka"},
      {"database fails at the second participant's services",
       "create or replace procedure ACT_CHARTER_up_ZapisSluzby(p_IdUcastZajezdu integer, p_IdPObjednavky integer,"
       " p_IdZajezd integer, p_ID uuid)"
       " language plpgsql as $$ begin if (select count(*) from UcastZajezdu) > 1 then"
       " raise exception 'Služby nelze zapsat'; end if; end $$",
       {},
       "Služby nelze zapsat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetBookings();
    Book();
    // Run after Book, so the setup can change the booking's fresh working rows.
    if (!c.setup.empty()) Db().Execute(c.setup);
    std::string working = WorkingRows();
    TActionOutcome done = Checkout(c.changes);
    EXPECT_EQ(done.outcome, E_UNEXPECTED);
    // A substring, since database errors arrive with text of their own around the raised message.
    EXPECT_NE(done.text.find(c.message), std::string::npos) << done.text;
    EXPECT_EQ(OrderTables(), "0/0/0/0/2");
    EXPECT_EQ(WorkingRows(), working);
    // Undoes the capacity and number-kind changes for the next case; replaced procedures are not
    // undone, hence the order of the last two cases.
    Db().Execute("update Linky set Kapacita = 3; update Firma set VarSymbolCK = 3");
  }
}

TEST_F(CharterTest, CheckoutCountsTheSeatsAnOrderTookWhileItWaitedForTheLine) {
  struct Case {
    int capacity;         // of the outward line; the booking needs three seats
    std::string message;  // "" for an order
    std::string tables;   // OrderTables afterwards
  };
  const std::vector<Case> cases = {
      {3, SoldOut("L-01 Praha - Split"), "1/0/1/0/2"},
      {4, "", "2/2/4/12/3"},
  };
  TADOConnection observer(NewContext()->connectionString);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    ForgetOrders();
    ForgetBookings();
    Db().Execute("update Linky set Kapacita = " + std::to_string(c.capacity) + " where IdLinky = 1");
    Book();
    std::string working = WorkingRows();
    // Another order holds the outward line; the early count still finds the
    // seats free.
    Db().BeginTrans();
    Db().Open("select IdLinky from Linky where IdLinky = 1 for update");
    std::future<TActionOutcome> checkout = std::async(std::launch::async, [this] { return Checkout(); });
    bool waited = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !waited && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      waited = observer.Open("select count(*) from pg_stat_activity where datname = current_database()"
                             " and wait_event_type = 'Lock' and query like '%for update%'")
                   ->Fields(0)
                   .AsInteger() > 0;
    }
    Db().Execute("with o as (insert into POBJEDN default values returning IdPObjednavky)"
                 " insert into UcastZajezdu (IdPObjednavky, IdZajezd, IdLinkaTam) select IdPObjednavky, 10, 1 from o");
    Db().CommitTrans();
    TActionOutcome done = checkout.get();

    EXPECT_TRUE(waited) << "the checkout did not wait for the line";
    EXPECT_EQ(done.outcome, c.message.empty() ? S_OK : E_UNEXPECTED) << done.text;
    if (!c.message.empty()) {
      EXPECT_EQ(done.text, c.message);
      // A refusal keeps the booking, so the customer can change it and try again.
      EXPECT_EQ(WorkingRows(), working);
    }
    EXPECT_EQ(OrderTables(), c.tables);
  }
}

TEST_F(CharterTest, ASecondSubmitOfTheBookingWaitsForTheFirstAndFindsNoBooking) {
  BookWithoutTransport(kSession, "'jana@example.com'");
  // Both submits carry the same session and meet at the lock; the first to commit takes the
  // working rows, and the second finds no orderer.
  std::vector<TActionOutcome> outcomes = CheckoutsAtOnce({kSession, kSession});

  int ordered = 0;
  for (const TActionOutcome& done : outcomes) {
    if (done.outcome == S_OK) {
      ++ordered;
      EXPECT_EQ(done.text, Scalar("select IdPObjednavky from POBJEDN"));
    } else {
      EXPECT_EQ(done.text, kNoOrderer);
    }
  }
  EXPECT_EQ(ordered, 1);
  // One order, with its two lines, both participants and their services,
  // and the one address it made.
  EXPECT_EQ(OrderTables(), "1/2/2/4/3");
  // The refused submit left no order of its own without participants.
  EXPECT_EQ(Scalar("select count(*) from POBJEDN o where not exists"
                   " (select 1 from UcastZajezdu u where u.IdPObjednavky = o.IdPObjednavky)"),
            "0");
  EXPECT_EQ(WorkingRows(), "0/0/0");
}

TEST_F(CharterTest, NewCustomersCheckingOutAtOnceMakeOneAddressForTheirEmail) {
  BookWithoutTransport(kSession, "'nova@example.com'");
  // The second e-mail differs only by a leading blank and case, so both checkouts must settle on
  // one address despite running at once.
  BookWithoutTransport(kOtherSession, "' Nova@example.com'");
  for (const TActionOutcome& done : CheckoutsAtOnce({kSession, kOtherSession})) {
    EXPECT_EQ(done.outcome, S_OK) << done.text;
  }
  EXPECT_EQ(Scalar("select count(*) from Adresar where lower(trim(Email)) = 'nova@example.com'"), "1");
  EXPECT_EQ(Scalar("select count(distinct IdAdresar) || '/' || count(*) from POBJEDN"), "1/2");
  // Two orders and one new address: 2 + 1 = 3 addresses.
  EXPECT_EQ(OrderTables(), "2/4/4/8/3");
}

TEST_F(CharterTest, AnEmailTheAddressBookHoldsTwiceGivesEachParticipantOneRow) {
  // Two addresses whose e-mails match once trimmed and lowered; the lower key, 5, is the one
  // chosen.
  Db().Execute("insert into Adresar (IdAdresar, Nazev, Email) values (7, 'Dvojí', 'dvoji@example.com'),"
               " (5, 'Dvojí', ' DVOJI@example.com')");
  ASSERT_EQ(Act(ServicesForm()).outcome, S_OK);
  AddParticipant({"Dvojí", "Dana", 1, "'dvoji@example.com'", "'1980-01-01'", "'1'"});
  AddParticipant({"Dvojí", "Denis", 0, "'dvoji@example.com'", "'1982-01-01'", "'2'"});
  AddParticipant({"Dvojí", "Dita", 0, "null", "'2012-01-01'", "null"});
  TActionOutcome done = Checkout();
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  // The oldest of the two addresses, for the order and for both who share it.
  EXPECT_EQ(OrderColumn("IdAdresar"), "5");
  EXPECT_EQ(Scalar("select string_agg(Jmeno || ':' || coalesce(IdAdresar::text, '-'), ' ' order by Jmeno)"
                   " from UcastZajezdu"),
            "Dana:5 Denis:5 Dita:-");
  // Four addresses are the agency's two and these two: no new one was made.
  EXPECT_EQ(OrderTables(), "1/2/3/12/4");
}

TEST_F(CharterTest, YesterdaysCodeStillServes) {
  Book();
  TActionOutcome done = Checkout({Code(Today() - 1)});
  EXPECT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(OrderTables(), "1/2/3/12/3");
}

TEST_F(CharterTest, TheOrdererAndTheirAddress) {
  struct Case {
    const char* name;
    std::vector<TParticipant> participants;
    std::string orderer;    // FIRMA2 of the order
    std::string addresses;  // Adresar rows afterwards
    std::string address;    // the order's IdAdresar
  };
  // Among orderers the earliest birth date wins, and a null birth date comes before any date. An
  // e-mail matches an address ignoring blanks and case. A null e-mail, or one starting with "@",
  // makes no address, and the order's address stays null.
  const std::vector<Case> cases = {
      {"the earliest birth date of two orderers",
       {{"A", "Mladší", 1, "'m@example.com'", "'1990-01-01'", "'1'"},
        {"B", "Starší", 1, "'s@example.com'", "'1950-01-01'", "'2'"}},
       "Starší", "3", "3"},
      {"no birth date sorts first",
       {{"A", "Datovaný", 1, "'d@example.com'", "'1950-01-01'", "'1'"},
        {"B", "Bez data", 1, "'b@example.com'", "null", "'2'"}},
       "Bez data", "3", "3"},
      {"an address found by e-mail, blanks and case aside",
       {{"Stálá", "Klára", 1, "' KLARA@example.com '", "'1970-01-01'", "'1'"}}, "Klára", "2", "2"},
      {"an e-mail beginning with the at sign makes no address",
       {{"Bez", "Adresy", 1, "'@example.com'", "'1970-01-01'", "'1'"}}, "Adresy", "2", "<null>"},
      {"no e-mail makes no address", {{"Bez", "Mailu", 1, "null", "'1970-01-01'", "'1'"}}, "Mailu", "2", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetOrders();
    ASSERT_EQ(Act(ServicesForm()).outcome, S_OK);
    for (const TParticipant& p : c.participants) AddParticipant(p);
    TActionOutcome done = Checkout();
    ASSERT_EQ(done.outcome, S_OK) << done.text;
    EXPECT_EQ(OrderColumn("FIRMA2"), c.orderer);
    EXPECT_EQ(Scalar("select count(*) from Adresar"), c.addresses);
    EXPECT_EQ(OrderColumn("IdAdresar"), c.address);
  }
}

TEST_F(CharterTest, TextsAreCutToTheColumnsTheyFill) {
  // An agency's order columns may be narrower than the working tables'.
  Db().Execute("alter table POBJEDN alter column FIRMA type varchar(5); alter table POLPOBJ alter column CISLO type"
               " varchar(4); alter table UcastZajezdu alter column Prijmeni type varchar(3)");
  Book();
  ASSERT_EQ(Checkout().outcome, S_OK);
  EXPECT_EQ(OrderColumn("FIRMA"), "Novák");
  EXPECT_EQ(Scalar("select string_agg(CISLO, ',' order by IdSlozkyZajezdu) from POLPOBJ"), "Ubyt,Závě");
  EXPECT_EQ(Scalar("select string_agg(distinct Prijmeni, ',') from UcastZajezdu"), "Nov");
}

TEST_F(CharterTest, ConfirmationMailGoesToTheOrdererWithTheBlindCopy) {
  SmtpSink sink;
  std::vector<std::string> options = MailOptions(sink, "ck@example.com");
  options.push_back("EMAIL_Bcc_Enable=Ano");
  options.push_back("EMAIL_Bcc_To=archiv@example.com");
  Book();
  TActionOutcome done = Checkout({}, options);
  ASSERT_EQ(done.outcome, S_OK) << done.text;

  std::vector<SmtpMessage> mails = sink.WaitForMessages(1);
  ASSERT_EQ(mails.size(), 1u);
  const SmtpMessage& mail = mails[0];
  // The blind copy is a recipient of the envelope only; no Bcc header is written into the message.
  EXPECT_EQ(mail.recipients, (std::vector<std::string>{"jana@example.com", "archiv@example.com"}));
  EXPECT_FALSE(mail.HasHeader("Bcc"));
  EXPECT_EQ(mail.Header("Subject"), "Rezervace zajezdu");
  EXPECT_EQ(mail.Header("From"), "Vorlin CK <ck@example.com>");
  // The raw message must not contain the text "tajne-heslo" anywhere.
  EXPECT_EQ(mail.raw.find("tajne-heslo"), std::string::npos);
  ASSERT_EQ(mail.bodies.size(), 1u);
  const std::string& html = mail.bodies[0].text;
  // The order number in bold, blanks inside names as &nbsp; and amounts with a decimal comma.
  EXPECT_NE(html.find("<strong>53123</strong>"), std::string::npos) << html;
  EXPECT_NE(html.find("Plavba&nbsp;Dalmácií"), std::string::npos);
  EXPECT_NE(html.find("Plachty&nbsp;s.r.o."), std::string::npos);
  EXPECT_NE(html.find("<table ID=\"polozky\">"), std::string::npos);
  EXPECT_NE(html.find("<th align=\"left\">Typ služby</th>"), std::string::npos);
  EXPECT_NE(html.find("<td align=\"left\">Ubytování</td>"), std::string::npos);
  EXPECT_NE(html.find("<td align=\"right\">100,00</td>"), std::string::npos);
  EXPECT_NE(html.find("Celkem: 150,00"), std::string::npos);
}

TEST_F(CharterTest, BlindCopyOnlyWhenEnabledAndNamed) {
  SmtpSink sink;
  // Four bookings of three seats accumulate without ForgetOrders, so the line's capacity is raised
  // first.
  Db().Execute("update Linky set Kapacita = 99");
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"0", "archiv@example.com"}, {"Ne", "archiv@example.com"}, {"", "archiv@example.com"}, {"1", ""}};
  for (const auto& [flag, to] : settings) {
    std::vector<std::string> options = MailOptions(sink);
    options.push_back("EMAIL_Bcc_Enable=" + flag);
    options.push_back("EMAIL_Bcc_To=" + to);
    Book();
    ASSERT_EQ(Checkout({}, options).outcome, S_OK);
  }
  std::vector<SmtpMessage> mails = sink.WaitForMessages(4);
  ASSERT_EQ(mails.size(), 4u);
  for (const SmtpMessage& mail : mails) EXPECT_EQ(mail.recipients, std::vector<std::string>{"jana@example.com"});
}

TEST_F(CharterTest, OrderStandsWhenTheMailFails) {
  Db().Execute("update Linky set Kapacita = 99");
  std::vector<std::string> down;
  {
    // The sink closes at the end of this block, so the options point at a server that no longer
    // listens.
    SmtpSink closed;
    down = MailOptions(closed);
  }
  Book();
  TActionOutcome done = Checkout({}, down);
  // A mail that cannot be sent does not undo the order; the text is still its key.
  EXPECT_EQ(done.outcome, S_OK) << "SMTP server down: " << done.text;
  EXPECT_EQ(done.text, Scalar("select max(IdPObjednavky) from POBJEDN"));

  SmtpSink sink;
  // Without the mail template the order still succeeds, and no mail is sent at all.
  std::filesystem::remove(PluginDir() + "ChkoutCK.htm");
  Book();
  done = Checkout({}, MailOptions(sink));
  EXPECT_EQ(done.outcome, S_OK) << "no template: " << done.text;
  // The second order finds the address the first one made.
  EXPECT_EQ(OrderTables(), "2/4/6/24/3");
  // Waits half a second for a mail that must not come.
  EXPECT_EQ(sink.WaitForMessages(1, std::chrono::milliseconds(500)).size(), 0u);
}

class CharterContractTest : public CharterTest {
 protected:
  // Each contract test starts from one finished order. It then gets a currency, a discount of 10,
  // a deposit of 1234.5 and a note with a CR LF, and three extras of types 0 and 2 linked to it
  // through pripllode.
  void SetUp() override {
    CharterTest::SetUp();
    Book();
    TActionOutcome done = Checkout();
    ASSERT_EQ(done.outcome, S_OK) << done.text;
    orderKey_ = done.text;
    Db().Execute("update POBJEDN set Mena = 1, Sleva = 10, Zaloha = 1234.5, pozn = E'Kotviště\\r\\nč. 5';"
                 " insert into textyxml (idtextyxml, popis, cena, typ) values (1, 'Pobytová taxa', 12.5, 0),"
                 " (2, 'Závěrečný úklid', 0, 0), (3, 'Plachtařský kurz', 0, 2);"
                 " insert into pripllode (idtextyxml, idpobjednavky) select idtextyxml, " + orderKey_ +
                 " from textyxml");
  }
  // A template of the test's own in place of the shipped one.
  void UseTemplate(const std::string& text) { std::ofstream(PluginDir() + "yachtck.html", std::ios::binary) << text; }
  TActionOutcome Contract(const std::string& session = kSession, const std::string& accountEmail = "",
                          const std::string& pid = "") {
    // Without a pid the contract asks for the order this fixture made.
    return Act({"COL_YACHT_Action=3"}, session, {}, pid.empty() ? orderKey_ : pid, accountEmail);
  }

  std::string orderKey_;
};

TEST_F(CharterContractTest, TagsShowTheOrderItsExtrasAndTheBase) {
  // currency=1 appends the order's currency, and forcecurrency uses the given text. An unknown tag
  // or column, and a tag in the wrong case, give &nbsp;. The pozn note is HTML by default, and
  // softspaces and softreturns keep the text as stored.
  UseTemplate(
      "[<#pobjedn_Zaloha currency=1>][<#pobjedn_Zaloha forcecurrency=Kč>][<#_menafaktury>][<#pobjedn_CDOKL>]"
      "[<#pobjedn_pozn>][<#pobjedn_pozn softspaces=1 softreturns=1>][<#pobjedn_DATPRIJETI datetime=1>]"
      "[<#ubytovani_pristav>/<#ubytovani_marina>/<#ubytovani_obec>][<#banka_iban>][<#pobjedn_Neni>][<#neznamy>]"
      "[<#Pobjedn_CDOKL>][<#pobjedn_Doplatek currency=1>][<#pobjedn_ZakladniCena currency=1>]TABULKY"
      "<#table_povinne>\n<#table_nepovinne>\n<#TABLE_OSTATNI>\n<#table_zakladni>");
  TActionOutcome done = Contract();
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(done.text, "");
  std::string day = Scalar("select to_char(current_date, 'DD.MM.YYYY')");
  // 150 less 10 less 1234.5 owing; thousands with a no-break space; the
  // harbour is the trip's name, the marina its subtitle.
  EXPECT_EQ(done.page.substr(0, done.page.find("TABULKY")),
            "[1\u00A0234,50 EUR][1\u00A0234,50 Kč][EUR][53123][Kotviště<br>č.&nbsp;5][Kotviště\r\nč. 5][" + day +
                " 00:00][Plavba&nbsp;Dalmácií/Kaštela/Kaštel&nbsp;Gomilica][CZ6508000000000123456789][&nbsp;]"
                "[&nbsp;][&nbsp;][-1\u00A0094,50 EUR][100,00 EUR]");
  // The type 0 extras form the mandatory table, where a price of 0 reads "v ceně". There are no
  // optional extras, so that table is left out. The type 2 extra goes under "ostatní".
  std::string tables = done.page.substr(done.page.find("TABULKY"));
  EXPECT_NE(tables.find("<th style=\"width:10em;\">Extra - povinné</th><th style=\"width:10em;\">&nbsp;</th>"),
            std::string::npos)
      << tables;
  EXPECT_NE(tables.find("<td style=\"width:10em;\">Pobytov\u00e1&nbsp;taxa</td><td style=\"width:10em;\">12,50 EUR"
                        "</td>"),
            std::string::npos);
  EXPECT_NE(tables.find(">v ceně</td>"), std::string::npos) << "an extra priced 0";
  EXPECT_EQ(tables.find("není povinné"), std::string::npos) << "no optional extras: no table at all";
  EXPECT_NE(tables.find(">- ostatní</th>"), std::string::npos);
  EXPECT_NE(tables.find("<td style=\"width:10em;\">Úklid&nbsp;lodi</td><td style=\"width:10em;\">50,00 EUR</td>"),
            std::string::npos)
      << "the base table leaves out the accommodation";
  EXPECT_EQ(tables.find("Kajuta"), std::string::npos);
}

TEST_F(CharterContractTest, ShippedTemplateReadsAsAContract) {
  TActionOutcome done = Contract();
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_NE(done.page.find("Smlouva o zájezdu č. 53123"), std::string::npos);
  // Every tag of the shipped template is replaced.
  EXPECT_EQ(done.page.find("<#"), std::string::npos);
}

TEST_F(CharterContractTest, TemplateInTheCodePageComesOutInUtf8) {
  // "Záloha: " in code page 1250.
  UseTemplate("Z\xE1loha: <#pobjedn_FIRMA>");
  TActionOutcome done = Contract();
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  // rfind from position 0 checks that the page starts with the converted text.
  EXPECT_EQ(done.page.rfind("Záloha: Nováková", 0), 0u) << done.page;
}

TEST_F(CharterContractTest, OnlyTheOrdersSessionOrCustomerSeesIt) {
  struct Case {
    const char* name;
    std::string session, accountEmail, pid;
    std::string message;  // "" for the page
  };
  // Access needs the session that made the order, or an account e-mail matching the orderer's once
  // trimmed and lowered. A pid that is no integer fails in the conversion before any lookup.
  const std::vector<Case> cases = {
      {"the session that made it", kSession, "", "", ""},
      {"the customer's account elsewhere", kOtherSession, " JANA@example.com", "", ""},
      {"another session", kOtherSession, "", "", "Objednávka nebyla nalezena"},
      {"another account", kOtherSession, "klara@example.com", "", "Objednávka nebyla nalezena"},
      {"a missing order", kSession, "", "999", "Objednávka nebyla nalezena"},
      {"a key that is no number", kSession, "", "x1", "'x1' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    TActionOutcome done = Contract(c.session, c.accountEmail, c.pid);
    if (c.message.empty()) {
      EXPECT_EQ(done.outcome, S_OK) << c.name << ": " << done.text;
      EXPECT_NE(done.page.find("53123"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(done.outcome, E_UNEXPECTED) << c.name;
      EXPECT_EQ(done.text, c.message) << c.name;
    }
  }
}

TEST_F(CharterContractTest, MissingTemplateIsNamed) {
  std::filesystem::remove(PluginDir() + "yachtck.html");
  TActionOutcome done = Contract();
  EXPECT_EQ(done.outcome, E_UNEXPECTED);
  // The message carries the full path the action looked in.
  EXPECT_EQ(done.text, "Soubor s templátem nenalezen (" + PluginDir() + "yachtck.html)");
}

}  // namespace
}  // namespace vorlin::testing
