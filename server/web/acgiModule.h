// The base web module of the server: every request that reaches it passes
// its before-dispatch step, which keeps the browser session (cookie
// ZMQSESSIONID), carries out a logout and guards the login-protected paths
// with the login page. The module also owns the login check (the login form's
// target), the static pages (/Page), the calendar pop-up (/Cal), the test
// pages (/zmtest, /zmtest2), the answer for unknown paths, the error page and
// the options cache that all requests of one module class share.
//
// The application's main module derives from it. A module instance serves one
// request at a time (the hosting layer pools instances), so its fields need
// no lock; the options cache is shared by all threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/web/PageProducer.h"
#include "platform/web/WebModule.h"
#include "server/pages/ReqCntx.h"

namespace vorlin {

class TZMQIniFile;

// The two cookies of the server.
inline constexpr char kSessionCookie[] = "ZMQSESSIONID";
inline constexpr char kUserCookie[] = "ZMQCGIUSERID";
// The value that replaces every cookie at a logout.
inline constexpr char kLoggedOut[] = "logged_out";

// Cookies beyond this many in one request are not read: a logout answers
// every cookie it read, twice.
inline constexpr int kMaxRequestCookies = 150;

// Login kinds of a protected path.
enum class TLoginKind { lkTest = 0, lkAccount = 1 };

class TWModule : public TWebModule {
 public:
  TWModule();
  ~TWModule() override;

  // ---- virtual operations ----
  // Sets userID for a valid login; leaves it empty otherwise. The base knows
  // only the test login (user and password from the settings).
  virtual void AuthenticateUser(TLoginContext& context, TStringList& scratch, std::string& userID);
  // Whether the user cookie's value is a valid login for the path.
  virtual bool IsUserIdValid(TWebRequest& request, const std::string& clientAddress, const std::string& userID,
                             const std::string& path);
  // Completes the options object of the module's class and returns it. The
  // base sets cookie_expires to 1 and LoginActionPath; given none, it makes a
  // TWebAppOptions and loads the options files into it, so that the base
  // module can be hosted on its own.
  virtual std::shared_ptr<TWebAppOptions> CreateOptions(std::shared_ptr<TWebAppOptions> options);
  virtual std::unique_ptr<TLoginContext> CreateLoginContext(TWebRequest& request, TWebResponse& response,
                                                           bool fromLoginForm, TWebAppOptions& options);
  // The error page as the response content, with status 500 unless one of
  // 400 or more was set for the failure. Its text is ErrorNoticeText: a
  // failure of the database, a file or mail is logged, and the page shows
  // a plain message with the log line's reference.
  virtual void ShowError(bool czech, const std::exception& error, TWebResponse& response);
  // A login that the request carries by other means; the base has none.
  virtual bool ExternalLogin(TWebRequest& request, std::string& userID);

  // ---- options ----
  // The options object of this module's class, built on first use and shared
  // by every instance of the class. A request keeps the object it took first
  // until the request ends, even when the cache is released or rebuilt
  // meanwhile. A build that fails raises its error (the file, and the key of
  // a value that cannot be read), and the next call tries again.
  TWebAppOptions& GetOptions();
  // Builds the options of this module's class anew, beside the ones in use
  // (which requests go on reading meanwhile), and puts them in their place
  // once they are complete. When the build fails, the options in use stay,
  // and the failure is logged (once while it stays the same); when it then
  // succeeds, that is logged too. Returns whether new options are in place.
  // Without waitForOtherBuild, it does nothing and returns false while
  // another thread builds options.
  bool RebuildOptions(bool waitForOtherBuild);
  // When the options of this class were last built or last tried to be
  // rebuilt (by the options clock); 0 when none are cached.
  TDateTime OptionsLastBuild() const;
  // The defaults file ("<name>0.ini" beside the options file, which must
  // exist), then the options file's name=value lines, then the sections
  // BANNERS and SIMPLEPAGES of both files.
  static void LoadOptionsFiles(TWebAppOptions& options, const std::string& optionsFileName);
  // The defaults file of an options file: "<name>0.ini" beside it.
  static std::string DefaultsFileName(const std::string& optionsFileName);
  // The shared options INI on the options file. Only while options are
  // built: CreateOptions runs under the cache's build lock, which guards it.
  static TZMQIniFile& SharedOptionsIni(const std::string& optionsFileName);

  // ---- request helpers ----
  // The field "lang" (query first, then content) is "eng", any letter case.
  static bool IsEnglish(TWebRequest& request);
  tRequestContext* CurrentContext() const { return currentContext_.get(); }
  // Frees the current context (unless it is this one) and keeps the new one.
  void SetCurrentContext(std::unique_ptr<tRequestContext> context);
  void FreeCurrentContext();
  void ShowLoginPage(TWebRequest& request, TWebResponse& response);

  // ---- path lists (exact texts, letters regardless of case) ----
  void AddProtectedPath(const std::string& path, TLoginKind kind);
  void AddSessionRequiredPath(const std::string& path);
  // A path whose requests change something: taken only when they carry the
  // form token of their session and no browser says another site sent them
  // ("Cross link not allowed" otherwise).
  void AddFormGuardedPath(const std::string& path);
  bool IsFormGuardedPath(std::string_view path) const;
  bool IsProtectedPath(std::string_view path) const;
  bool IsAccountLoginPath(std::string_view path) const;
  bool IsSessionRequiredPath(std::string_view path) const;

  // Sets a cookie on the response (see AddResponseCookie).
  static void SetCookie(TWebRequest& request, TWebResponse& response, const std::string& name,
                        const std::string& value, const std::string& domain, const std::string& path,
                        TDateTime expires, bool secure);
  // The request's host without a port: a cookie's domain cannot carry one.
  static std::string CookieDomainOf(TWebRequest& request);
  // The browser reports that another origin started the request:
  // Sec-Fetch-Site other than "same-origin" or "none", or an Origin other
  // than the request's own scheme, host and port (or script_base_url's).
  // A request with neither header is no cross-site request by itself.
  bool IsCrossSiteRequest(TWebRequest& request);

 protected:
  void BeforeDispatch(TWebRequest& request, TWebResponse& response, bool& handled) override;
  void AfterDispatch(TWebRequest& request, TWebResponse& response, bool& handled) override;
  bool HandleException(const std::exception& error, TWebRequest& request, TWebResponse& response) override;

  // ---- actions ----
  void WModulewaDefaultAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void WModulewaTestAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void WModulewaCheckLoginAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void WModulewaPageAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void WModulewaCalendarAction(TWebRequest& request, TWebResponse& response, bool& handled);

  // The plain error page with message (HTML-encoded); status as ShowError.
  void ShowPlainError(bool czech, const std::string& message, TWebResponse& response);
  // The text that the error page shows for error (see ErrorNoticeText),
  // with the details when the options ask for them.
  std::string ErrorText(bool czech, const std::exception& error);

  // Produces one page with a context made current for it, then frees the
  // context; an error shows the error page.
  void RenderWithContext(std::unique_ptr<tRequestContext> context, TContentProducer& producer,
                         TWebResponse& response);
  // The options that the request in work took; none before it took any
  // (looking never builds them).
  const std::shared_ptr<TWebAppOptions>& RequestOptions() const { return requestOptions_; }
  // The options of this class in the cache now (during a rebuild: the ones
  // being replaced); none when there are none.
  std::shared_ptr<TWebAppOptions> OptionsInUse() const;

  TPageProducer ppLogin;
  TPageProducer ppLogOK;
  TDataSetPageProducer MainPageProducer;

  TWebActionItem& waDefault;
  TWebActionItem& waTest;
  TWebActionItem& waTest2;
  TWebActionItem& waCheckLogin;
  TWebActionItem& waPage;
  TWebActionItem& waCalendar;

 private:
  struct TProtectedPath {
    std::string path;
    TLoginKind kind;
  };

  void LogOut(TWebRequest& request, TWebResponse& response);
  void KeepSession(const std::string& path, TWebRequest& request, TWebResponse& response);
  // A new session ID (cookie, request and current context).
  void StartSession(TWebRequest& request, TWebResponse& response);
  void CheckFormToken(TWebRequest& request);
  // The limits of failed logins (per client address, per user name).
  bool LoginRefused(TWebRequest& request, const TLoginContext& context);
  void CountLogin(TWebRequest& request, const TLoginContext& context, bool succeeded);
  // Step 5 of the before-dispatch step; true when the request was answered.
  bool GuardProtectedPath(const std::string& path, const std::string& userID, bool loggingOut, bool isCheckLogin,
                          TWebRequest& request, TWebResponse& response);
  std::string LoginTemplate(const TLoginContext& context);
  // The producers as the module was created: no template, no data, no
  // tag event; the login-success producer with its built-in text.
  void ResetProducers();
  const TProtectedPath* FindProtectedPath(std::string_view path) const;

  std::unique_ptr<tRequestContext> currentContext_;
  std::shared_ptr<TWebAppOptions> requestOptions_;  // held for the request in work
  std::vector<TProtectedPath> protectedPaths_;
  std::vector<std::string> sessionRequiredPaths_;
  std::vector<std::string> formGuardedPaths_;
};

// Creates the user cookie secret that the options files name (by default
// usercookie.key beside them) when it does not exist yet, so that it is
// there from the server's first start on. Errors are left to the first
// request, which builds the options and shows them on the error page.
void PrepareUserCookieSecret(const std::string& optionsFileName);

// Frees the options cache with every options object (requests that still use
// one keep it until they end); the next GetOptions builds them again.
void ReleaseWebAppOptions();

// The clock by which options are stamped when they are built and by which
// the refresh interval is measured (Now unless a test sets another; nullptr
// restores Now). Returns the previous one.
using TOptionsClock = TDateTime (*)();
TOptionsClock SetOptionsClock(TOptionsClock clock);
TDateTime OptionsClockNow();

}  // namespace vorlin
