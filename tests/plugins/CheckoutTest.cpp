// The e-shop checkout action over the real plug-in library and a shop
// database made by its schema script: the form's fields as the order
// procedure receives them, the basket as the order's lines, the failures
// that must leave no order, and the confirmation mail.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <latch>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Guid.h"
#include "tests/plugins/PluginData.h"
#include "tests/support/LockWaiters.h"

namespace vorlin::testing {
namespace {

// The class id under which the registered plug-in creates the checkout action; Run passes it to
// CreateAction for every checkout below.
const CLSID kCheckoutClass = StringToGUID("{2DA81B2B-5329-4CFB-A797-60CC87262897}");
// The session of every basket row and every request, so the action finds the rows FillBasket
// writes; the order stores it lower-cased, as the last field case shows.
const char* const kSession = "{B0000000-0000-0000-0000-000000000001}";
// The message the action gives when it makes no order; it is expected for an empty basket and for
// whichever of two simultaneous submits loses.
const char* const kNoOrder = "Nepodařilo se vytvořit objednávku";

class CheckoutTest : public PluginFixture {
 protected:
  // Each test gets the checkout plug-in, its mail template Chkout.htm copied beside it, and a
  // fresh database built by the checkout schema script.
  CheckoutTest() : PluginFixture(VORLIN_CHECKOUT_PLUGIN, {"Chkout.htm"}, "plugins/checkout/sql/checkout.sql") {}
  void SetUp() override {
    PluginFixture::SetUp();
    // Goods, VAT rates and the seller's company go in only after the fixture has run the schema
    // script, so each test starts from the same shop.
    Db().Execute(kShop);
  }
  // Two teas, a kettle and a voucher, in that order.
  void FillBasket(const std::string& extra = "") {
    // Goods 1, 2 and 3 with quantities 2, 1 and 1; extra is appended as further value tuples, such
    // as goods 4, which is not for sale.
    Db().Execute(
        "insert into kosik (sessionid, IdZbozi, mnoz) values ('" + std::string(kSession) + "', 1, 2), ('" +
        kSession + "', 2, 1), ('" + kSession + "', 3, 1)" + extra);
  }
  // A new context per call, so no request sees the fields of an earlier one; options carry the
  // mail settings.
  TActionOutcome Checkout(const std::vector<std::string>& fields, const std::vector<std::string>& options = {}) {
    ComPtr<TTestRequestContext> context = NewContext();
    context->sessionId = kSession;
    // The context gets the same day-to-code function that Form uses, so Form's default code passes
    // and the failure cases can compute the codes of other days.
    context->sessionCode = SessionCode;
    context->requestFields = fields;
    context->optionsFields = options;
    return Run(kCheckoutClass, *context);
  }
  // Order headers and lines as "headers/lines"; for example, two baskets of three goods give
  // "2/6".
  std::string Orders() { return Scalar("select count(*) from pobjedn") + "/" + Scalar("select count(*) from Polpobj"); }
  std::string OrderColumn(const std::string& column) {
    // Reads the newest order, because orders pile up within a test; null becomes "<null>" so an
    // absent value differs from an empty one, and column may be any SQL expression.
    return Scalar("select coalesce(" + column + "::text, '<null>') from pobjedn order by IdPObjednavky desc limit 1");
  }
};

// Each case makes a new order from a refilled basket and checks one column or expression of it.
TEST_F(CheckoutTest, FormFieldsReachTheProcedureCutToSizeAndEmptyAsNull) {
  struct Case {
    std::vector<std::string> fields;
    std::string column;
    std::string expected;
  };
  // 60 copies of a two-byte UTF-8 character make 120 bytes; a 50-character limit keeps the first
  // 100 bytes, whereas a 50-byte limit would keep 25 characters.
  std::string longCzech;
  for (int i = 0; i < 60; ++i) longCzech += "Č";
  // A bare name such as {"jmeno"} drops that field from Form's defaults. ZASTUPCE joins jmeno and
  // prijmeni, so it goes from "Jan Novák" to "Novák" to null. Missing forma and doprava become 0,
  // while the defaults give 2/1. A non-numeric IDADRESAR becomes null, but a non-numeric forma
  // becomes 0.
  const std::vector<Case> cases = {
      {{"IC=1234567890"}, "ICO", "12345678"},
      {{"DIC=CZ1234567890123456"}, "DIC", "CZ123456789012"},
      {{"firma=" + longCzech}, "FIRMA", longCzech.substr(0, 50 * 2)},  // characters, not bytes
      {{"firma"}, "FIRMA", "<null>"},
      {{"firma2=Pobočka Jih"}, "FIRMA2", "Pobočka Jih"},
      {{}, "FIRMA2", "<null>"},
      {{}, "ZASTUPCE", "Jan Novák"},
      {{"jmeno"}, "ZASTUPCE", "Novák"},
      {{"jmeno", "prijmeni"}, "ZASTUPCE", "<null>"},
      {{"telefon=+420 111 222 333", "mobil=777 888 999"}, "TEL1 || '/' || TEL2", "+420 111 222 333/777 888 999"},
      {{}, "FAX", "<null>"},
      {{"sdeleni=Zvonit dvakrát"}, "pozn", "Zvonit dvakrát"},
      {{}, "EMAIL", "jan@example.com"},
      {{"IDADRESAR=42"}, "IdAdresar", "42"},
      {{"IDADRESAR=abc"}, "IdAdresar", "<null>"},
      {{}, "UZIVATEL", "<null>"},
      {{"forma", "doprava"}, "forma || '/' || doprava", "0/0"},
      {{"forma=x"}, "forma", "0"},
      {{}, "forma || '/' || doprava", "2/1"},
      {{"prijemcefirma=Sklad", "prijemceprijmeni=Dvořák", "prijemcejmeno=Petr", "prijemceulice=Krátká 1",
        "prijemceobec=Brno", "prijemcePSC=602 00", "prijemceemail=petr@example.com", "prijemcetelefon=1",
        "prijemcemobil=2", "prijemcefax=3"},
       "concat_ws('|', prijNAZEV, prijPRIJMENI, prijJMENO, prijULICE, prijOBEC, prijPSC, prijEMAIL, prijTELEFON,"
       " prijMOBIL, prijFAX)",
       "Sklad|Dvořák|Petr|Krátká 1|Brno|602 00|petr@example.com|1|2|3"},
      {{}, "prijNAZEV", "<null>"},
      {{}, "sessionid", "b0000000-0000-0000-0000-000000000001"},
  };
  for (const Case& c : cases) {
    FillBasket();
    TActionOutcome done = Checkout(Form(c.fields));
    // Stops at the first failed checkout, since OrderColumn would otherwise read an older case's
    // order.
    ASSERT_EQ(done.outcome, S_OK) << c.column << ": " << done.text;
    EXPECT_EQ(OrderColumn(c.column), c.expected) << c.column;
  }
}

// The action returns the new order number as its text and shows no page of its own.
TEST_F(CheckoutTest, BasketBecomesTheOrderAndItsNumberTheResult) {
  FillBasket();
  TActionOutcome done = Checkout(Form());
  ASSERT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(done.text, OrderColumn("cdokl"));
  EXPECT_EQ(done.text.size(), 8u);
  EXPECT_EQ(done.page, "") << "no page of its own";
  // Ordered by line id, the lines follow the basket's insert order; each line's total is price
  // times quantity, so 99.90 × 2 = 199.80.
  EXPECT_EQ(Scalar("select string_agg(concat_ws(';', CISLO, TEXT, CENAJEDN, MNOZ, MJ, CENA), ' | ' order by IdPolPObj)"
                   " from Polpobj"),
            "A-100;Čaj zelený;99.90;2.000;bal;199.80 | B-200;Konvice;450.00;1.000;ks;450.00 | "
            "C-300;Dárkový poukaz;500.00;1.000;ks;500.00");
  // The basket is emptied once it has become an order.
  EXPECT_EQ(Scalar("select count(*) from kosik"), "0");

  // A second basket of the same session is a second order.
  FillBasket();
  TActionOutcome second = Checkout(Form());
  ASSERT_EQ(second.outcome, S_OK) << second.text;
  // The same session gets a new number, not a reuse of the first one.
  EXPECT_NE(second.text, done.text);
  EXPECT_EQ(Orders(), "2/6");
}

TEST_F(CheckoutTest, TwoSubmitsOfOneBasketMakeOneOrder) {
  FillBasket();
  // A second connection watches for sessions waiting on locks; it must not be Db(), which holds
  // the blocking transaction.
  TADOConnection observer(NewContext()->connectionString);
  // Both get as far as writing the order before either may (the test holds
  // pobjedn), so whatever keeps them apart must do so before that.
  Db().BeginTrans();
  // A share lock blocks inserts into pobjedn until the commit, so each submit stops at writing its
  // order.
  Db().Execute("lock table pobjedn in share mode");
  // The latch releases both threads together, so neither can finish before the other starts.
  std::latch start(2);
  auto submit = [&] {
    start.arrive_and_wait();
    return Checkout(Form());
  };
  std::future<TActionOutcome> first = std::async(std::launch::async, submit);
  std::future<TActionOutcome> second = std::async(std::launch::async, submit);
  // Committing only after both submits are seen waiting makes them race at the same point.
  EXPECT_TRUE(AwaitLockWaiters(observer, 2)) << "the submits did not meet at the lock";
  Db().CommitTrans();

  int ordered = 0;
  // Exactly one may succeed; 1/3 and a sum of 199.80 + 450 + 500 = 1149.80 show the lines of one
  // order only.
  for (const TActionOutcome& done : {first.get(), second.get()}) {
    if (done.outcome == S_OK) ++ordered;
    else EXPECT_EQ(done.text, kNoOrder);
  }
  EXPECT_EQ(ordered, 1);
  EXPECT_EQ(Orders(), "1/3");
  EXPECT_EQ(Scalar("select sum(CENA) from Polpobj"), "1149.80");
  EXPECT_EQ(Scalar("select count(*) from kosik"), "0");
}

TEST_F(CheckoutTest, OrderNumbersGrowPastSixDigitsAndNeverRepeat) {
  // After setval(…, 999998), the next value drawn is 999999.
  Db().Execute("select setval('pobjedn_cislo', 999998)");
  // The year comes from the database clock, the same clock the procedure reads, not from the test
  // host.
  const std::string year = Scalar("select to_char(localtimestamp, 'YY')");
  // The number is the two-digit year followed by the unpadded sequence value, so it has eight
  // characters up to 999999 and nine from 1000000.
  for (const char* number : {"999999", "1000000", "1000001"}) {
    FillBasket();
    TActionOutcome done = Checkout(Form());
    ASSERT_EQ(done.outcome, S_OK) << done.text;
    EXPECT_EQ(done.text, year + number);
  }
  EXPECT_EQ(Scalar("select count(distinct cdokl) from pobjedn"), "3");
}

TEST_F(CheckoutTest, ALostConnectionWhileOrderingLeavesTheOutcomeOpen) {
  FillBasket();
  TADOConnection observer(NewContext()->connectionString);
  // The order stops at its row until the test lets it go; meanwhile its
  // connection is lost, as when the database server stops.
  Db().Execute("create function hold_order() returns trigger language plpgsql as $$ begin"
               " perform pg_advisory_xact_lock(4242); return new; end $$;"
               " create trigger hold_order before insert on pobjedn for each row execute function hold_order()");
  Db().Execute("select pg_advisory_lock(4242)");
  std::future<TActionOutcome> ordering = std::async(std::launch::async, [&] { return Checkout(Form()); });
  EXPECT_TRUE(AwaitLockWaiters(observer, 1));
  // Terminates only the backend whose query matches the order procedure, so exactly one must be
  // found.
  EXPECT_EQ(TerminateLockWaiters(observer, "%up_create_I_POBJEDN%"), 1);
  // Released after the termination, so nothing else remains waiting on the key.
  Db().Execute("select pg_advisory_unlock(4242)");

  TActionOutcome done = ordering.get();
  // The order might or might not have committed before the connection dropped, so the action must
  // report the outcome as unknown rather than as a failure.
  EXPECT_EQ(done.outcome, E_UNEXPECTED);
  EXPECT_EQ(done.text, kActionOutcomeUnknown);
}

TEST_F(CheckoutTest, FailuresLeaveNoOrderBehind) {
  struct Case {
    const char* name;
    // A value of "-" leaves the basket empty; any other value, even an empty string, fills the
    // three default goods first.
    std::string basketExtra;  // appended to the basket's insert; "-" for no basket
    std::vector<std::string> fields;
    std::string message;
  };
  // 40000 is more than 32767, the largest signed 16-bit value; a code from two days ago is
  // refused, while yesterday's code is accepted below.
  const std::vector<Case> cases = {
      {"empty basket", "-", Form(), kNoOrder},
      {"goods no longer sold", ", ('" + std::string(kSession) + "', 4, 1)", Form(),
       "Zboží z košíku již není v nabídce"},
      {"wrong code", "", Form({"code=1"}), "Security code verification failed"},
      {"missing code", "", Form({"code"}), "Security code verification failed"},
      {"code of two days ago", "", Form({"code=" + std::to_string(SessionCode(Today() - 2))}),
       "Security code verification failed"},
      {"negative payment form", "", Form({"forma=-1"}), "Chybná forma platby"},
      {"payment form beyond 16 bits", "", Form({"forma=40000"}), "Chybná forma platby"},
      {"negative delivery", "", Form({"doprava=-3"}), "Chybný způsob odběru"},
  };
  for (const Case& c : cases) {
    // Clears whatever an earlier case left, so each case starts from its own basket.
    Db().Execute("delete from kosik");
    if (c.basketExtra != "-") FillBasket(c.basketExtra);
    // A failure must leave the basket exactly as it was, with nothing consumed.
    std::string basket = Scalar("select count(*) from kosik");
    TActionOutcome done = Checkout(c.fields);
    EXPECT_EQ(done.outcome, E_UNEXPECTED) << c.name;
    EXPECT_NE(done.text.find(c.message), std::string::npos) << c.name << ": " << done.text;
    EXPECT_EQ(Orders(), "0/0") << c.name;
    EXPECT_EQ(Scalar("select count(*) from kosik"), basket) << c.name;
  }
  // Yesterday's code still serves.
  FillBasket();
  EXPECT_EQ(Checkout(Form({"code=" + std::to_string(SessionCode(Today() - 1))})).outcome, S_OK);
}

// The order's mail with a blind copy: the copy appears among the envelope recipients but not as a
// header.
TEST_F(CheckoutTest, ConfirmationMailShowsTheOrderWithItsLinesAndTotal) {
  SmtpSink sink;
  std::vector<std::string> options = MailOptions(sink, "obchod@example.com");
  options.push_back("EMAIL_Bcc_Enable=True");
  options.push_back("EMAIL_Bcc_To=archiv@example.com");
  FillBasket();
  // The line break in the note must come out as <br> in the HTML.
  TActionOutcome done = Checkout(Form({"sdeleni=Zvonit\r\ndvakrát"}), options);
  ASSERT_EQ(done.outcome, S_OK) << done.text;

  std::vector<SmtpMessage> mails = sink.WaitForMessages(1);
  ASSERT_EQ(mails.size(), 1u);
  const SmtpMessage& mail = mails[0];
  EXPECT_EQ(mail.recipients, (std::vector<std::string>{"jan@example.com", "archiv@example.com"}));
  EXPECT_FALSE(mail.HasHeader("Bcc"));
  EXPECT_EQ(mail.Header("Subject"), "Vaše objednávka č." + done.text);
  EXPECT_EQ(mail.Header("From"), "Vorlin E-shop <obchod@example.com>");
  // The SMTP password from the options must not appear anywhere in the message.
  EXPECT_EQ(mail.raw.find("tajne-heslo"), std::string::npos);
  ASSERT_EQ(mail.bodies.size(), 1u);
  const std::string& html = mail.bodies[0].text;
  EXPECT_NE(html.find("objednávku č. " + done.text), std::string::npos);
  // Spaces inside names are written as &nbsp;, so names do not wrap.
  EXPECT_NE(html.find("Tobrin&nbsp;s.r.o."), std::string::npos);
  EXPECT_NE(html.find("Pekárna&nbsp;U&nbsp;Mlýna"), std::string::npos);
  EXPECT_NE(html.find("způsob platby: dobírkou"), std::string::npos);
  EXPECT_NE(html.find("Zvonit<br>dvakrát"), std::string::npos);
  EXPECT_NE(html.find("<table ID=\"polozky\">"), std::string::npos);
  EXPECT_NE(html.find("<th align=\"right\">Množství</th>"), std::string::npos);
  // 199.80 at 12 %: 223.776 + 0.04999, to one place: 223.8; 450 at 21 %:
  // 544.5; the voucher has no VAT.
  EXPECT_NE(html.find("<td align=\"right\">223,80</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td align=\"right\">544,50</td>"), std::string::npos);
  // 223.80 + 544.50 + 500.00 = 1268.30, with a no-break space as the thousands separator.
  EXPECT_NE(html.find("Celkem s DPH: 1\u00A0268,30 Kč"), std::string::npos) << "no-break thousands separator";
}

TEST_F(CheckoutTest, BlindCopyOnlyWhenEnabled) {
  SmtpSink sink;
  // "0", "N" and an empty value all leave the blind copy off.
  for (const char* flag : {"0", "N", ""}) {
    std::vector<std::string> options = MailOptions(sink);
    options.push_back(std::string("EMAIL_Bcc_Enable=") + flag);
    options.push_back("EMAIL_Bcc_To=archiv@example.com");
    FillBasket();
    ASSERT_EQ(Checkout(Form(), options).outcome, S_OK);
  }
  std::vector<SmtpMessage> mails = sink.WaitForMessages(3);
  ASSERT_EQ(mails.size(), 3u);
  // Each of the three mails goes only to the orderer.
  for (const SmtpMessage& mail : mails) EXPECT_EQ(mail.recipients, std::vector<std::string>{"jan@example.com"});
}

TEST_F(CheckoutTest, OrderStandsWhenTheMailCannotBeMade) {
  SmtpSink sink;
  std::vector<std::string> options = MailOptions(sink);
  // Without its template the mail cannot be built; the order must still succeed.
  std::filesystem::remove(PluginDir() + "Chkout.htm");
  FillBasket();
  TActionOutcome done = Checkout(Form(), options);
  EXPECT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(done.text, OrderColumn("cdokl"));

  FillBasket();
  // The bare name drops email, so the order has no address to mail to.
  done = Checkout(Form({"email"}), options);
  EXPECT_EQ(done.outcome, S_OK) << done.text;
  EXPECT_EQ(Orders(), "2/6");
  // Waits briefly to show that neither order produced a mail.
  EXPECT_EQ(sink.WaitForMessages(1, std::chrono::milliseconds(500)).size(), 0u);
}

}  // namespace
}  // namespace vorlin::testing
