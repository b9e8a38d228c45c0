// The attendance, checkout and charter plug-ins run by the real server
// program: an application folder with a small model whose actions name the
// plug-ins' classes, the plug-ins and the mail component registered into it,
// and a database of its own made by the plug-in's schema script. The forms are
// posted to the action path as a browser posts them (session and login
// cookies, the form page as referer); the answers, the rows afterwards and
// the mail at the SMTP sink are checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"
#include "server/pages/ReqCntx.h"
#include "tests/plugins/PluginData.h"
#include "tests/support/ApplicationServer.h"
#include "tests/support/PostgresServer.h"

namespace vorlin::testing {
namespace {

// The test model's elements (tests/plugins/model).
const char kAttendanceItem[] = "{A7000000-0000-0000-0004-000000000001}";
const char kAttendanceAction[] = "{A7000000-0000-0000-0007-000000000001}";
const char kBasketItem[] = "{A7000000-0000-0000-0004-000000000002}";
const char kCheckoutAction[] = "{A7000000-0000-0000-0007-000000000002}";
const char kTripsItem[] = "{A7000000-0000-0000-0004-000000000003}";
const char kCharterAction[] = "{A7000000-0000-0000-0007-000000000003}";

// An application on the test model over a fresh database loaded with the
// schema script and the rows given; its mail goes to the sink. options: the
// server's options besides the mail settings.
class PluginSite {
 public:
  PluginSite(const std::string& schema, const std::string& rows, const PageServer::Lines& options = {})
      : server_(VORLIN_PLUGINS_MODEL_DIR, ApplicationServer::ServerIniFor(NewDatabase(schema, rows)),
                {VORLIN_ATTENDANCE_PLUGIN, VORLIN_CHECKOUT_PLUGIN, VORLIN_CHARTER_PLUGIN, VORLIN_MAIL_LIBRARY},
                MailOptions(sink_, options)) {}

  ApplicationServer& Server() { return server_; }
  SmtpSink& Sink() { return sink_; }
  TADOConnection& Db() { return *db_; }
  std::string Scalar(const std::string& sql) {
    std::unique_ptr<TDataSet> rows = db_->Open(sql);
    return rows->IsEmpty() ? std::string() : rows->Fields(0).AsString();
  }
  std::string ListPage(const std::string& item) {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/ShowList?ID=" + FormEncode(item);
  }
  // The action's form posted from the item's list page: the key and the
  // form's fields ("name=value").
  HttpAnswer PostAction(BrowserClient& client, const std::string& item, const std::string& action,
                        const std::string& pid, const std::vector<std::string>& fields) {
    std::vector<std::pair<std::string, std::string>> form = {{"ID", item}, {"EID", action}, {"PID", pid}};
    for (const std::string& field : fields) {
      const size_t equals = field.find('=');
      form.emplace_back(field.substr(0, equals), field.substr(equals + 1));
    }
    return client.PostForm("/Action", form, {"Referer: " + ListPage(item)});
  }

 private:
  std::string NewDatabase(const std::string& schema, const std::string& rows) {
    PostgresServer& postgres = PostgresServer::Shared();
    const std::string connection = postgres.ConnectionString(postgres.CreateDatabase());
    db_ = std::make_unique<TADOConnection>(connection);
    db_->Execute(test::ReadFileText(std::string(VORLIN_SOURCE_DIR) + "/" + schema));
    db_->Execute(rows);
    return connection;
  }
  static PageServer::Lines MailOptions(const SmtpSink& sink, PageServer::Lines lines) {
    for (const std::string& option : PluginFixture::MailOptions(sink)) {
      const size_t equals = option.find('=');
      lines.emplace_back(option.substr(0, equals), option.substr(equals + 1));
    }
    return lines;
  }

  SmtpSink sink_;
  std::unique_ptr<TADOConnection> db_;
  ApplicationServer server_;
};

// The security code field as the server shows it to the client's session
// today.
std::string SecurityCodeOf(const BrowserClient& client) {
  const int code = tRequestContext::SessionIDHashOf(client.Cookie("ZMQSESSIONID"),
                                                    static_cast<int32_t>(std::floor(Now())));
  return "code=" + std::to_string(code);
}

// ---- attendance ----

class AttendanceHttpTest : public ::testing::Test {
 protected:
  AttendanceHttpTest() : site_("plugins/attendance/sql/attendance.sql", kPayroll) {}

  BrowserClient Manager() { return LogIn(site_.Server(), "vedouci", "dilna-heslo"); }
  HttpAnswer Post(BrowserClient& client, const std::string& guid, const std::vector<std::string>& fields) {
    return site_.PostAction(client, kAttendanceItem, kAttendanceAction, guid, fields);
  }
  std::string Rows() {
    return site_.Scalar(
        "select string_agg(concat_ws(';', m.GUID, m.stavmzdy, m.HOdprHod, m.Zaklad, m.MZDYHOD1_HM, p.VykonPr,"
        " p.Poznamka), ' | ' order by m.GUID) from mzdy m join personal p using (idpersonal)");
  }
  std::string Column(const std::string& guid, const std::string& column) {
    return site_.Scalar("select " + column + " from mzdy where GUID = '" + guid + "'");
  }

  PluginSite site_;
};

TEST_F(AttendanceHttpTest, UpdateWritesTheRowAndReturnsToTheFormPage) {
  BrowserClient manager = Manager();
  const HttpAnswer answer = Post(manager, kOpenRow, Posted());
  ASSERT_EQ(answer.status, 302) << answer.body;
  EXPECT_EQ(answer.Header("Location"), site_.ListPage(kAttendanceItem)) << "no message: the plain form page";

  EXPECT_EQ(Column(kOpenRow, "HOdprHod"), "7.5");
  EXPECT_EQ(Column(kOpenRow, "Zaklad"), "1000");
  EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "2");
  EXPECT_EQ(site_.Scalar("select VykonPr || '|' || Poznamka from personal where idpersonal = 1"), "110|Nemoc 3 dny");
  // HOdprHod entered by hand (bit 16) beside the earlier HDovolena (bit 4).
  EXPECT_EQ(Column(kOpenRow, "get_bit(MZDYHOD1_HM, 4)::text || get_bit(MZDYHOD1_HM, 16)::text"), "11");
}

TEST_F(AttendanceHttpTest, TheListBindsTheAccountsDateAsTheImportStoredIt) {
  // The manager's Nastup, 1 March 2020, keeps earlier years off the list.
  site_.Db().Execute("update mzdy set Rok = 2019 where GUID = '" + std::string(kAdamRow) + "'");
  BrowserClient manager = Manager();
  const HttpAnswer list = manager.Get("/ShowList?ID=" + FormEncode(kAttendanceItem));
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("<TD>Novák&nbsp;Jan</TD>"), std::string::npos) << list.body;
  EXPECT_EQ(list.body.find("Adam"), std::string::npos);
}

TEST_F(AttendanceHttpTest, RowsOfAnotherCentreOrClosedChangeNothing) {
  struct Case {
    const char* name;
    std::string guid;
  };
  const std::vector<Case> cases = {{"another centre", kForeignRow}, {"confirmed", kClosedRow}};
  const std::string before = Rows();
  BrowserClient manager = Manager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = Post(manager, c.guid, Posted());
    ASSERT_EQ(answer.status, 302) << answer.body;
    const std::string location = answer.Header("Location");
    EXPECT_EQ(location.find(site_.ListPage(kAttendanceItem) + "&actionresult="), 0u) << location;
    EXPECT_EQ(ActionResultOf(location), "Záznam nebyl ve mzdové tabulce nalezen.");
    EXPECT_EQ(Rows(), before);
  }
}

TEST_F(AttendanceHttpTest, ConfirmationAnswersWithThePageClosesTheRowsAndMailsIt) {
  BrowserClient manager = Manager();
  const HttpAnswer answer = Post(manager, "", {});
  ASSERT_EQ(answer.status, 200) << answer.Header("Location");
  const std::string& page = answer.body;
  // The account's name as the model holds it ("Dílna & údržba"), as text.
  EXPECT_NE(page.find("Účet: Dílna &amp; údržba, uživatel: vedouci"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>Adam&nbsp;Karel</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Novák&nbsp;Jan</td>"), std::string::npos);
  EXPECT_EQ(page.find("Dvořák"), std::string::npos);

  EXPECT_EQ(Column(kOpenRow, "stavmzdy"), "3");
  EXPECT_EQ(Column(kAdamRow, "stavmzdy"), "3");
  EXPECT_EQ(Column(kForeignRow, "stavmzdy"), "2");

  // To the payroll office, then to the manager's address of the account.
  std::vector<SmtpMessage> mails = site_.Sink().WaitForMessages(2);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"mzdy@example.com"});
  EXPECT_EQ(mails[1].recipients, std::vector<std::string>{"vedouci@example.com"});
  for (const SmtpMessage& mail : mails) {
    EXPECT_EQ(mail.Header("Subject"), "Potvrzení zadání docházky");
    ASSERT_EQ(mail.bodies.size(), 1u);
    EXPECT_TRUE(mail.bodies[0].text.starts_with(page));
  }
}

// ---- checkout ----

class CheckoutHttpTest : public ::testing::Test {
 protected:
  CheckoutHttpTest() : site_("plugins/checkout/sql/checkout.sql", kShop) {}

  // A visitor logged in, with goods of the ids given in the basket of his
  // session.
  BrowserClient Visitor(const std::vector<int>& goods) {
    BrowserClient client = LogIn(site_.Server(), "kupujici", "kosik-heslo");
    const std::string session = client.Cookie("ZMQSESSIONID");
    for (int id : goods) {
      site_.Db().Execute("insert into kosik (sessionid, IdZbozi, mnoz) values ('" + session + "', " +
                         std::to_string(id) + ", 1)");
    }
    return client;
  }
  // The form with the security code the server shows the visitor today.
  static std::vector<std::string> FormOf(const BrowserClient& client) { return Form({SecurityCodeOf(client)}); }
  HttpAnswer Post(BrowserClient& client, const std::vector<std::string>& fields) {
    return site_.PostAction(client, kBasketItem, kCheckoutAction, "", fields);
  }
  std::string Orders() {
    return site_.Scalar("select count(*) from pobjedn") + "/" + site_.Scalar("select count(*) from Polpobj");
  }

  PluginSite site_;
};

TEST_F(CheckoutHttpTest, BasketBecomesAnOrderWhoseNumberReturnsToTheFormPage) {
  BrowserClient visitor = Visitor({1, 2, 3});
  const std::string session = visitor.Cookie("ZMQSESSIONID");
  ASSERT_FALSE(session.empty());
  const HttpAnswer answer = Post(visitor, FormOf(visitor));
  ASSERT_EQ(answer.status, 302) << answer.body;
  const std::string location = answer.Header("Location");
  EXPECT_EQ(location.find(site_.ListPage(kBasketItem) + "&actionresult="), 0u) << location;

  const std::string number = site_.Scalar("select cdokl from pobjedn");
  ASSERT_EQ(number.size(), 8u);
  EXPECT_EQ(ActionResultOf(location), number);
  EXPECT_EQ(Orders(), "1/3");
  EXPECT_EQ(site_.Scalar("select '{' || upper(sessionid::text) || '}' from pobjedn"), session);
  EXPECT_EQ(site_.Scalar("select FIRMA || '|' || ZASTUPCE from pobjedn"), "Pekárna U Mlýna|Jan Novák");
  EXPECT_EQ(site_.Scalar("select count(*) from kosik"), "0");

  std::vector<SmtpMessage> mails = site_.Sink().WaitForMessages(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"jan@example.com"});
  EXPECT_EQ(mails[0].Header("Subject"), "Vaše objednávka č." + number);
}

TEST_F(CheckoutHttpTest, RefusedCheckoutLeavesNoOrderAndTheBasket) {
  struct Case {
    const char* name;
    std::vector<int> goods;
    bool rightCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"goods no longer sold", {1, 4}, true, "Zboží z košíku již není v nabídce"},
      {"wrong security code", {1}, false, "Security code verification failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.Db().Execute("delete from kosik");
    BrowserClient visitor = Visitor(c.goods);
    const HttpAnswer answer = Post(visitor, c.rightCode ? FormOf(visitor) : Form({"code=1"}));
    ASSERT_EQ(answer.status, 302) << answer.body;
    const std::string location = answer.Header("Location");
    EXPECT_EQ(location.find(site_.ListPage(kBasketItem) + "&actionresult="), 0u) << location;
    EXPECT_NE(ActionResultOf(location).find(c.message), std::string::npos) << ActionResultOf(location);
    EXPECT_EQ(Orders(), "0/0");
    EXPECT_EQ(site_.Scalar("select count(*) from kosik"), std::to_string(c.goods.size()));
  }
  EXPECT_EQ(site_.Sink().WaitForMessages(1, std::chrono::milliseconds(500)).size(), 0u);
}

// ---- charter ----

// The agency's rows; the mail's blind copy goes to the archive.
class CharterHttpTest : public ::testing::Test {
 protected:
  CharterHttpTest()
      : site_("plugins/charter/sql/charter.sql", kAgency,
              {{"EMAIL_Bcc_Enable", "1"}, {"EMAIL_Bcc_To", "archiv@example.com"}}) {}

  // The account "cestovatel" has the e-mail of the agency's customer Klára
  // Stálá; "host" is nobody the agency knows.
  BrowserClient Traveller() { return LogIn(site_.Server(), "cestovatel", "plachty-heslo"); }
  BrowserClient Guest() { return LogIn(site_.Server(), "host", "host-heslo"); }
  HttpAnswer Post(BrowserClient& client, const std::vector<std::string>& fields, const std::string& pid = "") {
    return site_.PostAction(client, kTripsItem, kCharterAction, pid, fields);
  }
  // The services of trip 10 ordered in the client's session and its two
  // participants, Klára Stálá the orderer, entered.
  void Book(BrowserClient& client) {
    const HttpAnswer answer = Post(client, ServicesForm());
    ASSERT_EQ(answer.status, 302) << answer.body;
    EXPECT_EQ(ActionResultOf(answer.Header("Location")), "10");
    const std::string session = client.Cookie("ZMQSESSIONID");
    ASSERT_EQ(WorkingRows(session), "3/1/0");
    site_.Db().Execute(ParticipantRows({"Stálá", "Klára", 1, "'klara@example.com'", "'1970-01-01'", "'1'"}, session));
    site_.Db().Execute(ParticipantRows({"Stálý", "Petr", 0, "null", "'1968-05-05'", "'2'"}, session));
  }
  // Orders/lines/participants/services/addresses.
  std::string OrderTables() {
    return site_.Scalar(
        "select concat_ws('/', (select count(*) from POBJEDN), (select count(*) from POLPOBJ),"
        " (select count(*) from UcastZajezdu), (select count(*) from SluzbyUcastnika),"
        " (select count(*) from Adresar))");
  }
  // The session's quantities/counts/participants.
  std::string WorkingRows(const std::string& session) {
    return site_.Scalar("select concat_ws('/', (select count(*) from ACT_CHARTER_SLOZKY where SessionID = '" +
                        session + "'), (select count(*) from ACT_CHARTER_POCETUBYT where SessionID = '" + session +
                        "'), (select count(*) from ACT_CHARTER_UCASTNICI where SessionID = '" + session + "'))");
  }

  PluginSite site_;
};

TEST_F(CharterHttpTest, BookingBecomesAnOrderWithMailAndContract) {
  BrowserClient traveller = Traveller();
  const std::string session = traveller.Cookie("ZMQSESSIONID");
  Book(traveller);
  const HttpAnswer checkout = Post(traveller, {"CK_WEB_Action=1", SecurityCodeOf(traveller)});
  ASSERT_EQ(checkout.status, 302) << checkout.body;
  const std::string location = checkout.Header("Location");
  EXPECT_EQ(location.find(site_.ListPage(kTripsItem) + "&actionresult="), 0u) << location;

  // Two participants, each with both lines and both components; the orderer
  // is the customer the agency knows, so no new address.
  const std::string order = site_.Scalar("select IdPObjednavky from POBJEDN");
  EXPECT_EQ(ActionResultOf(location), order);
  EXPECT_EQ(OrderTables(), "1/2/2/8/2");
  EXPECT_EQ(site_.Scalar("select concat_ws('|', IdAdresar, FIRMA2, SessionID) from POBJEDN"), "2|Klára|" + session);
  EXPECT_EQ(WorkingRows(session), "0/0/0");

  const std::string number = site_.Scalar("select CDOKL from POBJEDN");
  std::vector<SmtpMessage> mails = site_.Sink().WaitForMessages(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"klara@example.com", "archiv@example.com"}));
  EXPECT_FALSE(mails[0].HasHeader("Bcc"));
  EXPECT_EQ(mails[0].Header("Subject"), "Rezervace zajezdu");
  ASSERT_EQ(mails[0].bodies.size(), 1u);
  EXPECT_NE(mails[0].bodies[0].text.find("<strong>" + number + "</strong>"), std::string::npos);

  // The contract: for the session that ordered and for the customer's
  // account in a session of its own, not for another visitor.
  BrowserClient sameAccount = Traveller();
  ASSERT_NE(sameAccount.Cookie("ZMQSESSIONID"), session);
  for (BrowserClient* client : {&traveller, &sameAccount}) {
    const HttpAnswer contract = Post(*client, {"COL_YACHT_Action=3"}, order);
    ASSERT_EQ(contract.status, 200) << contract.Header("Location");
    EXPECT_NE(contract.body.find("Smlouva o zájezdu č. " + number), std::string::npos) << contract.body;
    EXPECT_NE(contract.body.find("Klára"), std::string::npos);
  }
  BrowserClient guest = Guest();
  const HttpAnswer refused = Post(guest, {"COL_YACHT_Action=3"}, order);
  ASSERT_EQ(refused.status, 302) << refused.body;
  EXPECT_EQ(ActionResultOf(refused.Header("Location")), "Objednávka nebyla nalezena");
  EXPECT_EQ(refused.body.find(number), std::string::npos);
}

TEST_F(CharterHttpTest, TheListAndItsLookUpFilterSeeTheSessionsParticipants) {
  BrowserClient traveller = Traveller();
  Book(traveller);
  BrowserClient guest = Guest();
  struct Case {
    const char* name;
    BrowserClient* client;
    std::string count;  // trip 10's participants in the session
    bool offered;       // the participants in the filter's look-up
  };
  const Case cases[] = {{"the booking's session", &traveller, "2", true}, {"another session", &guest, "0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer list = c.client->Get("/ShowList?ID=" + FormEncode(kTripsItem));
    ASSERT_EQ(list.status, 200);
    EXPECT_NE(list.body.find("<TD>Plavba&nbsp;Dalmácií</TD><TD>5.3.2030</TD><TD>" + c.count + "</TD>"),
              std::string::npos)
        << list.body;
    EXPECT_EQ(list.body.find(">Stálá Klára</option>") != std::string::npos, c.offered) << list.body;
    EXPECT_EQ(list.body.find(">Stálý Petr</option>") != std::string::npos, c.offered);
  }
}

TEST_F(CharterHttpTest, RefusedCheckoutLeavesNoOrderAndTheBooking) {
  struct Case {
    const char* name;
    std::string setup;  // SQL run after booking
    bool rightCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"wrong security code", "", false, "Security code verification failed"},
      {"sold-out transport", "update Linky set Kapacita = 1 where IdLinky = 2", true,
       "Byl překročen počet volných míst pro dopravu L-02 Split - Praha."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserClient traveller = Traveller();
    Book(traveller);
    if (!c.setup.empty()) site_.Db().Execute(c.setup);
    const HttpAnswer answer = Post(traveller, {"CK_WEB_Action=1", c.rightCode ? SecurityCodeOf(traveller) : "code=1"});
    ASSERT_EQ(answer.status, 302) << answer.body;
    EXPECT_NE(ActionResultOf(answer.Header("Location")).find(c.message), std::string::npos)
        << ActionResultOf(answer.Header("Location"));
    EXPECT_EQ(OrderTables(), "0/0/0/0/2");
    EXPECT_EQ(WorkingRows(traveller.Cookie("ZMQSESSIONID")), "3/1/2");
  }
  EXPECT_EQ(site_.Sink().WaitForMessages(1, std::chrono::milliseconds(500)).size(), 0u);
}

}  // namespace
}  // namespace vorlin::testing
