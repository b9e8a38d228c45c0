// The do-action page over the shop model with a SQLite catalog: which text
// of an action is a plug-in, SQL or nothing; where the user goes after the
// action (success page, the form page, the referer, the history, the list
// instead of a foreign page); the result's encoding; a key handed back by
// the statement; the request as a plug-in sees it; and real plug-ins loaded
// through the class registry.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComActivation.h"
#include "platform/db/Connection.h"
#include "server/pages/CntxAction.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/pages/AppCntxTestSupport.h"

namespace vorlin::testing {
namespace {

namespace fs = std::filesystem;

const std::string kMyOrders(fixture::kMyOrders);
const std::string kCancelAction(fixture::kCancelOrderAction);
const std::string kCancelledPage(fixture::kCancelledOrderPage);
// Class id of the testing plug-in, which RegisteredPlugin makes available.
const std::string kTestingPluginClass = "{5B0E2A71-0C4D-4F7E-9A13-6E21C4880F3D}";
// A class id that no registry lists, so creating an object of it fails.
const std::string kUnregisteredClass = "{0BADC0DE-0000-4000-8000-000000000001}";

// Form page URL, used as referer and as history entry; the item id is not URL-encoded here.
const std::string kDetailURL = "/ShowDetail?ID=" + kMyOrders + "&EID=x&PID=1";

std::string HistoryCookie(const std::vector<std::string>& urls) {
  std::string text;
  for (const std::string& url : urls) text += url + "\r\n";
  return Base64Encode(text);
}

// The action field as the next page reads it: URL-decoded, then Base64.
std::string DecodedActionResult(const std::string& url) {
  const size_t at = url.find("actionresult=");
  if (at == std::string::npos) return "<none>";
  std::string field = url.substr(at + 13);
  field = field.substr(0, field.find('&'));
  std::string base64;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%') {
      base64 += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      base64 += field[i];
    }
  }
  return Base64Decode(base64);
}

// An action request of Jana (customer 1001) over a catalog with her new
// order 1, her cancelled order 3 and order 4 of another customer.
class ActionRequest {
 public:
  // The query carries ID, EID and PID URL-encoded. The catalog is built through Catalog() in the
  // body, after every member exists.
  explicit ActionRequest(const std::string& eid, const std::string& pid = "1", const std::string& item = kMyOrders)
      : f("GET", "/Action", "ID=" + URLEncode(item) + "&EID=" + URLEncode(eid) + "&PID=" + URLEncode(pid)),
        scope_(f.options, databases_.Path()) {
    f.Account(fixture::kJanaUser).CatalogName = "shop";
    f.options.script_base_url = "none";
    Catalog().Execute(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, order_no VARCHAR(20), customer_id INTEGER, status VARCHAR(10))");
    Catalog().Execute("INSERT INTO orders VALUES (1, 'OBJ-1', 1001, 'new'), (3, 'OBJ-3', 1001, 'cancelled'), "
                      "(4, 'OBJ-4', 1002, 'new')");
    Catalog().Execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, order_id INTEGER, extra INTEGER)");
    // Note 40 of order 1 with extra 0 is the starting state, which the key tests read back as
    // 40:0.
    Catalog().Execute("INSERT INTO notes VALUES (40, 1, 0)");
    f.LogIn(fixture::kJanaUser);
    // The cancel action as written for SQLite.
    SetSQL(kCancelAction, "update orders set status = 'cancelled' where id = :PID and customer_id = :customer_id "
                          "and status = 'new'");
  }

  // Opened lazily on first use and kept for the object's life; Create=1 lets the first call make
  // the file.
  TADOConnection& Catalog() {
    if (!catalog_) catalog_ = std::make_unique<TADOConnection>("Provider=SQLite;Create=1;Data Source=" + databases_.Path(), "shop");
    return *catalog_;
  }
  // First column of the first row.
  std::string Status(int id) {
    return Catalog().Open("select status from orders where id = " + std::to_string(id))->Fields(0).AsString();
  }
  TEvidenceItemAction& Action(std::string_view id = fixture::kCancelOrderAction) {
    return static_cast<TEvidenceItemAction&>(*f.Model().EvidenceItemActions().FindByInstanceID(id));
  }
  // The same ActionSQL text holds either SQL or a plug-in's class id, as the first test shows.
  void SetSQL(std::string_view id, const std::string& sql) { Action(id).ActionSQL.SetText(sql); }
  void Referer(const std::string& url) { f.request.SetVariable(rvReferer, url); }
  void History(const std::vector<std::string>& urls) { f.Cookie("ZMQHISTORY", HistoryCookie(urls)); }

  std::unique_ptr<TVorlinDoActionContext> Open() { return f.Create<TVorlinDoActionContext>(); }
  // Runs the action; the URL it sends the user to.
  std::string Run(const std::string& wantPage = {}) {
    context = Open();
    EXPECT_TRUE(context->Initialized);
    EXPECT_EQ(context->RunAction(), wantPage);
    return context->ResultURL();
  }

 private:
  TempDir databases_;
  std::unique_ptr<TADOConnection> catalog_;

 public:
  AppContextFixture f;
  std::unique_ptr<TVorlinDoActionContext> context;

 private:
  // Declared last, so it is initialised after databases_ and f, whose path and options it takes.
  TUserConnectionScope scope_;
};

// ---- choosing what runs ----------------------------------------------------------------

TEST(DoActionContext, TheActionsTextChoosesPluginSqlOrNothing) {
  enum Kind { kPlugin, kSql, kNothing };
  struct Case {
    std::string text;
    Kind kind;
  } cases[] = {
      {kUnregisteredClass, kPlugin},
      {"  " + kUnregisteredClass + " /* the shop's plug-in */\r\n", kPlugin},
      {"/* a */" + kUnregisteredClass, kPlugin},
      {"x " + kUnregisteredClass, kSql},
      {kUnregisteredClass + "; select 1", kSql},
      {"update orders set status = status where id = :PID", kSql},
      {"", kNothing},
      {"  /* nothing to do */ \r\n", kNothing},
  };
  // Text that is only a class id, with whitespace and comments around it, is a plug-in. Anything
  // else next to the id makes it SQL, and whitespace and comments alone run nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ActionRequest action(kCancelAction);
    action.SetSQL(kCancelAction, c.text);
    if (c.kind == kPlugin) {
      // Only the plug-in path creates an object of the class.
      EXPECT_THROW(action.Open(), EComError);
      continue;
    }
    auto context = action.Open();
    // SQL gets a Command; nothing gets neither a Command nor a Plugin.
    EXPECT_EQ(context->Command != nullptr, c.kind == kSql);
    EXPECT_FALSE(context->Plugin);
  }
}

TEST(DoActionContext, AnActionOfAnotherItemOrNoneIsRefused) {
  struct Case {
    std::string eid, item;
  } cases[] = {
      {"", kMyOrders},
      {"{00000000-0000-0000-0007-0000000000FF}", kMyOrders},
      {kCancelAction, kCustomerInvoicesItem},  // the action belongs to "Moje objednávky"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eid + " " + c.item);
    ActionRequest action(c.eid, "1", c.item);
    auto context = action.Open();
    // No action, an unknown one, or one of another item is refused like a missing login, before
    // any Command is made.
    EXPECT_TRUE(context->NotLoggedIn);
    EXPECT_FALSE(context->Initialized);
    EXPECT_FALSE(context->Command);
  }
  ActionRequest action(kCancelAction);
  EXPECT_EQ(action.Open()->Action, &action.Action());
  // The do-action page is not recorded in the history.
  EXPECT_FALSE(action.Open()->TracksHistory());
}

// ---- where the user goes ---------------------------------------------------------------

TEST(DoActionContext, EncodingOfTheResultIsBase64WithLowerCaseEscapes) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {"a", "YQ%3d%3d"},
      {"\xfb\xff", "%2b%2f8%3d"},
      {"Objednávka zrušena", "T2JqZWRuw6F2a2EgenJ1xaFlbmE%3d"},
  };
  // Results are Base64 with '+', '/' and '=' written as lowercase percent escapes. a gives YQ==,
  // hence YQ%3d%3d, and the bytes FB FF give +/8=, hence %2b%2f8%3d; empty text stays empty.
  for (const Case& c : cases) EXPECT_EQ(TVorlinDoActionContext::EncodeActionResult(c.text), c.want) << c.text;
}

TEST(DoActionContext, SuccessPageCarriesTheKeysAndTheResultField) {
  struct Case {
    const char* name;
    tEvidenceActionResultURLField field;
    std::string fid;
    std::string want;
  } cases[] = {
      {"field text without a value: FID as it came", tEvidenceActionResultURLField::eariFIELDTEXT, "OBJ 1",
       "/ShowDetail?ID=" + URLEncode(kMyOrders) + "&EID=" + URLEncode(kCancelledPage) + "&PID=1&PID2=&FID=OBJ%201"},
      {"action result: an empty one, FID not in the URL", tEvidenceActionResultURLField::eariACTIONRESULT, "OBJ 1",
       "/ShowDetail?ID=" + URLEncode(kMyOrders) + "&EID=" + URLEncode(kCancelledPage) + "&PID=1&PID2=&actionresult="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionRequest action(kCancelAction);
    action.Action().ResultURLField = c.field;
    // The query is replaced after construction so that it carries FID; the context reads it when
    // opened.
    action.f.request.SetVariable(rvQuery, "ID=" + URLEncode(kMyOrders) + "&EID=" + URLEncode(kCancelAction) +
                                              "&PID=1&FID=" + URLEncode(c.fid));
    // The URL names the action's success page in EID, keeps PID and adds an empty PID2. It then
    // adds either FID percent-encoded (OBJ 1 as OBJ%201) or an empty actionresult field in its
    // place.
    EXPECT_EQ(action.Run(), c.want);
    EXPECT_TRUE(action.context->Succeeded);
    EXPECT_EQ(action.Status(1), "cancelled");
    // Order 4 of the other customer is left as it was.
    EXPECT_EQ(action.Status(4), "new");
  }
}

TEST(DoActionContext, WithoutSuccessPageTheUserReturns) {
  const std::string list = "/ShowList?ID=" + kMyOrders;
  const std::string ownList = "/ShowList?ID=" + URLEncode(kMyOrders);
  const std::string failing = "update no_such_table set x = 1";
  struct Case {
    const char* name;
    std::string sql;
    bool returnToForm;
    std::vector<std::string> history;
    std::string referer;
    std::string want;
  } cases[] = {
      {"success: the page before the form page", "", false, {list, kDetailURL}, "", list},
      {"success: the form page when the one before is the main page", "", false, {"/main", kDetailURL}, "",
       kDetailURL},
      {"success without history: the list", "", false, {}, "", ownList},
      {"return to the form page", "", true, {list, kDetailURL}, kDetailURL, kDetailURL},
      {"a foreign form page: the list instead", "", true, {list}, "http://evil.example/ShowDetail?x=1", ownList},
      {"failed: the referer with the message", failing, false, {list}, kDetailURL, kDetailURL + "&actionresult="},
      {"failed on a foreign referer: the list with the message", failing, false, {list},
       "https://evil.example/x", ownList + "&actionresult="},
  };
  // On success the user goes to the history entry before the form page, or to the form page itself
  // when that entry is /main. With no history the user goes to the item's own list, its id
  // URL-encoded. A referer on another host is replaced by that list, and a failure appends
  // actionresult to the referer or the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionRequest action(kCancelAction);
    action.SetSQL(kCancelAction, c.sql);
    // Without a success page, the return rules of the cases apply.
    action.Action().IDSuccessDetailPage.clear();
    action.Action().DefaultReturnToFormPage = c.returnToForm;
    if (!c.history.empty()) action.History(c.history);
    if (!c.referer.empty()) action.Referer(c.referer);
    const std::string url = action.Run();
    // Only a prefix is compared, since a failed action's URL ends with its message.
    EXPECT_EQ(url.substr(0, c.want.size()), c.want) << url;
    // Empty SQL runs nothing and counts as success; the failing statement names a missing table.
    EXPECT_EQ(action.context->Succeeded, c.sql.empty());
    if (c.sql.empty()) {
      EXPECT_EQ(url, c.want);
    } else {
      // The database's words are the operator's (logged); the message names their log line.
      EXPECT_EQ(DecodedActionResult(url).find("no_such_table"), std::string::npos) << url;
      EXPECT_NE(DecodedActionResult(url).find(" E-"), std::string::npos) << url;
    }
  }
}

// The database's message reaches the page only when the options show the
// details of failures (for the application's author); either way the
// message, with its Czech letters, comes back whole.
TEST(DoActionContext, AFailedActionsMessageSurvivesNonAsciiText) {
  for (const bool details : {false, true}) {
    SCOPED_TRACE(details);
    ActionRequest action(kCancelAction);
    action.f.options.show_error_details = details;
    // The statement names a table in Czech, so the message carries non-ASCII letters.
    action.SetSQL(kCancelAction, "update objednávky_žádné set x = 1");
    action.Referer(kDetailURL);
    const std::string url = action.Run();
    EXPECT_FALSE(action.context->Succeeded);
    // The table name appears only with show_error_details; the general Czech sentence is there
    // either way.
    EXPECT_EQ(action.context->Message.find("objednávky_žádné") != std::string::npos, details) << action.context->Message;
    EXPECT_NE(action.context->Message.find("nepodařilo vyřídit"), std::string::npos) << action.context->Message;
    EXPECT_EQ(DecodedActionResult(url), action.context->Message);
    // The field holds no raw '+', '/', '=' or space, since each of them is escaped.
    EXPECT_EQ(url.substr(url.find("actionresult=") + 13).find_first_of("+/= "), std::string::npos) << url;
  }
}

TEST(DoActionContext, TheFirstReturnedParameterNamedPidBecomesTheKey) {
  struct Case {
    const char* name;
    std::string sql;
    std::string wantPID, wantPID2;
  } cases[] = {
      {"the new key as PID", "insert into notes (order_id) values (:PID) returning id as PID", "41", "7"},
      {"only the first output parameter counts",
       "insert into notes (order_id, extra) values (:PID, :PID2) returning id as pid, 99 as PID2", "41", "7"},
      {"PID2 alone", "update notes set extra = :PID2 where id = 40 returning order_id + 10 as PID2", "1", "11"},
      {"nothing returned", "update notes set extra = :PID2 where id = 40", "1", "7"},
  };
  // Note 40 exists, so the insert's new id is 41. A returned column named pid, in any case,
  // replaces PID, and only the first returned column counts. With nothing returned, PID=1 and
  // PID2=7 stay; in the PID2 case, order_id 1 + 10 gives 11.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionRequest action(kCancelAction);
    action.SetSQL(kCancelAction, c.sql);
    action.f.request.SetVariable(rvQuery, "ID=" + URLEncode(kMyOrders) + "&EID=" + URLEncode(kCancelAction) +
                                              "&PID=1&PID2=7");
    const std::string url = action.Run();
    EXPECT_TRUE(action.context->Succeeded) << action.context->Message;
    // The keys reach the URL in order, PID then PID2.
    EXPECT_NE(url.find("&PID=" + c.wantPID + "&PID2=" + c.wantPID2 + "&"), std::string::npos) << url;
  }
}

TEST(DoActionContext, AKeyToHandBackThatIsNotFoundFailsTheAction) {
  struct Case {
    const char* name;
    std::string sql;
    bool succeeds;
    std::string notes;  // the notes afterwards
  } cases[] = {
      {"a guarded update that matched nothing",
       "update notes set extra = 5 where order_id = :PID and extra < 0 returning id as PID", false, "40:0"},
      {"a query of the key that found nothing", "select id as PID2 from notes where id = :PID2", false, "40:0"},
      {"columns that name no parameter",
       "update notes set extra = 5 where order_id = :PID and extra < 0 returning id as other", true, "40:0"},
      // The refusal undoes what the statements before it did.
      {"earlier statements, then no key",
       "insert into notes (order_id, extra) values (:PID, 1); update notes set extra = 2 where id = 40;"
       " select id as PID from notes where id = -1",
       false, "40:0"},
      {"earlier statements, then the key",
       "insert into notes (order_id, extra) values (:PID, 1); update notes set extra = 2 where id = 40;"
       " select max(id) as PID from notes",
       true, "40:2 41:1"},
  };
  // A key that the statement should hand back but did not find fails the action with
  // kNotAllowedNow. It also undoes the earlier statements of the same text, leaving note 40 at 0,
  // while a column named other than PID or PID2 asks for no key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionRequest action(kCancelAction);
    action.SetSQL(kCancelAction, c.sql);
    action.Referer(kDetailURL);
    const std::string url = action.Run();
    EXPECT_EQ(action.context->Succeeded, c.succeeds) << action.context->Message;
    if (!c.succeeds) {
      EXPECT_EQ(DecodedActionResult(url), TVorlinDoActionContext::kNotAllowedNow) << url;
    }
    // The context is destroyed before the catalog is read back.
    action.context.reset();
    // Lists the notes as id:extra in id order, for example 40:2 41:1.
    const char* const notes = "select group_concat(id || ':' || extra, ' ') from (select * from notes order by id)";
    EXPECT_EQ(action.Catalog().Open(notes)->Fields(0).AsString(), c.notes);
  }
}

// ---- the request as a plug-in sees it ---------------------------------------------------

std::vector<std::string> ListOf(HRESULT (IVorlinRegisteredRequestContext::*method)(IStrings**, HRESULT*),
                                IVorlinRegisteredRequestContext& context) {
  ComPtr<IStrings> list;
  HRESULT result = E_FAIL;
  EXPECT_EQ((context.*method)(list.Receive(), &result), S_OK);
  EXPECT_EQ(result, S_OK);
  return list ? ReadStrings(*list) : std::vector<std::string>{};
}

TEST(DoActionContext, TheRequestAsAPluginSeesIt) {
  ActionRequest action(kCancelAction);
  action.f.options.SMTPServer = "smtp.example.cz";
  action.f.Cookie("ZMQSESSIONID", "{11111111-2222-3333-4444-555555555555}");
  auto context = action.Open();
  IVorlinRegisteredRequestContext& plugin = *context;

  const std::vector<std::string> account = ListOf(&IVorlinRegisteredRequestContext::ircGetAccountParams, plugin);
  const std::vector<std::string> wantHead = {
      "#AccountE_mail=jana.novakova@example.cz", "#AccountName=Jana Nováková", "#Username=novakova",
      "#Password=jana-heslo", "#CatalogName=shop",
      "#detApplicationRoleID=" + std::string(fixture::kCustomerRole)};
  ASSERT_GE(account.size(), wantHead.size());
  // The first six entries are the account's fixed fields, each marked with '#'; the rest are the
  // account's own parameters, here customer_id=1001.
  EXPECT_EQ(std::vector<std::string>(account.begin(), account.begin() + 6), wantHead);
  EXPECT_EQ(std::vector<std::string>(account.begin() + 6, account.end()), std::vector<std::string>{"customer_id=1001"});
  // Rebuilt on each call, not appended to.
  EXPECT_EQ(ListOf(&IVorlinRegisteredRequestContext::ircGetAccountParams, plugin), account);

  const std::vector<std::string> options = ListOf(&IVorlinRegisteredRequestContext::ircGetOptionsFields, plugin);
  EXPECT_NE(std::find(options.begin(), options.end(), "SMTPServer=smtp.example.cz"), options.end());
  // SMTPPort appears with 25 though only the server was set.
  EXPECT_NE(std::find(options.begin(), options.end(), "SMTPPort=25"), options.end());
  const std::vector<std::string> fields = ListOf(&IVorlinRegisteredRequestContext::ircGetRequestFields, plugin);
  EXPECT_NE(std::find(fields.begin(), fields.end(), "PID=1"), fields.end());

  Variant text;
  EXPECT_EQ(plugin.ircDefaultCatalog(&text), S_OK);
  EXPECT_EQ(text.AsText(), "shop");
  EXPECT_EQ(plugin.ircConnectionString(0, &text), S_OK);
  // Index 0 gives the read-write connection string of the user connection.
  EXPECT_EQ(text.AsText(), action.f.Model().GlobalSettings()->UserConnection().RW_ConnectionString);
  EXPECT_EQ(plugin.ircSessionID(&text), S_OK);
  EXPECT_EQ(text.AsText(), "{11111111-2222-3333-4444-555555555555}");
  int32_t code = 0;
  // The hash of the session id with 46000 lands between 999 and 9999.
  EXPECT_EQ(plugin.ircSessionIDHash(46000, &code), S_OK);
  EXPECT_GE(code, 999);
  EXPECT_LE(code, 9999);
  // A GET request carries no files, and index 0 then gives no stream.
  EXPECT_EQ(plugin.ircGetFilesCount(), 0);
  EXPECT_EQ(plugin.ircGetFile(0), nullptr);
}

TEST(DoActionContext, InterfaceFailuresAreStatusesNeverExceptions) {
  ActionRequest action(kCancelAction);
  // Without cookies no one is logged in, so the context is not initialised.
  action.f.request.CookieFields().Clear();  // nobody logged in
  auto context = action.Open();
  ASSERT_TRUE(context->NotLoggedIn);
  IVorlinRegisteredRequestContext& plugin = *context;
  ComPtr<IStrings> list;
  HRESULT result = S_OK;
  // The call returns E_UNEXPECTED rather than throwing, writes the same status through result and
  // leaves the list null.
  EXPECT_EQ(plugin.ircGetAccountParams(list.Receive(), &result), E_UNEXPECTED);
  EXPECT_EQ(result, E_UNEXPECTED);
  EXPECT_FALSE(list);
  // Null out pointers are accepted.
  EXPECT_EQ(plugin.ircGetOptionsFields(list.Receive(), nullptr), E_UNEXPECTED);
  EXPECT_EQ(plugin.ircCommandTimeout(nullptr), E_UNEXPECTED);
  EXPECT_EQ(plugin.ircRemoteAddr(nullptr), E_UNEXPECTED);
  Variant catalog("x");
  // The default catalog is the one call that succeeds, and it sets the variant to empty text.
  EXPECT_EQ(plugin.ircDefaultCatalog(&catalog), S_OK);
  EXPECT_EQ(catalog.AsText(), "");
}

TEST(DoActionContext, UploadedFilesAreReadInPlace) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL byte, at which a plain literal would end the string. The CR LF and
  // 0xFF bytes test that the part is taken byte for byte.
  const std::string bytes = "\x00\x01\r\nPDF\xff"s;
  AppContextFixture f("POST", "/Action", {},
                      "--b\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nx\r\n"
                      "--b\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"faktura č.1.pdf\"\r\n"
                      "Content-Type: application/pdf\r\n\r\n" +
                          bytes + "\r\n--b--\r\n");
  f.request.SetVariable(rvContentType, "multipart/form-data; boundary=b");
  auto context = f.Create<TVorlinDoActionContext>();
  IVorlinRegisteredRequestContext& plugin = *context;
  // The note part has no filename and is a form field, so only doc counts as a file.
  ASSERT_EQ(plugin.ircGetFilesCount(), 1);
  EXPECT_EQ(plugin.ircGetFileFieldName(0).AsText(), "doc");
  EXPECT_EQ(plugin.ircGetFileName(0).AsText(), "faktura č.1.pdf");
  // Attach takes over the returned pointer instead of adding a reference.
  ComPtr<IStream> stream = ComPtr<IStream>::Attach(plugin.ircGetFile(0));
  ASSERT_TRUE(stream);
  uint64_t size = 0;
  EXPECT_EQ(stream->Stat(&size), S_OK);
  EXPECT_EQ(size, bytes.size());
  std::string read(bytes.size() + 4, '?');
  uint32_t count = 0;
  // Asking for four bytes more than the file holds gives S_FALSE, and count reports the bytes
  // actually read.
  EXPECT_EQ(stream->Read(read.data(), static_cast<uint32_t>(read.size()), &count), S_FALSE);
  EXPECT_EQ(read.substr(0, count), bytes);
  // Indexes on either side of the single file give no stream and an empty name.
  for (int32_t outside : {-1, 1}) {
    EXPECT_EQ(plugin.ircGetFile(outside), nullptr);
    EXPECT_TRUE(plugin.ircGetFileName(outside).IsEmpty());
  }
}

// ---- plug-ins ---------------------------------------------------------------------------

// The testing plug-in copied into a folder of the owner's and registered in
// its own class registry.
class RegisteredPlugin {
 public:
  RegisteredPlugin() {
    fs::permissions(folder_.Path(), fs::perms::owner_all);
    const fs::path copy = fs::path(folder_.Path()) / fs::path(VORLIN_TESTING_PLUGIN).filename();
    fs::copy_file(VORLIN_TESTING_PLUGIN, copy);
    fs::permissions(copy, fs::perms::owner_all);
    // The variable is set before the registration tool runs, so the tool, started as a child
    // process, inherits it.
    setenv("VORLIN_COM_REGISTRY", folder_.File("com-registry.ini").c_str(), 1);
    const int status = std::system((std::string(VORLIN_REGSVR_PATH) + " " + copy.string() + " >/dev/null").c_str());
    // A tool that did not exit normally, or exited non-zero, stops the test with an exception.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("registration failed");
  }
  // Unused libraries are freed before the variable is cleared and before folder_, destroyed after
  // this body, removes the copy.
  ~RegisteredPlugin() {
    FreeUnusedComLibraries();
    unsetenv("VORLIN_COM_REGISTRY");
  }

 private:
  TempDir folder_;
};

TEST(DoActionPlugin, OutcomeOfThePluginDecidesPageMessageAndFid) {
  RegisteredPlugin registered;
  struct Case {
    std::string pid;
    bool succeeded;
    std::string page;
    std::string message;  // a prefix of it
  } cases[] = {
      {"page:<p>Objednáno</p>", true, "<p>Objednáno</p>", "page:<p>Objednáno</p>||FID0|3|user=Jana Nováková"},
      {"1", true, "", "1||FID0|3|user=Jana Nováková|smtp=|q=hledat|timeout="},
      {"throw:Zboží došlo", false, "", "Zboží došlo"},
      {"throw:", false, "", "Internal Vorlin error"},
  };
  // The testing plug-in reads PID. A page: text becomes the returned page, a throw: text becomes a
  // failure with that text, and an empty text after throw: gives the general internal error. On
  // success FID becomes the message; on failure FID stays as the request gave it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid);
    ActionRequest action(kCancelAction, c.pid);
    action.SetSQL(kCancelAction, kTestingPluginClass);
    action.Action().IDSuccessDetailPage.clear();
    action.Referer(kDetailURL);
    action.f.request.SetVariable(rvQuery, "ID=" + URLEncode(kMyOrders) + "&EID=" + URLEncode(kCancelAction) +
                                              "&PID=" + URLEncode(c.pid) + "&FID=FID0&q=hledat");
    const std::string url = action.Run(c.page);
    EXPECT_EQ(action.context->Succeeded, c.succeeded);
    EXPECT_EQ(action.context->Message.substr(0, c.message.size()), c.message);
    EXPECT_EQ(action.context->FID, c.succeeded ? action.context->Message : "FID0");
    // Whatever the outcome, the message reaches the next page through actionresult.
    EXPECT_EQ(DecodedActionResult(url), action.context->Message);
    action.context.reset();
  }
}

TEST(DoActionPlugin, AnUnregisteredClassFailsTheConstruction) {
  RegisteredPlugin registered;
  ActionRequest action(kCancelAction);
  action.SetSQL(kCancelAction, kUnregisteredClass);
  try {
    // The registry now exists but does not list this class, so creation fails with
    // CLASS_E_CLASSNOTAVAILABLE.
    action.Open();
    FAIL() << "created";
  } catch (const EComError& error) {
    EXPECT_EQ(error.Status(), CLASS_E_CLASSNOTAVAILABLE);
  }
}

// A plug-in that reports failure without any text: its own outcome, not an
// exception, so the base class of the plug-ins gives no text either.
class TSilentFailure final : public ComObject<IVorlinAction> {
 public:
  // The call itself succeeds, while the outcome reports E_FAIL with a null result.
  HRESULT Execute(IVorlinRegisteredRequestContext*, const Variant*, Variant* resultValue, HRESULT* outcome) override {
    *resultValue = Variant::Null();
    *outcome = E_FAIL;
    return S_OK;
  }
  Variant GetResultPage() override {
    ++pagesAsked;
    return Variant("never shown");
  }
  // Counts GetResultPage calls, so the test can check that a failed plug-in's page is never asked
  // for.
  int pagesAsked = 0;
};

TEST(DoActionPlugin, AFailureWithoutTextGetsTheGeneralMessage) {
  ActionRequest action(kCancelAction);
  // Empty text leaves the context with no Command, so the plug-in set next is what runs.
  action.SetSQL(kCancelAction, "");
  action.Referer(kDetailURL);
  action.context = action.Open();
  auto* plugin = new TSilentFailure;
  // The plug-in is installed after Open, bypassing the class registry.
  action.context->Plugin = ComPtr<IVorlinAction>(plugin);
  EXPECT_EQ(action.context->RunAction(), "");
  EXPECT_FALSE(action.context->Succeeded);
  EXPECT_EQ(action.context->Message, TVorlinDoActionContext::kActionFailed);
  EXPECT_EQ(plugin->pagesAsked, 0);
  // The URL carries the general text Akce se nezdařila, the same as the Message checked above.
  EXPECT_EQ(DecodedActionResult(action.context->ResultURL()), "Akce se nezdařila");
}

}  // namespace
}  // namespace vorlin::testing
