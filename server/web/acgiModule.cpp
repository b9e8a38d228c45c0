#include "server/web/acgiModule.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <typeindex>
#include <utility>

#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "common/model/ZMQIni.h"
#include "common/model/ZMVisited.h"
#include "platform/core/Guid.h"
#include "platform/core/ServerLog.h"
#include "platform/core/TextUtil.h"
#include "server/host/LX_Common.h"
#include "server/pages/ErrorNotice.h"
#include "server/pages/CntxKalendar.h"
#include "server/pages/RateLimit.h"

namespace vorlin {

namespace {

// ---- the options cache --------------------------------------------------------------

struct TWebAppOptionsContainer {
  std::type_index moduleClass;
  std::shared_ptr<TWebAppOptions> options;
  TDateTime lastBuild = 0;  // when the options were built or last tried to be built anew
};

struct TWebAppOptionsManager {
  std::vector<TWebAppOptionsContainer> items;

  TWebAppOptionsContainer* Find(std::type_index moduleClass) {
    for (TWebAppOptionsContainer& item : items)
      if (item.moduleClass == moduleClass) return &item;
    return nullptr;
  }
  void Store(std::type_index moduleClass, std::shared_ptr<TWebAppOptions> options, TDateTime builtAt) {
    if (TWebAppOptionsContainer* item = Find(moduleClass)) {
      item->options = std::move(options);
      item->lastBuild = builtAt;
      return;
    }
    items.push_back({moduleClass, std::move(options), builtAt});
  }
};

std::shared_mutex& OptionsLock() {
  static std::shared_mutex lock;
  return lock;
}

// One build of options at a time, the first one and every rebuild; requests
// go on reading the cache meanwhile (under OptionsLock, which a build takes
// only to store its result). Taken before OptionsLock, never after it.
std::mutex& BuildLock() {
  static std::mutex lock;
  return lock;
}

// Guarded by OptionsLock. Options objects are shared pointers: a request
// that took one keeps it alive after a release.
std::unique_ptr<TWebAppOptionsManager>& OptionsManager() {
  static std::unique_ptr<TWebAppOptionsManager> manager;
  return manager;
}

// The shared options INI, opened on first use and kept until the options are
// released or built anew: while a handle is open the INI cache keeps the
// file's content as first read, for every reader of the options file.
// Guarded by BuildLock.
std::unique_ptr<TZMQIniFile>& SharedOptionsIniHandle() {
  static std::unique_ptr<TZMQIniFile> ini;
  return ini;
}

TOptionsClock& OptionsClockSlot() {
  static TOptionsClock clock = &Now;
  return clock;
}

std::shared_ptr<TWebAppOptions> CachedOptions(std::type_index moduleClass) {
  std::shared_lock lock(OptionsLock());
  if (!OptionsManager()) return nullptr;
  const TWebAppOptionsContainer* item = OptionsManager()->Find(moduleClass);
  return item ? item->options : nullptr;
}

void StoreOptions(std::type_index moduleClass, std::shared_ptr<TWebAppOptions> options, TDateTime builtAt) {
  std::unique_lock lock(OptionsLock());
  std::unique_ptr<TWebAppOptionsManager>& manager = OptionsManager();
  if (!manager) manager = std::make_unique<TWebAppOptionsManager>();
  manager->Store(moduleClass, std::move(options), builtAt);
}

// The key under which a failed rebuild of a class's options is logged once.
std::string RebuildLogKey(std::type_index moduleClass) { return std::string("options:") + moduleClass.name(); }

// ---- options files ----------------------------------------------------------------

// The secret lies in the application folder unless the options name another
// file (relative names are taken from the application folder).
std::string CookieSecretFileName(const TWebAppOptions& options, const std::string& optionsFileName) {
  const std::filesystem::path folder = std::filesystem::path(optionsFileName).parent_path();
  const std::string name = Trim(options.user_cookie_secret_file);
  if (name.empty()) return (folder / "usercookie.key").string();
  return (folder / name).string();  // an absolute name replaces the folder
}

// The lines of the test login settings override the defaults when present,
// an empty value included (it turns the test login off).
void ApplyTestLoginLines(TWebAppOptions& options, const TStringList& lines) {
  if (lines.IndexOfName("test_login_user") >= 0) options.TestLoginUser = Trim(lines.Values("test_login_user"));
  if (lines.IndexOfName("test_login_password") >= 0)
    options.TestLoginPassword = Trim(lines.Values("test_login_password"));
}

// Keys of a section of the options file override the defaults' list; keys
// that are empty or commented out with ";" are skipped.
void MergeSection(TStringList& target, const TStringList& defaults, TZMQIniFile& optionsIni,
                  std::string_view section) {
  target.Assign(defaults);
  TStringList lines;
  optionsIni.ReadSectionValues(section, lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string key = lines.Names(i);
    if (key.empty() || key[0] == ';') continue;
    target.SetValue(key, lines.ValueFromIndex(i));
  }
}

// "host", "host:port", "[v6]" or "[v6]:port" without the port.
std::string HostWithoutPort(std::string host) {
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  const size_t colon = host.find(':');
  if (colon != std::string::npos) host.resize(colon);
  return host;
}

// "scheme://host[:port]" of a URL or origin, letters in lower case and the
// scheme's default port left out; empty for text that names no origin.
std::string NormalizedOrigin(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return {};
  const std::string scheme = LowerCase(url.substr(0, schemeEnd));
  std::string authority = LowerCase(url.substr(schemeEnd + 3));
  authority.resize(std::min(authority.size(), authority.find_first_of("/?#")));
  if (authority.empty() || authority.find('@') != std::string::npos) return {};
  const std::string_view defaultPort = scheme == "http" ? ":80" : scheme == "https" ? ":443" : "";
  if (!defaultPort.empty() && authority.ends_with(defaultPort)) authority.resize(authority.size() - defaultPort.size());
  return scheme + "://" + authority;
}

// The form token the request carries, taken out of its fields so that no
// page, mail or plug-in sees it.
std::string TakeFormToken(TWebRequest& request) {
  std::string token;
  TStringList* sources[] = {&request.QueryFields(), &request.ContentFields()};
  for (TStringList* fields : sources) {
    const std::string value = fields->Values(kFormTokenField);
    if (!value.empty()) token = value;  // the body's wins over the query's
    RemoveNamedLines(*fields, kFormTokenField);
  }
  return token;
}

bool PathInList(const std::vector<std::string>& list, std::string_view path) {
  return std::any_of(list.begin(), list.end(), [path](const std::string& item) { return SameText(item, path); });
}

TDateTime Today() { return std::floor(Now()); }

// The name=value lines of an options file into options; a value that its
// option cannot take is reported with the file and the key.
void ReadOptionLines(TWebAppOptions& options, const TStringList& lines, const std::string& fileName) {
  try {
    Visited_ReadFromStrings(options, lines, true);
  } catch (const EPropertyValueError& e) {
    throw std::runtime_error(fileName + ": " + e.Key() + ": " + e.what());
  }
}

const char kLoginOKEnglish[] =
    "<HTML><HEAD><TITLE>Login OK</TITLE></HEAD><BODY>Login OK. Please continue by clicking the following "
    "<a href=\"<#LINK>\">link</a></BODY></HTML>";
const char kLoginOKCzech[] =
    "<HTML><HEAD><TITLE>Prihlaseni OK</TITLE></HEAD><BODY>Prihlaseni probehlo OK. Pokracujte kliknutim "
    "<a href=\"<#LINK>\">zde</a></BODY></HTML>";

}  // namespace

TOptionsClock SetOptionsClock(TOptionsClock clock) {
  std::lock_guard build(BuildLock());
  return std::exchange(OptionsClockSlot(), clock ? clock : &Now);
}

TDateTime OptionsClockNow() { return OptionsClockSlot()(); }

void ReleaseWebAppOptions() {
  std::unique_ptr<TWebAppOptionsManager> released;
  std::unique_ptr<TZMQIniFile> releasedIni;
  {
    std::lock_guard build(BuildLock());
    std::unique_lock lock(OptionsLock());
    released.swap(OptionsManager());
    releasedIni.swap(SharedOptionsIniHandle());
  }
  // Freed here, outside the lock; objects still in use by requests live on
  // in those requests' hands.
}

void PrepareUserCookieSecret(const std::string& optionsFileName) {
  try {
    TWebAppOptions options;
    for (const std::string& fileName : {TWModule::DefaultsFileName(optionsFileName), optionsFileName}) {
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(fileName, ignored)) continue;
      TStringList lines;
      lines.LoadFromFile(fileName);
      Visited_ReadFromStrings(options, lines, true);
    }
    LoadOrCreateCookieSecret(CookieSecretFileName(options, optionsFileName));
  } catch (const std::exception&) {
    // Reported by the first request that needs the options.
  }
}

// ---- module ---------------------------------------------------------------------------

TWModule::TWModule()
    : waDefault(AddAction("waDefault", "", TMethodType::mtAny, &TWModule::WModulewaDefaultAction)),
      waTest(AddAction("waTest", "/zmtest", TMethodType::mtAny, &TWModule::WModulewaTestAction)),
      waTest2(AddAction("waTest2", "/zmtest2", TMethodType::mtAny, &TWModule::WModulewaTestAction)),
      waCheckLogin(AddAction("waCheckLogin", "/CheckLogin", TMethodType::mtAny, &TWModule::WModulewaCheckLoginAction)),
      waPage(AddAction("waPage", "/Page", TMethodType::mtGet, &TWModule::WModulewaPageAction)),
      waCalendar(AddAction("waCalendar", "/Cal", TMethodType::mtGet, &TWModule::WModulewaCalendarAction)) {
  waDefault.SetDefault(true);
  waDefault.SetEnabled(false);
  ppLogOK.HTMLDoc().SetText(kLoginOKCzech);
  AddProtectedPath(waTest.PathInfo(), TLoginKind::lkTest);
  AddProtectedPath(waTest2.PathInfo(), TLoginKind::lkTest);
  AddSessionRequiredPath(waCalendar.PathInfo());
  AddFormGuardedPath(waCheckLogin.PathInfo());
}

TWModule::~TWModule() { FreeCurrentContext(); }

// ---- virtual operations ----

void TWModule::AuthenticateUser(TLoginContext& context, TStringList&, std::string& userID) {
  const TWebAppOptions& options = context.Options;
  if (!options.TestLoginEnabled()) return;
  const bool testDestination =
      SameText(context.logdest, waTest.PathInfo()) || SameText(context.logdest, waTest2.PathInfo());
  if (testDestination && context.USRNAME == options.TestLoginUser && context.PSWD == options.TestLoginPassword)
    userID = "TEST";
}

bool TWModule::IsUserIdValid(TWebRequest&, const std::string&, const std::string& userID, const std::string& path) {
  const bool testPath = path == waTest.PathInfo() || path == waTest2.PathInfo();
  // A test login lasts only while the test login is on.
  return testPath && userID == "TEST" && GetOptions().TestLoginEnabled();
}

std::shared_ptr<TWebAppOptions> TWModule::CreateOptions(std::shared_ptr<TWebAppOptions> options) {
  const bool hostedAlone = !options;
  if (hostedAlone) options = std::make_shared<TWebAppOptions>();
  options->cookie_expires = 1;
  options->LoginActionPath = waCheckLogin.PathInfo();
  if (hostedAlone) LoadOptionsFiles(*options, TLX_WebServerOptions::OptionsFileName());
  return options;
}

std::unique_ptr<TLoginContext> TWModule::CreateLoginContext(TWebRequest& request, TWebResponse& response,
                                                           bool fromLoginForm, TWebAppOptions& options) {
  return CreateContext<TLoginContext>(request, options, response, fromLoginForm);
}

void TWModule::ShowError(bool czech, const std::exception& error, TWebResponse& response) {
  ShowPlainError(czech, ErrorText(czech, error), response);
}

void TWModule::ShowPlainError(bool czech, const std::string& message, TWebResponse& response) {
  if (response.StatusCode() < 400) response.SetStatusCode(500);
  // Messages may quote what the request sent.
  response.SetContent(HtmlErrorPage(czech, std::runtime_error(ZMQHTMLEncode(message))));
}

std::string TWModule::ErrorText(bool czech, const std::exception& error) {
  bool details = false;
  try {
    details = GetOptions().show_error_details;
  } catch (const std::exception&) {
    // Options that cannot be read show no details.
  }
  return ErrorNoticeText(error, details, !czech);
}

bool TWModule::ExternalLogin(TWebRequest&, std::string& userID) {
  userID.clear();
  return false;
}

// ---- options ----

TWebAppOptions& TWModule::GetOptions() {
  if (requestOptions_) return *requestOptions_;
  const std::type_index moduleClass(typeid(*this));
  requestOptions_ = CachedOptions(moduleClass);
  if (!requestOptions_) {
    // One build at a time: other requests wait for it rather than building
    // the same options again. A failed build raises, and the next request
    // tries again.
    std::lock_guard build(BuildLock());
    requestOptions_ = CachedOptions(moduleClass);
    if (!requestOptions_) {
      std::shared_ptr<TWebAppOptions> built = CreateOptions(nullptr);
      StoreOptions(moduleClass, built, OptionsClockNow());
      requestOptions_ = std::move(built);
    }
  }
  return *requestOptions_;
}

bool TWModule::RebuildOptions(bool waitForOtherBuild) {
  const std::type_index moduleClass(typeid(*this));
  std::unique_lock build(BuildLock(), std::defer_lock);
  if (waitForOtherBuild)
    build.lock();
  else if (!build.try_lock())
    return false;  // another thread builds them right now
  // The files are read as they are now, not as the shared INI keeps them.
  SharedOptionsIniHandle().reset();
  const std::string logKey = RebuildLogKey(moduleClass);
  try {
    std::shared_ptr<TWebAppOptions> built = CreateOptions(nullptr);
    StoreOptions(moduleClass, std::move(built), OptionsClockNow());
    if (ServerLogClear(logKey))
      ServerLog(TLogLevel::Notice, "The options and the model were read again; the earlier fault is gone");
    return true;
  } catch (const std::exception& e) {
    {
      // The options in use stay; the next attempt waits for the next interval.
      std::unique_lock lock(OptionsLock());
      if (OptionsManager())
        if (TWebAppOptionsContainer* item = OptionsManager()->Find(moduleClass)) item->lastBuild = OptionsClockNow();
    }
    ServerLogOnce(logKey, TLogLevel::Error,
                  std::string("The options and the model were not read again, the server goes on with those read "
                              "before: ") + e.what());
    return false;
  }
}

TDateTime TWModule::OptionsLastBuild() const {
  std::shared_lock lock(OptionsLock());
  if (!OptionsManager()) return 0;
  const TWebAppOptionsContainer* item = OptionsManager()->Find(std::type_index(typeid(*this)));
  return item ? item->lastBuild : 0;
}

std::shared_ptr<TWebAppOptions> TWModule::OptionsInUse() const { return CachedOptions(std::type_index(typeid(*this))); }

void TWModule::LoadOptionsFiles(TWebAppOptions& options, const std::string& optionsFileName) {
  const std::string defaultsFileName = DefaultsFileName(optionsFileName);
  TStringList defaultLines;  // must exist: reading it raises otherwise
  defaultLines.LoadFromFile(defaultsFileName);
  ReadOptionLines(options, defaultLines, defaultsFileName);
  ApplyTestLoginLines(options, defaultLines);

  std::error_code ignored;
  if (std::filesystem::is_regular_file(optionsFileName, ignored)) {
    TStringList optionLines;
    optionLines.LoadFromFile(optionsFileName);
    ReadOptionLines(options, optionLines, optionsFileName);
    ApplyTestLoginLines(options, optionLines);
  }

  const std::string secretFile = CookieSecretFileName(options, optionsFileName);
  const std::string secret = LoadOrCreateCookieSecret(secretFile);
  options.UserCookieSeal = std::make_shared<TUserCookieSeal>(secret);
  options.SessionSeal = std::make_shared<TSessionSeal>(secret);
  options.UserLogouts = TUserLogouts::ForFile(secretFile + ".logouts");

  TZMQIniFile defaultsIni(defaultsFileName);
  TZMQIniFile& optionsIni = SharedOptionsIni(optionsFileName);
  TStringList defaults;
  defaultsIni.ReadSectionValues("BANNERS", defaults);
  MergeSection(options.global_banners, defaults, optionsIni, "BANNERS");
  defaults.Clear();
  defaultsIni.ReadSectionValues("SIMPLEPAGES", defaults);
  MergeSection(options.simple_pages_ids, defaults, optionsIni, "SIMPLEPAGES");
}

std::string TWModule::DefaultsFileName(const std::string& optionsFileName) {
  std::filesystem::path path(optionsFileName);
  path.replace_extension();
  return path.string() + "0.ini";
}

TZMQIniFile& TWModule::SharedOptionsIni(const std::string& optionsFileName) {
  std::unique_ptr<TZMQIniFile>& ini = SharedOptionsIniHandle();
  if (!ini || ini->FileName() != optionsFileName) ini = std::make_unique<TZMQIniFile>(optionsFileName);
  return *ini;
}

// ---- request helpers ----

bool TWModule::IsEnglish(TWebRequest& request) {
  std::string lang = request.QueryFields().Values("lang");
  if (lang.empty()) {
    try {
      lang = request.ContentFields().Values("lang");
    } catch (const std::exception&) {
      // Content that cannot be parsed carries no language; the error itself
      // is reported where the content is used.
    }
  }
  return SameText(lang, "eng");
}

void TWModule::SetCurrentContext(std::unique_ptr<tRequestContext> context) {
  if (context.get() == currentContext_.get()) return;
  FreeCurrentContext();
  currentContext_ = std::move(context);
}

void TWModule::FreeCurrentContext() {
  MainPageProducer.SetDataSet(nullptr);
  MainPageProducer.SetOnHTMLTag(nullptr);
  currentContext_.reset();
}

void TWModule::ResetProducers() {
  // A pooled module serves requests of every kind in turn: a page that names
  // no template of its own must not show the one the last request left.
  for (TPageProducer* producer : {static_cast<TPageProducer*>(&MainPageProducer), &ppLogin, &ppLogOK}) {
    producer->SetHTMLFile({});
    producer->SetParsedDoc(nullptr);
    producer->HTMLDoc().Clear();
    producer->SetOnHTMLTag(nullptr);
  }
  MainPageProducer.SetDataSet(nullptr);
  ppLogOK.HTMLDoc().SetText(kLoginOKCzech);
}

std::string TWModule::LoginTemplate(const TLoginContext& context) {
  const TWebAppOptions& options = context.Options;
  return ResolveTemplatePath(SameText(context.lang, "eng") ? options.pgLOGINeng : options.pgLOGIN,
                             options.path_to_templates);
}

void TWModule::ShowLoginPage(TWebRequest& request, TWebResponse& response) {
  std::unique_ptr<TLoginContext> owned = CreateLoginContext(request, response, false, GetOptions());
  TLoginContext& context = *owned;
  SetCurrentContext(std::move(owned));
  ppLogin.SetHTMLFile(LoginTemplate(context));
  response.SetContent(context.RenderContent(ppLogin));
}

// ---- path lists ----

void TWModule::AddProtectedPath(const std::string& path, TLoginKind kind) { protectedPaths_.push_back({path, kind}); }

void TWModule::AddSessionRequiredPath(const std::string& path) { sessionRequiredPaths_.push_back(path); }

const TWModule::TProtectedPath* TWModule::FindProtectedPath(std::string_view path) const {
  for (const TProtectedPath& item : protectedPaths_)
    if (SameText(item.path, path)) return &item;
  return nullptr;
}

bool TWModule::IsProtectedPath(std::string_view path) const { return FindProtectedPath(path) != nullptr; }

bool TWModule::IsAccountLoginPath(std::string_view path) const {
  const TProtectedPath* item = FindProtectedPath(path);
  return item && item->kind == TLoginKind::lkAccount;
}

bool TWModule::IsSessionRequiredPath(std::string_view path) const { return PathInList(sessionRequiredPaths_, path); }

void TWModule::AddFormGuardedPath(const std::string& path) { formGuardedPaths_.push_back(path); }

bool TWModule::IsFormGuardedPath(std::string_view path) const { return PathInList(formGuardedPaths_, path); }

// ---- cookies ----

void TWModule::SetCookie(TWebRequest& request, TWebResponse& response, const std::string& name,
                         const std::string& value, const std::string& domain, const std::string& path,
                         TDateTime expires, bool secure) {
  AddResponseCookie(request, response, name, value, domain, path, expires, secure);
}

std::string TWModule::CookieDomainOf(TWebRequest& request) { return HostWithoutPort(request.Host()); }

bool TWModule::IsCrossSiteRequest(TWebRequest& request) {
  // Only the page's own origin, or the user himself (an address typed in, a
  // bookmark), may start a request; another host, scheme or port may not,
  // and neither may a sibling of the same site.
  const std::string site = Trim(request.GetFieldByName("Sec-Fetch-Site"));
  if (!site.empty() && !SameText(site, "same-origin") && !SameText(site, "none")) return true;
  const std::string origin = Trim(request.GetFieldByName("Origin"));
  if (origin.empty()) return false;
  // An opaque origin ("null") is nobody's own.
  const std::string claimed = NormalizedOrigin(origin);
  if (claimed.empty()) return true;
  // The Host header as sent: without a port it names the scheme's default one.
  const std::string host = Trim(request.GetFieldByName("Host"));
  if (claimed == NormalizedOrigin((request.IsSecure() ? "https://" : "http://") + host)) return false;
  // Behind a proxy the server's public address is the one its links use.
  const std::string& base = GetOptions().script_base_url;
  return base.empty() || claimed != NormalizedOrigin(base);
}

// ---- dispatch -------------------------------------------------------------------------

void TWModule::LogOut(TWebRequest& request, TWebResponse& response) {
  // The logout ends the login on every browser, not only the cookie here.
  try {
    GetOptions().EndLogins(currentContext_->Cookies->ZMQCGIUSERID, UnixMilliseconds());
  } catch (const std::exception& error) {
    ServerLog(TLogLevel::Error, std::string("A logout could not be written down: ") + error.what());
  }
  const TStringList& cookies = request.CookieFields();
  const std::string domain = CookieDomainOf(request);
  const std::string scriptPath = request.ScriptName() + "/";
  const TDateTime expired = Today() - 300;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < cookies.Count(); ++i) {
      const std::string name = cookies.Names(i);
      if (name.empty()) continue;
      if (round == 0)
        SetCookie(request, response, name, kLoggedOut, {}, "/", kDateNotSet, false);
      else
        SetCookie(request, response, name, kLoggedOut, domain, scriptPath, expired, false);
    }
  }
  currentContext_->Cookies->ZMQCGIUSERID.clear();
  currentContext_->Cookies->ZMQSESSIONID.clear();
}

void TWModule::KeepSession(const std::string& path, TWebRequest& request, TWebResponse& response) {
  const bool sessionRequired = IsSessionRequiredPath(path);
  // A browser sends the session cookie along with another site's request
  // too; what that site cannot forge is where the request says it came from.
  if (sessionRequired && IsCrossSiteRequest(request)) throw std::runtime_error("Cross link not allowed");
  const std::string& session = currentContext_->Cookies->ZMQSESSIONID;
  // Only a session this server issued is one: a visitor cannot pick his own.
  if (!session.empty() && GetOptions().SessionSeal->IsIssued(session)) return;
  if (sessionRequired) throw std::runtime_error("Cross link not allowed");
  StartSession(request, response);
}

void TWModule::StartSession(TWebRequest& request, TWebResponse& response) {
  const std::string session = GetOptions().SessionSeal->NewSessionID();
  SetCookie(request, response, kSessionCookie, session, {}, "/", kDateNotSet, false);
  // The contexts of this request read the cookies of the request: they see
  // the new session (and its form token) at once.
  request.CookieFields().SetValue(kSessionCookie, session);
  if (currentContext_) currentContext_->Cookies->ZMQSESSIONID = session;
}

void TWModule::CheckFormToken(TWebRequest& request) {
  const std::string token = TakeFormToken(request);
  if (IsCrossSiteRequest(request) || !GetOptions().SessionSeal->IsFormToken(token, currentContext_->SessionID()))
    throw std::runtime_error("Cross link not allowed");
}

bool TWModule::GuardProtectedPath(const std::string& path, const std::string& userID, bool loggingOut,
                                  bool isCheckLogin, TWebRequest& request, TWebResponse& response) {
  bool valid = false;
  if (!loggingOut && !userID.empty()) valid = IsUserIdValid(request, request.RemoteAddr(), userID, path);
  if (valid || isCheckLogin) return false;
  if (!loggingOut) {
    std::string uid;
    if (ExternalLogin(request, uid)) {
      const std::string sealed = GetOptions().SealUserLogin(uid, false, UnixMilliseconds());
      request.CookieFields().SetValue(kUserCookie, sealed);
      StartSession(request, response);  // a login never keeps the session from before it
      SetCurrentContext(CreateContext<tRequestContext>(request, GetOptions(), response));
      SetCookie(request, response, kUserCookie, sealed, {}, "/", kDateNotSet, false);
      return false;
    }
  }
  ShowLoginPage(request, response);
  return true;
}

void TWModule::BeforeDispatch(TWebRequest& request, TWebResponse& response, bool& handled) {
  requestOptions_.reset();
  ResetProducers();
  request.LimitCookieFields(kMaxRequestCookies);
  try {
    request.SetMaxFields(GetOptions().max_request_fields);
    const std::string path = request.PathInfo();
    const bool isCheckLogin = SameText(path, waCheckLogin.PathInfo());
    SetCurrentContext(CreateContext<tRequestContext>(request, GetOptions(), response));
    const std::string userID = currentContext_->Cookies->ZMQCGIUSERID;
    const bool loggingOut = !isCheckLogin && !currentContext_->logout.empty();
    if (loggingOut) {
      LogOut(request, response);
    } else {
      KeepSession(path, request, response);
      if (IsFormGuardedPath(path)) CheckFormToken(request);
    }
    if (IsProtectedPath(path) && GuardProtectedPath(path, userID, loggingOut, isCheckLogin, request, response))
      handled = true;
  } catch (const ERequestTooLarge& error) {
    FreeCurrentContext();
    response.SetStatusCode(413);
    ShowError(!IsEnglish(request), error, response);
    handled = true;
  } catch (const std::exception& error) {
    ShowError(!IsEnglish(request), error, response);
    handled = true;
  }
}

void TWModule::AfterDispatch(TWebRequest&, TWebResponse&, bool&) {
  FreeCurrentContext();
  requestOptions_.reset();
}

bool TWModule::HandleException(const std::exception& error, TWebRequest& request, TWebResponse& response) {
  ShowError(!IsEnglish(request), error, response);
  return true;
}

// ---- actions ----

void TWModule::RenderWithContext(std::unique_ptr<tRequestContext> context, TContentProducer& producer,
                                 TWebResponse& response) {
  tRequestContext& current = *context;
  SetCurrentContext(std::move(context));
  response.SetContent(current.RenderContent(producer));
  FreeCurrentContext();
}

// A path that no action knows: the page says so, and so does the status.
void TWModule::WModulewaDefaultAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  response.SetStatusCode(404);
  ShowError(!IsEnglish(request), std::runtime_error("Neplatný vstupní bod"), response);
  handled = true;
}

void TWModule::WModulewaTestAction(TWebRequest&, TWebResponse& response, bool& handled) {
  response.SetContent(HtmlInvalidRequestPage(true));
  handled = true;
}

void TWModule::WModulewaCheckLoginAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  handled = true;
  try {
    std::unique_ptr<TLoginContext> owned = CreateLoginContext(request, response, true, GetOptions());
    TLoginContext& context = *owned;
    SetCurrentContext(std::move(owned));
    const bool persistent = !context.storecookies.empty();
    std::string uid;
    TStringList scratch;
    // Past the limits of failed logins no password is tried: the answer is
    // that of a wrong one.
    const bool refused = LoginRefused(request, context);
    if (!refused) AuthenticateUser(context, scratch, uid);
    if (!refused) CountLogin(request, context, !uid.empty());
    if (!uid.empty()) {
      context.Cookies->ZMQCGIUSERID = uid;
      const std::string sealed = context.Options.SealUserLogin(uid, persistent, UnixMilliseconds());
      StartSession(request, response);  // against a session planted before the login
      if (persistent)
        SetCookie(request, response, kUserCookie, sealed, CookieDomainOf(request), request.ScriptName() + "/",
                  Today() + context.Options.cookie_expires, false);
      else
        SetCookie(request, response, kUserCookie, sealed, {}, "/", kDateNotSet, false);
      const bool english = SameText(context.lang, "eng");
      if (!SameText(context.logdest, waTest2.PathInfo())) {
        const TWebAppOptions& options = context.Options;
        ppLogOK.SetHTMLFile(
            ResolveTemplatePath(english ? options.pgLOGOKeng : options.pgLOGOK, options.path_to_templates));
      } else {
        ppLogOK.HTMLDoc().SetText(english ? kLoginOKEnglish : kLoginOKCzech);
      }
      response.SetContent(context.RenderContent(ppLogOK));
    } else {
      context.Cookies->ZMQCGIUSERID.clear();
      context.LoginFailed = true;
      ppLogin.SetHTMLFile(LoginTemplate(context));
      response.SetContent(context.RenderContent(ppLogin));
    }
  } catch (const std::exception& error) {
    ShowError(!IsEnglish(request), error, response);
  }
  FreeCurrentContext();
}

bool TWModule::LoginRefused(TWebRequest& request, const TLoginContext& context) {
  const TWebAppOptions& options = context.Options;
  TRequestLimits& limits = TRequestLimits::Shared();
  const TRateClock::time_point now = TRateClock::now();
  return limits.loginFailures.Reached(request.RemoteAddr(), options.login_failures_per_address,
                                      std::chrono::seconds(options.rate_limit_window), now) ||
         limits.accounts.Locked(context.USRNAME, now);
}

void TWModule::CountLogin(TWebRequest& request, const TLoginContext& context, bool succeeded) {
  const TWebAppOptions& options = context.Options;
  TRequestLimits& limits = TRequestLimits::Shared();
  if (succeeded) {
    limits.accounts.Succeeded(context.USRNAME);
    return;
  }
  const TRateClock::time_point now = TRateClock::now();
  if (options.login_failures_per_address > 0)
    limits.loginFailures.Count(request.RemoteAddr(), std::chrono::seconds(options.rate_limit_window), now);
  limits.accounts.Failed(context.USRNAME, options.login_failures_per_account,
                         std::chrono::seconds(options.login_lockout), now);
}

void TWModule::WModulewaPageAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  handled = true;
  try {
    RenderWithContext(CreateContext<TSimplePageContext>(request, GetOptions(), response), MainPageProducer, response);
  } catch (const std::exception& error) {
    FreeCurrentContext();
    ShowError(!IsEnglish(request), error, response);
  }
}

void TWModule::WModulewaCalendarAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  handled = true;
  try {
    RenderWithContext(CreateContext<TCalendarContext>(request, GetOptions(), response), MainPageProducer, response);
  } catch (const std::exception& error) {
    FreeCurrentContext();
    ShowError(!IsEnglish(request), error, response);
  }
}

}  // namespace vorlin
