/*
 * Builds the context of one web request: cookies and request fields are read into published
 * properties, the login cookie is opened and checked, a database connection is made on demand, and
 * templates are rendered by answering their tags. Construction is followed by AfterConstruction,
 * which reads cookies, then fields, then banners, makes the form validator, calls InitContext and,
 * only when Initialized is set, PrepareContext and banner expansion. RenderContent picks the path
 * by producer type; every tag goes through TagEvent to ProcessTag, which TLoginContext extends
 * with login tags. TWebAppOptions holds the settings and seals and opens login cookies.
 */
#include "server/pages/ReqCntx.h"

#include <charconv>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

#include <unordered_map>

#include "common/html/CRC32.h"
#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "common/html/tagConsts.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"
#include "server/pages/ReqCntxTable.h"

namespace vorlin {

// Each option field is read under the given name, with the given default; user_cookie_max_age is
// in seconds (12*60*60 is twelve hours) and cookie_expires in days, as OpenUserLogin multiplies
// them.
VORLIN_PUBLISH(TWebAppOptions, tZMQVisited,
               Published<&TWebAppOptions::bad_login>("bad_login"),
               Published<&TWebAppOptions::bad_logineng>("bad_logineng"),
               Published<&TWebAppOptions::cookie_expires>("cookie_expires"),
               Published<&TWebAppOptions::global_banners>("global_banners"),
               Published<&TWebAppOptions::initial_table_rows>("initial_table_rows").Default(option_defaults::kInitialTableRows),
               Published<&TWebAppOptions::path_to_templates>("path_to_templates"),
               Published<&TWebAppOptions::pgLOGIN>("pgLOGIN"),
               Published<&TWebAppOptions::pgLOGINeng>("pgLOGINeng"),
               Published<&TWebAppOptions::pgLOGOK>("pgLOGOK"),
               Published<&TWebAppOptions::pgLOGOKeng>("pgLOGOKeng"),
               Published<&TWebAppOptions::Port>("Port").Default(0),
               Published<&TWebAppOptions::script_base_url>("script_base_url"),
               Published<&TWebAppOptions::simple_pages_ids>("simple_pages_ids"),
               Published<&TWebAppOptions::SSLPort>("SSLPort").Default(0),
               Published<&TWebAppOptions::table_empty>("table_empty"),
               Published<&TWebAppOptions::max_request_fields>("max_request_fields").Default(kDefaultMaxRequestFields),
               Published<&TWebAppOptions::show_error_details>("show_error_details").Default(false),
               Published<&TWebAppOptions::user_cookie_secret_file>("user_cookie_secret_file"),
               Published<&TWebAppOptions::user_cookie_max_age>("user_cookie_max_age").Default(12 * 60 * 60),
               Published<&TWebAppOptions::login_failures_per_address>("login_failures_per_address").Default(30),
               Published<&TWebAppOptions::login_failures_per_account>("login_failures_per_account").Default(5),
               Published<&TWebAppOptions::login_lockout>("login_lockout").Default(300),
               Published<&TWebAppOptions::rate_limit_window>("rate_limit_window").Default(600))

VORLIN_PUBLISH(TApplicationCookies, tZMQVisited,
               Published<&TApplicationCookies::ZMQCGIUSERID>("ZMQCGIUSERID"),
               Published<&TApplicationCookies::ZMQSESSIONID>("ZMQSESSIONID"))

VORLIN_PUBLISH_ABSTRACT(tRequestContext, tZMQVisited,
                        Published<&tRequestContext::item_no>("item_no"),
                        Published<&tRequestContext::lang>("lang"),
                        Published<&tRequestContext::logout>("logout"),
                        Published<&tRequestContext::page_no>("page_no"),
                        Published<&tRequestContext::rows>("rows"))

VORLIN_PUBLISH_ABSTRACT(TLoginContext, tRequestContext,
                        Published<&TLoginContext::logdest>("logdest"),
                        Published<&TLoginContext::logqry>("logqry"),
                        Published<&TLoginContext::PSWD>("PSWD"),
                        Published<&TLoginContext::quiet>("quiet"),
                        Published<&TLoginContext::storecookies>("storecookies"),
                        Published<&TLoginContext::USRNAME>("USRNAME"))

VORLIN_PUBLISH_ABSTRACT(TSimplePageContext, tRequestContext, Published<&TSimplePageContext::ID>("ID"))

namespace {

// Used when the request leaves rows below 1.
constexpr int kDefaultRows = 25;
// The most rows one page shows, whatever the request asks for.
constexpr int kMaxRows = 1000;

// The request fields with "rows" made harmless: a value that is not a whole
// number is dropped (the options' page size stays), a larger one is cut to
// kMaxRows. A typing error in the address then shows a page, and no request
// makes one page render an unbounded number of rows.
TStringList WithPageSizeInRange(const TStringList& fields) {
  TStringList result = fields;
  // The loop body runs at most once: i = -1 ends it, so only the first rows line is checked.
  for (int i = result.IndexOfName("rows"); i >= 0; i = -1) {
    const std::string text = Trim(result.ValueFromIndex(i));
    long long value = 0;
    // Examples: "abc" is invalid and "12x" stops early, both deleted; "5000" becomes 1000; a
    // number too large for long long also becomes 1000. A negative number is kept and later
    // replaced by kDefaultRows.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || error == std::errc::invalid_argument) {
      result.Delete(i);
    } else if (error == std::errc::result_out_of_range || value > kMaxRows) {
      result.SetValue("rows", std::to_string(kMaxRows));
    }
  }
  return result;
}

// "major.minor release , build N" of the compiled-in version.
const std::string& ScriptVersionText() {
  static const std::string text = [] {
    int v[4] = {0, 0, 0, 0};
    std::sscanf(VORLIN_VERSION_TEXT, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d%d , build %d", v[0], v[1], v[2], v[3]);
    return std::string(buf);
  }();
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // Only a regular file counts; a directory reads as missing.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole item when it has no '='.
std::string_view QueryItemName(std::string_view item) { return item.substr(0, item.find('=')); }

// Restores a producer's tag event when the rendering ends, also by an error.
class TTagEventScope {
 public:
  TTagEventScope(TPageProducer& producer, THTMLTagEvent event) : producer_(producer) {
    producer_.SetOnHTMLTag(std::move(event));
  }
  // Runs on normal return and on an exception, so the producer keeps no handler that points at
  // this context.
  ~TTagEventScope() { producer_.SetOnHTMLTag({}); }
  TTagEventScope(const TTagEventScope&) = delete;
  TTagEventScope& operator=(const TTagEventScope&) = delete;

 private:
  TPageProducer& producer_;
};

}  // namespace

// ---- TWebAppOptions ---------------------------------------------------------------

int64_t UnixMilliseconds() {
  // Wall-clock milliseconds since the Unix epoch, the unit the sealed login's issuedAt is compared
  // in.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TWebAppOptions::TWebAppOptions()
    : CreatedAt(Now()),
      UserCookieSeal(std::make_shared<TUserCookieSeal>(TUserCookieSeal::WithRandomSecret())),
      SessionSeal(std::make_shared<TSessionSeal>(TSessionSeal::WithRandomSecret())) {}

std::optional<std::string> TWebAppOptions::LoginPassword(std::string_view identity) const {
  // Only the identity "TEST", with test login enabled, has a password known here; every other
  // identity gets no password stamp.
  if (identity == "TEST" && TestLoginEnabled()) return TestLoginPassword;
  return std::nullopt;
}

std::string TWebAppOptions::LoginAccount(std::string_view identity) {
  // An identity that does not decode is used as the account itself.
  std::string account = DecodeGUIDText(identity);
  return account.empty() ? std::string(identity) : account;
}

std::string TWebAppOptions::SealUserLogin(const std::string& identity, bool persistent, int64_t now) const {
  TSealedLogin login{identity, now, persistent, {}};
  // The stamp ties the cookie to the current password: once it changes, OpenUserLogin's comparison
  // fails.
  if (const std::optional<std::string> password = LoginPassword(identity))
    login.passwordStamp = UserCookieSeal->PasswordStamp(LoginAccount(identity), *password);
  return UserCookieSeal->SealLogin(login);
}

std::string TWebAppOptions::OpenUserLogin(std::string_view value, int64_t now) const {
  const std::optional<TSealedLogin> login = UserCookieSeal->OpenLogin(value);
  // An unreadable cookie or one without identity means nobody is logged in.
  if (!login || login->identity.empty()) return {};
  constexpr int64_t kMsPerSecond = 1000;
  constexpr int64_t kMsPerDay = 24 * 60 * 60 * kMsPerSecond;
  // Example: user_cookie_max_age 43200 gives 43,200,000 ms; a session cookie issued 43,200,001 ms
  // ago is refused.
  const int64_t lifetime = login->persistent ? int64_t{cookie_expires} * kMsPerDay
                                             : int64_t{user_cookie_max_age} * kMsPerSecond;
  const bool unlimited = !login->persistent && user_cookie_max_age <= 0;
  // Also refuses a cookie issued more than a day in the future; only a non-persistent cookie with
  // max age 0 or less skips both checks.
  if (!unlimited && (now - login->issuedAt > lifetime || login->issuedAt > now + kMsPerDay)) return {};
  const std::string account = LoginAccount(login->identity);
  // A logout at or after the issue time voids the cookie, the same millisecond included.
  if (UserLogouts && login->issuedAt <= UserLogouts->LastLogout(account)) return {};
  if (const std::optional<std::string> password = LoginPassword(login->identity)) {
    if (login->passwordStamp != UserCookieSeal->PasswordStamp(account, *password)) return {};
  }
  return login->identity;
}

void TWebAppOptions::EndLogins(std::string_view identity, int64_t now) const {
  // Recorded per account, so every cookie of that account issued up to now fails to open.
  if (UserLogouts && !identity.empty()) UserLogouts->Record(LoginAccount(identity), now);
}

TPooledConnection TWebAppOptions::GetConnection(bool) { throw std::runtime_error("Abstract Error"); }

TPooledConnection TWebAppOptions::GetCatalogConnection(bool readOnly, const std::string& catalog) {
  // With a catalog the base throws; with none it falls back to GetConnection, which throws here
  // too.
  if (!catalog.empty()) throw std::runtime_error("Abstract Error");
  return GetConnection(readOnly);
}

// ---- construction -----------------------------------------------------------------

tRequestContext::tRequestContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response)
    : rows(options.initial_table_rows), Request(request), Response(response), Options(options) {}

tRequestContext::~tRequestContext() = default;

void tRequestContext::AfterConstruction() {
  Cookies = CookiesClass();
  // Cookies are read first, so that the login is known before the fields and InitContext run.
  Visited_ReadFromStrings(*Cookies, Request.CookieFields(), false);
  if (!IsGUIDString(Cookies->ZMQSESSIONID)) Cookies->ZMQSESSIONID.clear();
  // The "logged_out" marker is cleared, then the sealed value is opened; a cookie that fails any
  // check leaves the user ID empty.
  if (Cookies->ZMQCGIUSERID == "logged_out") Cookies->ZMQCGIUSERID.clear();
  Cookies->ZMQCGIUSERID = Options.OpenUserLogin(Cookies->ZMQCGIUSERID, UnixMilliseconds());

  // Fields are read after the constructor set rows from initial_table_rows, so a valid rows field
  // overrides it.
  Visited_ReadFromStrings(*this, WithPageSizeInRange(RequestFields()), false);
  if (rows < 1) rows = kDefaultRows;

  for (const std::string& line : Options.global_banners) {
    if (line.empty()) continue;
    // A banner line starting with ';' after trimming is skipped.
    if (Trim(line).starts_with(';')) continue;
    Banners.Add(line);
  }

  // Made before InitContext, since the script tag calls it.
  validator_ = std::make_unique<TZMQHTMLFormValidator>();
  InitContext();

  // With Initialized false nothing is prepared, and TagEvent answers no tags.
  if (!Initialized) return;
  PrepareContext();
  // Banners are templates themselves, so they may hold tags.
  if (!Banners.Empty()) ExpandTemplate(Banners, nullptr);
}

std::unique_ptr<TApplicationCookies> tRequestContext::CookiesClass() {
  return std::make_unique<TApplicationCookies>();
}

std::string tRequestContext::GetCGIUserID() { return Cookies->ZMQCGIUSERID; }

void tRequestContext::BindParameters(TADOCommand&) {}

TADOConnection& tRequestContext::ConnectDatabase(bool readOnly) { return ConnectCatalog(readOnly, {}); }

TADOConnection& tRequestContext::ConnectCatalog(bool readOnly, const std::string& catalog) {
  // One connection per context, made on first use; its readOnly is fixed by that call. Example:
  // ConnectDatabase(true) and then ConnectCatalog(false, ...) throws.
  if (!connection_) {
    TPooledConnection connection = Options.GetCatalogConnection(readOnly, catalog);
    if (!connection) throw std::runtime_error("No database connection");
    connection_ = std::move(connection);
    connectionReadOnly_ = readOnly;
  } else if (connectionReadOnly_ != readOnly) {
    throw std::runtime_error("Connection \"readOnly\" mismatch");
  }
  return *connection_;
}

// ---- request access -----------------------------------------------------------------

const TStringList& tRequestContext::RequestFields() {
  // Built once; RemoveRequestField edits this cached list.
  if (requestFields_) return *requestFields_;
  auto fields = std::make_unique<TStringList>();
  auto addAll = [&fields](const TStringList& source) {
    for (int i = 0; i < source.Count(); ++i) {
      std::string name = source.Names(i);
      // Lines without a name are dropped.
      if (name.empty()) continue;
      fields->Add(name + "=" + source.ValueFromIndex(i));
    }
  };
  // GET takes the query; POST takes the body first and adds query fields after it.
  if (Request.MethodType() == TMethodType::mtGet) {
    addAll(Request.QueryFields());
  } else {
    const TStringList& content = Request.ContentFields();
    addAll(content);
    // A multipart body takes no query fields.
    if (!Request.ContentType().starts_with("multipart")) {
      try {
        const TStringList& query = Request.QueryFields();
        // Names compare without regard to case; one pass over each list
        // keeps a request of many fields linear.
        // The first line of a name gives its value, as a name lookup would.
        std::unordered_map<std::string, bool> contentFilled;
        for (int i = 0; i < content.Count(); ++i)
          contentFilled.emplace(LowerCase(content.Names(i)), !content.ValueFromIndex(i).empty());
        for (int i = 0; i < query.Count(); ++i) {
          std::string name = query.Names(i);
          if (name.empty()) continue;
          auto found = contentFilled.find(LowerCase(name));
          // Skipped only when the body filled that name; example: body "a=" and query "a=1" keep
          // both lines.
          if (found != contentFilled.end() && found->second) continue;
          fields->Add(name + "=" + query.ValueFromIndex(i));
        }
      } catch (const ERequestTooLarge&) {
        // A request that is too large still fails; other decoding errors only lose the query.
        throw;
      } catch (const std::exception&) {
        // A query that cannot be decoded adds no fields.
      }
    }
  }
  requestFields_ = std::move(fields);
  return *requestFields_;
}

void tRequestContext::RemoveRequestField(std::string_view name) {
  // Builds the cache first, so that the removal is not undone by a later build.
  RequestFields();
  RemoveNamedLines(*requestFields_, name);
}

void RemoveNamedLines(TStringList& lines, std::string_view name) {
  // One pass keeps a request of many fields linear.
  TStringList kept;
  for (int i = 0; i < lines.Count(); ++i)
    if (!SameText(lines.Names(i), name)) kept.Add(lines[i]);
  // The list is replaced only when a line was removed.
  if (kept.Count() != lines.Count()) lines = std::move(kept);
}

TStripPublishedNamesVisitor::TStripPublishedNamesVisitor(TStringList& lines) : lines_(lines) {}

void TStripPublishedNamesVisitor::VisitProperty(TPersistent&, const TPropInfo& prop) {
  // Removes every line named like the visited property, without regard to case.
  RemoveNamedLines(lines_, prop.Name);
}

std::string tRequestContext::ScriptURL(std::string_view protocol, bool omitScriptName) {
  // A configured base URL wins; "none" in any case gives an empty URL.
  if (!Options.script_base_url.empty())
    return SameText(Options.script_base_url, "none") ? std::string() : Options.script_base_url;
  const int requestPort = StrToIntDef(Request.ServerPort(), 0);
  int port = requestPort;
  // The protocol picks the port only when both ports are set and differ; otherwise the request's
  // own port is used.
  if (Options.Port != 0 && Options.SSLPort != 0 && Options.Port != Options.SSLPort && !protocol.empty()) {
    port = SameText(protocol, "https") ? Options.SSLPort : Options.Port;
    if (port == 0) port = requestPort;
  }
  const std::string host = Request.Host();
  // A Host header that already carries a port gets none added.
  const bool hostHasPort = host.find(':') != std::string::npos;
  std::string url;
  if (port == Options.SSLPort) {
    url = "https://" + host;
    if (port != 443 && !hostHasPort) url += ":" + std::to_string(port);
  } else {
    url = "http://" + host;
    if (port != 80 && !hostHasPort) url += ":" + std::to_string(port);
  }
  if (!omitScriptName) url += Request.ScriptName();
  return url;
}

std::string tRequestContext::CurrentURL() {
  std::string url = ScriptURL({}, false) + RequestPathInfo();
  // Logout, action result, referer and form token are dropped, so that reloading the URL does not
  // repeat them.
  std::string query = StripStateFields(Request.Query());
  if (!query.empty()) url.append("?").append(query);
  return url;
}

std::string tRequestContext::StripStateFields(std::string_view query) {
  std::string result;
  if (query.empty()) return result;
  bool first = true;
  size_t pos = 0;
  for (;;) {
    size_t amp = query.find('&', pos);
    // The item runs to the next '&' or to the end of the query.
    std::string_view item = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    std::string_view name = QueryItemName(item);
    if (!SameText(name, "logout") && !SameText(name, "actionresult") && !SameText(name, "locationreferer") &&
        !SameText(name, kFormTokenField)) {
      if (!first) result += '&';
      result.append(item);
      first = false;
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return result;
}

std::string tRequestContext::FormTokenQueryItem() const { return std::string(kFormTokenField) + "=" + FormToken(); }

std::string tRequestContext::FormTokenInput() const {
  return "<input type=\"hidden\" name=\"" + std::string(kFormTokenField) + "\" value=\"" + FormToken() + "\">";
}

int tRequestContext::SessionIDHashOf(std::string_view id, int32_t seed) {
  // At most 128 bytes are used; buffer[128] stays zero.
  unsigned char buffer[129] = {};
  const size_t n = std::min(id.size(), sizeof buffer - 1);
  std::memcpy(buffer, id.data(), n);
  const uint32_t key = static_cast<uint32_t>(seed);
  // Byte i is XORed with byte i % 4 of the seed, lowest first; the loop stops at the first zero
  // byte, at n at the latest.
  for (size_t i = 0; buffer[i] != 0; ++i) buffer[i] ^= static_cast<unsigned char>(key >> (8 * (i % 4)));
  const int32_t c = static_cast<int32_t>(CRC32OfBuffer(buffer, static_cast<std::ptrdiff_t>(n)));
  // Widened before llabs, so that INT32_MIN has a positive value.
  int64_t v = std::llabs(static_cast<int64_t>(c));
  // A checksum of 0 would never reach three digits.
  if (v == 0) return 999;
  while (v < 999) v *= 10;
  while (v >= 10000) v /= 10;
  return static_cast<int>(v);
}

void AddResponseCookie(TWebRequest& request, TWebResponse& response, const std::string& name,
                       const std::string& value, const std::string& domain, const std::string& path,
                       TDateTime expires, bool secure) {
  TCookie& cookie = response.AddCookie();
  cookie.Name = name;
  cookie.Value = value;
  cookie.Domain = domain;
  cookie.Path = path;
  cookie.Expires = expires;
  // Secure when asked or when the request came over TLS; every cookie is HttpOnly and
  // SameSite=Lax.
  cookie.Secure = secure || request.IsSecure();
  cookie.HttpOnly = true;
  cookie.SameSite = "Lax";
}

void tRequestContext::SetResponseCookie(const std::string& name, const std::string& value, bool secure,
                                        const std::string& domain, const std::string& path, TDateTime expires) {
  AddResponseCookie(Request, Response, name, value, domain, path, expires, secure);
}

// ---- tags -------------------------------------------------------------------------------

THTMLTagEvent tRequestContext::TagEvent() {
  // The handler holds this, so it may run only while the context lives; before initialisation it
  // answers nothing.
  return [this](TTag tag, std::string_view tagName, const TStringList& tagParams, std::string& replaceText) {
    if (Initialized) ProcessTag(tag, tagName, tagParams, replaceText);
  };
}

void tRequestContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                 std::string& replaceText) {
  // Checked again because ProcessTag is also called directly.
  if (!Initialized) return;
  ProcessStandardTag(tag, tagName, tagParams, replaceText);
}

std::string tRequestContext::IncludeFile(const std::string& name) {
  const std::string path = ResolveTemplatePath(name, Options.path_to_templates);
  // A missing file, or one that is not a regular file, includes nothing.
  if (!FileExists(path)) return {};
  // Read through the template cache: a page includes the same files on
  // every request.
  return ExpandParsedTemplateLines(LoadTemplateLinesFile(path), nullptr, TemplateDepth, TagEvent(), NestedProduce());
}

bool tRequestContext::ProcessStandardTag(TTag, std::string_view tagName, const TStringList& tagParams,
                                         std::string& replaceText) {
  const std::string format = tagParams.Values("format");
  if (tagName.size() >= kTagParamPrefix.size() && SameText(tagName.substr(0, kTagParamPrefix.size()), kTagParamPrefix)) {
    // The rest of the tag name names the request field, and its value is HTML-encoded before
    // output.
    replaceText = ZMQHTMLEncode(RequestFields().Values(tagName.substr(kTagParamPrefix.size())));
  } else if (SameText(tagName, kTagSessionID)) {
    replaceText = SessionID();
  } else if (SameText(tagName, kTagFormToken)) {
    replaceText = FormTokenInput();
  } else if (SameText(tagName, kTagScriptVersion)) {
    replaceText = ScriptVersionText();
  } else if (SameText(tagName, kTagRequestScript)) {
    // The Host header is the client's text.
    replaceText = ZMQHTMLEncode(ScriptURL(tagParams.Values("protocol"), false));
  } else if (SameText(tagName, kTagCurrentURL)) {
    replaceText = ZMQHTMLEncode(CurrentURL());
  } else if (tagName == kTagReqIP) {
    replaceText = ZMQHTMLEncode(RequestRemoteAddr());
  } else if (SameText(tagName, kTagNavigator)) {
    IRequestTableContext* table = RequestTableContext();
    // The navigator shows only with more than one page.
    replaceText = table && table->PageCount() > 1 ? table->Navigator(&tagParams) : std::string();
  } else if (SameText(tagName, kTagFilterControl)) {
    IRequestTableContext* table = RequestTableContext();
    replaceText = table ? table->FilterControl(&tagParams) : std::string();
  } else if (SameText(tagName, kTagSortControl)) {
    IRequestTableContext* table = RequestTableContext();
    replaceText = table ? table->SortControl(&tagParams) : std::string();
  } else if (SameText(tagName, kTagInclude)) {
    const std::string file = tagParams.Values("file");
    if (!file.empty()) replaceText = IncludeFile(file);
  } else if (SameText(tagName, kTagScript)) {
    replaceText = validator_->ScriptBlock(tagParams, scriptLines_);
  } else if (SameText(tagName, kTagTableContent)) {
    replaceText = TableContent(&tagParams);
  } else if (int banner = Banners.IndexOfName(tagName); banner >= 0) {
    replaceText = Banners.ValueFromIndex(banner);
  } else if (SameText(tagName, kTagCurrentDate)) {
    if (format.empty()) {
      replaceText = DateToStr(Now());
    } else {
      TFormatSettings settings = FormatSettings();
      // The format replaces only ShortDateFormat, for dates and for date-times alike.
      settings.ShortDateFormat = format;
      replaceText = DateToStr(Now(), settings);
    }
  } else if (SameText(tagName, kTagCurrentDateTime)) {
    if (format.empty()) {
      replaceText = DateTimeToStr(Now());
    } else {
      TFormatSettings settings = FormatSettings();
      settings.ShortDateFormat = format;
      replaceText = DateTimeToStr(Now(), settings);
    }
  } else {
    // False lets a caller that extends ProcessTag handle the tag itself.
    return false;
  }
  return true;
}

// ---- content ----------------------------------------------------------------------------

TProduceContent tRequestContext::NestedProduce() {
  // Nested content renders with no tag parameters.
  return [this](TPageProducer& producer) { return RenderContent(producer, nullptr); };
}

void tRequestContext::ExpandTemplate(TStringList& lines, TProducerDataSet* dataSet) {
  ExpandTemplateLines(lines, dataSet, TemplateDepth, TagEvent(), NestedProduce());
}

std::string tRequestContext::ExpandRowTemplate(std::string_view rowTemplate, TDataSet& dataSet, int maxRows) {
  TDataSetTemplateSource source(dataSet);
  return vorlin::ExpandRowTemplateText(rowTemplate, source, maxRows, TemplateDepth, TagEvent(), NestedProduce());
}

std::string tRequestContext::RenderContent(TContentProducer& producer, const TStringList* tagParams) {
  if (!Initialized) throw std::runtime_error("bad context initialization");
  // Nested producers only give their content: no POST handling, handler or template change.
  if (TemplateDepth > 0) return producer.Content();

  // A POST is accepted once, at the top level, before any content is made.
  if (Request.MethodType() == TMethodType::mtPost) {
    if (IRequestAcceptPost* acceptPost = RequestAcceptPost()) acceptPost->AcceptPost();
  }

  if (auto* tableProducer = dynamic_cast<TZMQTableProducer*>(&producer))
    return TableProducerContent(*tableProducer, tagParams);
  auto* pageProducer = dynamic_cast<TPageProducer*>(&producer);
  if (!pageProducer) return producer.Content();
  // The handler is removed when this scope ends, by return or by exception.
  TTagEventScope tagEvent(*pageProducer, TagEvent());
  const std::string templateFile = TemplateFile();
  // The context's template file, when it names one, replaces the producer's own.
  if (!templateFile.empty()) pageProducer->SetHTMLFile(templateFile);
  auto* recordProducer = dynamic_cast<TDataSetPageProducer*>(pageProducer);
  if (!recordProducer) return pageProducer->Content();

  IRequestDataContext* dataContext = RequestDataContext();
  TDataSet* dataSet = dataContext ? dataContext->DataSet() : nullptr;
  std::unique_ptr<TDataSetTemplateSource> source;
  // The source lives in this frame, so the producer's pointer to it is cleared on both exits
  // before it is destroyed.
  if (dataSet) source = std::make_unique<TDataSetTemplateSource>(*dataSet);
  recordProducer->SetDataSet(source.get());
  try {
    std::string result = recordProducer->Content();
    recordProducer->SetDataSet(nullptr);
    return result;
  } catch (...) {
    recordProducer->SetDataSet(nullptr);
    throw;
  }
}

std::string tRequestContext::TableProducerContent(TZMQTableProducer& producer, const TStringList* tagParams) {
  IRequestTableContext* table = RequestTableContext();
  // The producer refers to the context's data sets only while it is filled.
  struct ClearAfterwards {
    TZMQTableProducer& producer;
    ~ClearAfterwards() { producer.Clear(); }
  } clear{producer};
  return table ? table->TableContent(producer, tagParams) : std::string();
}

std::string tRequestContext::TableContent(const TStringList* tagParams) {
  if (!Initialized) throw std::runtime_error("bad context initialization");
  // Each call renders with a fresh producer.
  TZMQTableProducer producer;
  return RenderContent(producer, tagParams);
}

// ---- login and simple pages ---------------------------------------------------------------

TLoginContext::TLoginContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response,
                             bool fromLoginForm)
    : tRequestContext(request, options, response), fromLoginForm_(fromLoginForm) {}

void TLoginContext::InitContext() {
  tRequestContext::InitContext();
  if (!fromLoginForm_) {
    // When not posted from the login form, the destination is the current path and query; from the
    // form, logdest and logqry come from its fields.
    logdest = RequestPathInfo();
    // A posted body (passwords among its fields) must not come back in the
    // link after the login, where it would become a GET query.
    logqry = Request.MethodType() == TMethodType::mtGet ? StripStateFields(Request.Query()) : std::string();
  }
  // A destination that is not a plain path on this server is replaced by the default one, and its
  // query is dropped.
  if (!IsPathOnThisServer(logdest)) {
    logdest = kDefaultLoginDestination;
    logqry.clear();
  }
}

bool TLoginContext::IsPathOnThisServer(std::string_view path) {
  // Examples: "//x/y" and "/a\b" fail, "/list" passes.
  if (path.empty() || path[0] != '/') return false;
  if (path.find("//") != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  // Browsers drop tabs and line breaks from a URL, which could join "/" and
  // "/" into "//".
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

void TLoginContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                               std::string& replaceText) {
  tRequestContext::ProcessTag(tag, tagName, tagParams, replaceText);
  // Only a tag the base left empty is answered here.
  if (!replaceText.empty() || !Initialized) return;
  const std::string protocol = tagParams.Values("protocol");
  if (tag == TTag::tgLink) {
    std::string url = ScriptURL(protocol, false) + logdest;
    if (!logqry.empty()) url.append("?").append(logqry);
    replaceText = ZMQHTMLEncode(url);
  } else if (SameText(tagName, kTagLogAction)) {
    // The login form posts to this address: it carries the form token, so
    // that every login template takes it along.
    replaceText = ZMQHTMLEncode(ScriptURL(protocol, false) + Options.LoginActionPath + "?" + FormTokenQueryItem());
  } else if (SameText(tagName, kTagDestination)) {
    replaceText = ZMQHTMLEncode(logdest);
  } else if (SameText(tagName, kTagDestQuery)) {
    replaceText = ZMQHTMLEncode(logqry);
  } else if (SameText(tagName, kTagBadLogin)) {
    // The message shows only after a failed login without quiet; lang "eng" picks the English
    // text.
    if (LoginFailed && quiet.empty()) replaceText = SameText(lang, "eng") ? Options.bad_logineng : Options.bad_login;
  }
}

std::string TSimplePageContext::TemplateFile() {
  if (ID.empty()) return {};
  // The ID is looked up by name in simple_pages_ids, and the result is resolved against the
  // template folder.
  return ResolveTemplatePath(Options.simple_pages_ids.Values(ID), Options.path_to_templates);
}

}  // namespace vorlin
