// Request contexts: the object that turns one web request into one page.
//
// A web module creates one context per request with the request, the shared
// options object of its class and the response, lets it render its template
// through a page producer (RenderContent) and frees it. The context reads the
// request fields into its published properties (a request field "rows" fills
// the property "rows", and so on for every published property of the
// concrete class), keeps the two cookies of the server, answers the standard
// tags of every page and opens the database connection of the request.
//
// Creation is two-phase, because the steps after the constructor call
// virtual operations (CookiesClass, InitContext, PrepareContext) and read the
// published properties of the concrete class: always create contexts with
// CreateContext<T>(request, options, response, extra...), never with new.
//
// A context is used by one thread only. The options object is shared by all
// requests of a module class and only read here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/html/acgiHtml.h"
#include "common/html/validator.h"
#include "common/model/OptionDefaults.h"
#include "common/model/ZMVisited.h"
#include "platform/core/DateTime.h"
#include "platform/core/StringList.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/DataSet.h"
#include "platform/web/HTTPApp.h"
#include "platform/web/PageProducer.h"
#include "server/pages/SessionSeal.h"
#include "server/pages/UserCookie.h"
#include "server/pages/UserLogouts.h"

namespace vorlin {

class TADOCommand;
class TField;
class TZMQTableProducer;
struct TTableCellFormatArgs;

// The options of one web module class, shared by all its requests. The
// application options derive from it and provide the database connection.
class TWebAppOptions : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TWebAppOptions)
  TWebAppOptions();

  // Published.
  std::string bad_login;
  std::string bad_logineng;
  int cookie_expires = 0;
  TStringList global_banners;  // name=value; each name is a tag
  int initial_table_rows = option_defaults::kInitialTableRows;
  std::string path_to_templates;
  std::string pgLOGIN;
  std::string pgLOGINeng;
  std::string pgLOGOK;
  std::string pgLOGOKeng;
  int Port = 0;
  std::string script_base_url;  // "none" (any case): relative links
  TStringList simple_pages_ids;  // ID=template
  int SSLPort = 0;
  std::string table_empty;
  int max_request_fields = kDefaultMaxRequestFields;  // more fields or parts: status 413
  // Error pages show the text of a database, file or mail failure after the
  // plain message and its log reference: for the application's author
  // while building it, never for visitors.
  bool show_error_details = false;

  // The file of the secret that seals the user cookie; empty: usercookie.key
  // in the application folder. Instances that must accept each other's
  // logins name one shared file.
  std::string user_cookie_secret_file;
  // Seconds a login without storecookies lasts at most; 0: as long as the
  // browser keeps its cookie. A login with storecookies lasts
  // cookie_expires days.
  int user_cookie_max_age = 12 * 60 * 60;
  // Failed logins: from one client address within rate_limit_window (then
  // every login from it fails until the window is over), and in a row for
  // one user name (then the name is locked for login_lockout seconds, twice
  // as long with each further lock-out). 0: no limit.
  int login_failures_per_address = 30;
  int login_failures_per_account = 5;
  int login_lockout = 300;
  // Seconds over which the limits per client address count.
  int rate_limit_window = 600;

  // Not published.
  std::string LoginActionPath;
  TDateTime CreatedAt;
  // The test login's user and password: the lines test_login_user and
  // test_login_password of the options files; the test login is off unless
  // both are given.
  std::string TestLoginUser;
  std::string TestLoginPassword;
  bool TestLoginEnabled() const { return !TestLoginUser.empty() && !TestLoginPassword.empty(); }
  // Seals and opens the user cookie; until the options files are loaded, a
  // seal under a random secret of this object.
  std::shared_ptr<const TUserCookieSeal> UserCookieSeal;
  // Issues and checks session IDs and form tokens, under the same secret.
  std::shared_ptr<const TSessionSeal> SessionSeal;
  // The accounts' last logouts, in the file beside the secret; none until
  // the options files are loaded.
  std::shared_ptr<TUserLogouts> UserLogouts;

  // The user cookie of a login of identity issued at now (milliseconds since
  // 1970): sealed with the issue time and the stamp of the login's password.
  std::string SealUserLogin(const std::string& identity, bool persistent, int64_t now) const;
  // The identity of a user cookie that this installation sealed, when the
  // login is still within its lifetime (cookie_expires days when
  // persistent, else user_cookie_max_age), was issued after the last logout
  // of its account and its password is still the same; empty otherwise.
  std::string OpenUserLogin(std::string_view value, int64_t now) const;
  // Ends every login of the identity's account issued up to now. Throws
  // when the logout cannot be written down.
  void EndLogins(std::string_view identity, int64_t now) const;
  // The password of the login of identity; none for an identity these
  // options do not know (then only the seal, lifetime and logouts count).
  // The base knows the test login ("TEST").
  virtual std::optional<std::string> LoginPassword(std::string_view identity) const;
  // The account the identity stands for: a scrambled account ID decoded,
  // any other identity as it is.
  static std::string LoginAccount(std::string_view identity);

  // A database connection for one request. The base has none to give and
  // raises "Abstract Error"; the application options implement it.
  virtual TPooledConnection GetConnection(bool readOnly);
  // The same with catalog as the default database; an empty catalog asks
  // GetConnection. The base knows no catalogs and raises "Abstract Error"
  // for any other.
  virtual TPooledConnection GetCatalogConnection(bool readOnly, const std::string& catalog);
};

// The system clock in milliseconds since 1970 (UTC): the time of logins.
int64_t UnixMilliseconds();

// The two cookies of the server.
class TApplicationCookies : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TApplicationCookies)
  std::string ZMQCGIUSERID;  // the logged-in account
  std::string ZMQSESSIONID;  // the browser session, a brace GUID
};

class tRequestContext;

// Adds a cookie to the response. Every cookie of the server is kept from page
// scripts (HttpOnly) and from other sites' requests (SameSite=Lax), and is
// Secure when asked or when the request came over TLS.
void AddResponseCookie(TWebRequest& request, TWebResponse& response, const std::string& name,
                       const std::string& value, const std::string& domain, const std::string& path,
                       TDateTime expires, bool secure);

// ---- picture and document answers ------------------------------------------

class TJpegPicture;

// Answers with the picture as "image/jpeg", fitted (never enlarged) into
// maxWidth × maxHeight (0 or less: no limit on that side). Without a
// picture the answer is still "image/jpeg", with an empty body.
void SendJPEG(TJpegPicture* picture, int maxWidth, int maxHeight, TWebResponse& response);
// Answers with the picture of a BLOB field fitted into maxWidth × maxHeight;
// when the field is missing, null or holds no picture that is decoded, with
// the picture of defaultFile (fitted the same way) when that file exists;
// else with an empty "image/jpeg" answer.
void SendPictureOrFile(const TField* field, int maxWidth, int maxHeight, const std::string& defaultFile,
                       TWebResponse& response);
// Answers with the field's bytes unchanged. The stored document comes from
// users, so the browser must never read it as a page of this server: the
// answer always carries "X-Content-Type-Options: nosniff"; contentType is
// used only when it is a well-formed MIME type (else
// "application/octet-stream"); a markup type a browser would run scripts of
// (HTML, XML, SVG) is sent as an attachment. Without a field the body is
// empty.
void SendBlob(const TField* field, TWebResponse& response, const std::string& contentType);
// "type/subtype" of token characters, optionally followed by one charset
// parameter with a token value; nothing else.
bool IsWellFormedMimeType(std::string_view contentType);

// ---- optional interfaces -----------------------------------------------------

// A record template's data set.
class IRequestDataContext {
 public:
  virtual ~IRequestDataContext() = default;
  // The data set the record-mode producer is bound to; may be none.
  virtual TDataSet* DataSet() = 0;
};

// The list/detail table machinery (the table producer module implements the
// delegates).
class IRequestTableContext {
 public:
  virtual ~IRequestTableContext() = default;
  virtual void SetupColumns(TZMQTableProducer& producer) = 0;
  virtual std::string FilterControl(const TStringList* tagParams) = 0;
  virtual std::string SortControl(const TStringList* tagParams) = 0;
  virtual std::string Navigator(const TStringList* tagParams) = 0;
  virtual TDataSet* SummaryDataSet() = 0;
  virtual TDataSet* DataSet() = 0;
  virtual int PageCount() = 0;
  virtual std::string TableContent(TZMQTableProducer& producer, const TStringList* tagParams) = 0;
  virtual void FormatCell(TTableCellFormatArgs& args) = 0;
  // True when FormatCell always writes the text of data and summary cells
  // itself: the producer then leaves their field text unformatted.
  virtual bool WritesDataCellText() const { return false; }
};

// Runs before a posted form's page is produced.
class IRequestAcceptPost {
 public:
  virtual ~IRequestAcceptPost() = default;
  virtual void AcceptPost() = 0;
};

// Base of the delegates through which a context implements the interfaces.
// The context owns its delegates; a delegate never outlives it.
class TImplementsRequestInterface {
 public:
  explicit TImplementsRequestInterface(tRequestContext& owner) : Owner(owner) {}
  virtual ~TImplementsRequestInterface() = default;
  TImplementsRequestInterface(const TImplementsRequestInterface&) = delete;
  TImplementsRequestInterface& operator=(const TImplementsRequestInterface&) = delete;

  tRequestContext& Owner;
};

// Holds (owns) the data set of a record template; a data set of the access
// layer is open for as long as it exists.
class TBaseImplementsIRequestDataContext : public TImplementsRequestInterface, public IRequestDataContext {
 public:
  TBaseImplementsIRequestDataContext(tRequestContext& owner, std::unique_ptr<TDataSet> dataSet)
      : TImplementsRequestInterface(owner), dataSet_(std::move(dataSet)) {}
  TDataSet* DataSet() override { return dataSet_.get(); }

 private:
  std::unique_ptr<TDataSet> dataSet_;
};

// AcceptPost does nothing; descendants override it.
class TBaseImplementsIRequestAcceptPost : public TImplementsRequestInterface, public IRequestAcceptPost {
 public:
  using TImplementsRequestInterface::TImplementsRequestInterface;
  void AcceptPost() override {}
};

// ---- the context ---------------------------------------------------------------

class tRequestContext : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(tRequestContext)

  // Step one of construction: keeps request, options and response (not
  // owned; they outlive the context) and sets rows from the options. The
  // rest runs in AfterConstruction; use CreateContext.
  tRequestContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response);
  ~tRequestContext() override;
  tRequestContext(const tRequestContext&) = delete;
  tRequestContext& operator=(const tRequestContext&) = delete;

  // The rest of construction, run once by CreateContext: the cookies (a
  // session ID that is not a brace GUID is cleared; the user cookie keeps
  // the identity of a login that TWebAppOptions::OpenUserLogin accepts, and
  // is cleared otherwise), the published properties from RequestFields (rows below 1
  // becomes 25), the banners, the validator, InitContext; then, while still
  // initialised, PrepareContext and one expansion of the banners.
  void AfterConstruction();

  // Published properties, filled from the request fields of the same name.
  std::string item_no;
  std::string lang;  // "eng": English
  std::string logout;
  std::string page_no;
  int rows = 0;

  // ---- virtual operations ----
  virtual std::string GetCGIUserID();
  // The standard tags; descendants call the inherited handler first and look
  // at the tag only when the replacement is still empty and the context is
  // initialised. Request values are HTML-encoded where they land in a page.
  virtual void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                          std::string& replaceText);
  // The last step of AfterConstruction; may clear Initialized.
  virtual void InitContext() {}
  virtual void PrepareContext() {}
  virtual std::unique_ptr<TApplicationCookies> CookiesClass();
  virtual void BindParameters(TADOCommand& command);
  virtual std::string PrepareSQL(const std::string& sql) { return sql; }
  // The request's connection: asked of the options on first use and kept;
  // asking again with the other readOnly flag raises
  // "Connection \"readOnly\" mismatch".
  virtual TADOConnection& ConnectDatabase(bool readOnly);
  virtual std::string RowTemplateFile() { return {}; }
  // The page template's path; empty keeps the producer's own template.
  virtual std::string TemplateFile() { return {}; }

  // The optional interfaces: the delegate, or none when not implemented.
  virtual IRequestDataContext* RequestDataContext() { return nullptr; }
  virtual IRequestTableContext* RequestTableContext() { return nullptr; }
  virtual IRequestAcceptPost* RequestAcceptPost() { return nullptr; }

  // ---- content ----
  // The page text: the producer's template (TemplateFile when set) expanded
  // through this context's tags. Raises "bad context initialization" when the
  // context is not initialised.
  std::string RenderContent(TContentProducer& producer, const TStringList* tagParams = nullptr);
  // HTML of tag_table_content.
  std::string TableContent(const TStringList* tagParams);
  // Expands the lines in place (record mode when dataSet is given), one
  // template level deeper.
  void ExpandTemplate(TStringList& lines, TProducerDataSet* dataSet);
  // The row-template loop over the data set from its current record, at
  // most maxRows rows, each expanded in record mode one level deeper; the
  // template is the text of its lines (each ended by CR LF).
  std::string ExpandRowTemplate(std::string_view rowTemplate, TDataSet& dataSet, int maxRows);
  // The tag event handed to every producer this context uses: ProcessTag
  // while initialised (replacement text is UTF-8 throughout the program, so
  // no code-page step is needed at depth 0).
  THTMLTagEvent TagEvent();

  // ---- request access ----
  // All request fields as name=value lines, built on first use: GET the
  // query; otherwise the content (form or multipart) fields, plus, unless
  // the content is multipart, query fields that the content does not carry.
  const TStringList& RequestFields();
  // Drops every request field of that name (case ignored), so that later
  // readers of RequestFields no longer see it.
  void RemoveRequestField(std::string_view name);
  std::string RequestMethod() { return Request.Method(); }
  std::string RequestPathInfo() { return Request.PathInfo(); }
  std::string RequestRemoteAddr() { return Request.RemoteAddr(); }
  const std::string& SessionID() const { return Cookies->ZMQSESSIONID; }
  std::string ScriptURL(std::string_view protocol, bool omitScriptName);
  std::string CurrentURL();
  // The query without the items named logout, actionresult and
  // locationreferer, and without the form token.
  static std::string StripStateFields(std::string_view query);
  // The form token of the session (empty without one), which forms and
  // action links of the server's pages carry as kFormTokenField.
  std::string FormToken() const { return Options.SessionSeal->FormToken(SessionID()); }
  // "ZMQTOKEN=<token>", for a query.
  std::string FormTokenQueryItem() const;
  // The hidden form field of the token (tag_formtoken).
  std::string FormTokenInput() const;
  // A number of 999 to 9999 derived from the session ID and the seed.
  int SessionIDHash(int32_t seed) const { return SessionIDHashOf(SessionID(), seed); }
  static int SessionIDHashOf(std::string_view sessionID, int32_t seed);
  void SetResponseCookie(const std::string& name, const std::string& value, bool secure,
                         const std::string& domain, const std::string& path, TDateTime expires);

  TWebRequest& Request;
  TWebResponse& Response;
  TWebAppOptions& Options;
  std::unique_ptr<TApplicationCookies> Cookies;
  TStringList Banners;
  int TemplateDepth = 0;
  bool Initialized = true;
  TZMQHTMLFormValidator& Validator() { return *validator_; }
  TStringList& ScriptLines() { return scriptLines_; }
  // The request's connection once ConnectDatabase made it; none before.
  TADOConnection* Connection() const { return connection_.get(); }

 protected:
  // ConnectDatabase with catalog as the default database of a new
  // connection (GetCatalogConnection); an existing one is kept as it is.
  TADOConnection& ConnectCatalog(bool readOnly, const std::string& catalog);

 private:
  bool ProcessStandardTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                          std::string& replaceText);
  std::string IncludeFile(const std::string& name);
  // How nested expansions take their producer's content.
  TProduceContent NestedProduce();
  // The table context's table (empty without one); the producer is cleared
  // afterwards.
  std::string TableProducerContent(TZMQTableProducer& producer, const TStringList* tagParams);

  TPooledConnection connection_;
  bool connectionReadOnly_ = false;
  std::unique_ptr<TStringList> requestFields_;
  std::unique_ptr<TZMQHTMLFormValidator> validator_;
  TStringList scriptLines_;
};

// Removes from a list of name=value lines every line named like a visited
// published property (names compared without regard to case): what is left
// of a context's request fields are the fields the context does not consume
// itself.
class TStripPublishedNamesVisitor : public tPublishedPropertyVisitor {
 public:
  explicit TStripPublishedNamesVisitor(TStringList& lines);
  void VisitProperty(TPersistent& instance, const TPropInfo& prop) override;

 private:
  TStringList& lines_;
};

// Every line of lines named name (case ignored) removed.
void RemoveNamedLines(TStringList& lines, std::string_view name);

// Creates and completes a context; the only way contexts are made.
template <class TContext, class... Args>
std::unique_ptr<TContext> CreateContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response,
                                        Args&&... args) {
  auto context = std::make_unique<TContext>(request, options, response, std::forward<Args>(args)...);
  context->AfterConstruction();
  return context;
}

// The context of the login page and of the login check.
class TLoginContext : public tRequestContext {
 public:
  VORLIN_PUBLISHED_CLASS(TLoginContext)
  // fromLoginForm false: the destination is the requested path and, for a
  // GET, its query; true: the values posted by the login form.
  TLoginContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response, bool fromLoginForm);

  std::string logdest;
  std::string logqry;
  std::string PSWD;
  std::string quiet;
  std::string storecookies;
  std::string USRNAME;
  bool LoginFailed = false;

  // The destination, from the request or the form, must be a path on this
  // server (see IsPathOnThisServer); any other becomes
  // kDefaultLoginDestination without a query.
  void InitContext() override;
  // Starts with one "/", holds no "//", no "\" and no control character, so
  // that no browser reads it as another host or a scheme.
  static bool IsPathOnThisServer(std::string_view path);
  static constexpr char kDefaultLoginDestination[] = "/";
  // LINK, tag_logaction, tag_destination, tag_destquery, tag_badlogin.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

 private:
  bool fromLoginForm_;
};

// A static page of simple_pages_ids, chosen by the request field ID.
class TSimplePageContext : public tRequestContext {
 public:
  VORLIN_PUBLISHED_CLASS(TSimplePageContext)
  using tRequestContext::tRequestContext;

  std::string ID = "DEFAULT";

  std::string TemplateFile() override;
};

}  // namespace vorlin
