/*
 * Registers the application's routes and serves each one by building a request context, making it
 * the module's current context, rendering it through MainPageProducer or letting it write a
 * picture, and freeing it. RunAction wraps every handler so that any exception ends on the error
 * page. BeforeDispatch records the request for ShowError; AfterDispatch clears it and rebuilds the
 * options once AccountsRefreshInterval has passed since the last build. Login and user checks go
 * to the model's accounts on account-login paths and to the base module elsewhere. CreateOptions
 * assembles TVorlinOptions from the action paths, the options file, the regional settings and the
 * application model.
 */
#include "server/web/mainMdl.h"

#include <stdexcept>

#include "common/model/IP_Usr.h"
#include "platform/core/AppPaths.h"
#include "platform/core/TextUtil.h"
#include "server/host/LX_Common.h"
#include "server/pages/AppCntx.h"
#include "server/pages/CntxAction.h"
#include "server/pages/CntxFDetail.h"
#include "server/pages/CntxFlist.h"
#include "server/pages/CntxMainPage.h"
#include "server/pages/CntxRegister.h"
#include "server/web/AccountLogin.h"
#include "server/web/LoginBridge.h"

namespace vorlin {

namespace {

// Section of the options file that TInternatSettings reads in CreateOptions.
constexpr char kInternatSection[] = "INTERNAT";

// The do-action page as the outcome of the /Action route.
class TDoActionOutcome final : public IActionOutcome {
 public:
  // Keeps only a reference, so the context must outlive the outcome; in the do-action handler the
  // context is owned as the current context until ShowActionPage frees it, after its last use of
  // the outcome.
  explicit TDoActionOutcome(TVorlinDoActionContext& context) : context_(context) {}
  std::string CarryOutAction() override { return context_.RunAction(); }
  std::string ResultURL() override { return context_.ResultURL(); }

 private:
  TVorlinDoActionContext& context_;
};

}  // namespace

// Each AddAction binds a name, a path, an HTTP method and a member handler, and returns the item
// that the reference member keeps; the members are initialised in their declaration order, which
// this list follows.
TmainModule::TmainModule()
    : waMain(AddAction("waMain", "/main", TMethodType::mtGet, &TmainModule::mainModulewaMainAction)),
      waShowList(AddAction("waShowList", "/ShowList", TMethodType::mtGet, &TmainModule::mainModulewaShowListAction)),
      waShowDetail(
          AddAction("waShowDetail", "/ShowDetail", TMethodType::mtGet, &TmainModule::mainModulewaShowFaktAction)),
      waShowImg(AddAction("waShowImg", "/ShowImg", TMethodType::mtGet, &TmainModule::mainModulewaDBImageAction)),
      waImg(AddAction("waImg", "/Img", TMethodType::mtGet, &TmainModule::mainModulewaImgAction)),
      waRegister(
          AddAction("waRegister", "/Register", TMethodType::mtPost, &TmainModule::mainModulewaRegisterAction)),
      waDoAction(AddAction("waDoAction", "/Action", TMethodType::mtAny, &TmainModule::mainModulewaDoActionAction)),
      waRFormMail(AddAction("waRFormMail", "/f2m", TMethodType::mtPost, &TmainModule::mainModulewaRFormMailAction)),
      waRemind(AddAction("waRemind", "/Rem", TMethodType::mtAny, &TmainModule::mainModulewaRemindAction)) {
  // Account login guards these six routes; /Img, /Register and /Rem are not in this list.
  for (const TWebActionItem* action : {&waMain, &waShowList, &waShowDetail, &waShowImg, &waDoAction, &waRFormMail})
    AddProtectedPath(action->PathInfo(), TLoginKind::lkAccount);
  // Only the plain image, the action and the form-mail routes require a session.
  for (const TWebActionItem* action : {&waImg, &waDoAction, &waRFormMail}) AddSessionRequiredPath(action->PathInfo());
  // The three routes that take posted forms get the form guard: /Action (any method), /f2m and
  // /Register.
  for (const TWebActionItem* action : {&waDoAction, &waRFormMail, &waRegister}) AddFormGuardedPath(action->PathInfo());
}

// ---- virtual operations ----

void TmainModule::AuthenticateUser(TLoginContext& context, TStringList& scratch, std::string& userID) {
  // The login form's destination decides the scheme: only destinations that IsAccountLoginPath
  // accepts are checked against the model's accounts.
  if (!IsAccountLoginPath(context.logdest)) {
    TWModule::AuthenticateUser(context, scratch, userID);
    return;
  }
  // The user ID comes from the model's accounts by user name and password; what an unmatched pair
  // yields is up to AccountLoginUserID.
  userID = AccountLoginUserID(VorlinOptions().Model(), context.USRNAME, context.PSWD);
}

bool TmainModule::IsUserIdValid(TWebRequest& request, const std::string& clientAddress, const std::string& userID,
                                const std::string& path) {
  // The same split by path as in AuthenticateUser, so a user logged in by one scheme is validated
  // by that scheme.
  if (!IsAccountLoginPath(path)) return TWModule::IsUserIdValid(request, clientAddress, userID, path);
  return IsAccountUserID(VorlinOptions().Model(), userID);
}

// The incoming options argument is not used; a new TVorlinOptions is built on every call.
std::shared_ptr<TWebAppOptions> TmainModule::CreateOptions(std::shared_ptr<TWebAppOptions>) {
  auto options = std::make_shared<TVorlinOptions>();
  // The base step fills the common part first; the registered paths are then copied so that pages
  // link to the routes exactly as the constructor registered them.
  TWModule::CreateOptions(options);
  options->ShowImgPath = waShowImg.PathInfo();
  options->ImgPath = waImg.PathInfo();
  options->ShowListPath = waShowList.PathInfo();
  options->ShowDetailPath = waShowDetail.PathInfo();
  options->DoActionPath = waDoAction.PathInfo();
  const std::string optionsFileName = TLX_WebServerOptions::OptionsFileName();
  LoadOptionsFiles(*options, optionsFileName);
  // The regional settings are the process's: they change only once the
  // whole build has succeeded.
  TFormatSettings formats = FormatSettings();
  // Apply writes into the local copy, so a failure leaves the process settings untouched; the
  // rethrow prefixes the file name so that the error names the failing file.
  try {
    TInternatSettings().Apply(SharedOptionsIni(optionsFileName), kInternatSection, formats);
  } catch (const std::exception& e) {
    throw std::runtime_error(optionsFileName + ": " + e.what());
  }
  // The options in use are handed to the model load; dynamic_cast yields null when there are none
  // or they are not TVorlinOptions.
  const std::shared_ptr<TWebAppOptions> previous = OptionsInUse();
  options->LoadApplicationModel(ProgramFolder(), dynamic_cast<const TVorlinOptions*>(previous.get()));
  // The copy is written back only after the model has loaded, so a failed build changes no process
  // setting.
  FormatSettings() = formats;
  return options;
}

std::unique_ptr<TLoginContext> TmainModule::CreateLoginContext(TWebRequest& request, TWebResponse& response,
                                                              bool fromLoginForm, TWebAppOptions& options) {
  return CreateContext<TVorlinLoginContext>(request, options, response, fromLoginForm);
}

// For example, a 404 set for an unknown path stays 404, while a failure raised under status 200 is
// reported as 500.
void TmainModule::ShowError(bool czech, const std::exception& error, TWebResponse& response) {
  // A status of 400 or more was chosen for this failure (an unknown path,
  // a request too large) and stays; any other failure is the server's: 500.
  if (response.StatusCode() < 400) response.SetStatusCode(500);
  // The text is made once, so the template page and the plain fallback show the same message.
  const std::string message = ErrorText(czech, error);
  try {
    // currentRequest_ is set only between BeforeDispatch and AfterDispatch; outside that window
    // the throw sends the call to the plain page.
    if (!currentRequest_) throw std::logic_error("no request in work");
    // The context receives the already prepared text wrapped as an exception, not the original
    // error.
    const std::runtime_error shown(message);
    std::unique_ptr<TVorlinErrorContext> owned =
        CreateContext<TVorlinErrorContext>(*currentRequest_, GetOptions(), response, &shown);
    TVorlinErrorContext& context = *owned;
    // The reference is taken before the move; it stays valid because the current context now owns
    // the object.
    SetCurrentContext(std::move(owned));
    // Without a template the producer would give an empty page.
    if (context.TemplateFile().empty()) throw std::runtime_error("no error template");
    response.SetContent(context.RenderContent(MainPageProducer));
    // The context is freed on success here and in the catch as well, since the failure can happen
    // after SetCurrentContext.
    FreeCurrentContext();
  } catch (const std::exception&) {
    // The application's error page cannot be made (its template, the
    // options): the plain page still tells what went wrong.
    FreeCurrentContext();
    ShowPlainError(czech, message, response);
  }
}

bool TmainModule::ExternalLogin(TWebRequest& request, std::string& userID) {
  // Cleared first, so every path that fails or finds no name returns false.
  userID.clear();
  try {
    const TVorlinOptions& options = VorlinOptions();
    const TLoginBridge bridge(options.bridge_url, options.bridge_in_param, options.bridge_url_param);
    // Only a name the bridge returns is looked up; an unknown name gives whatever
    // AccountUserIDByName returns, and the result is decided by emptiness alone.
    if (const std::optional<std::string> userName = bridge.UserName(request.QueryFields()))
      userID = AccountUserIDByName(options.Model(), *userName);
  } catch (const std::exception&) {
    // The bridge fails silently: the login page follows as without it.
    userID.clear();
  }
  return !userID.empty();
}

// A reference dynamic_cast throws std::bad_cast when the options in use are not TVorlinOptions.
TVorlinOptions& TmainModule::VorlinOptions() { return dynamic_cast<TVorlinOptions&>(GetOptions()); }

bool TmainModule::NeedsDatabase(TWebRequest& request) {
  const std::string path = request.PathInfo();
  // SameText compares without regard to case; the literals repeat the paths registered in the
  // constructor and must follow any change to them.
  const bool databasePage = SameText(path, "/ShowList") || SameText(path, "/ShowDetail") ||
                            SameText(path, "/ShowImg") || SameText(path, "/Action");
  if (!databasePage) return false;
  const std::string user = request.CookieFields().Values(kUserCookie);
  // An empty user cookie or the logged-out marker means the request will get the login page, which
  // needs no database.
  return !user.empty() && user != kLoggedOut;
}

// ---- pages ----

void TmainModule::ShowContextPage(std::unique_ptr<tRequestContext> owned, TWebRequest& request,
                                  TWebResponse& response) {
  tRequestContext& context = *owned;
  // The context becomes current before rendering so that code reached from the producer can find
  // it; the reference was taken before the move.
  SetCurrentContext(std::move(owned));
  // Only registered contexts carry NotLoggedIn; every other context is always rendered.
  const auto* registered = dynamic_cast<TVorlinRegisteredContext*>(&context);
  if (registered && registered->NotLoggedIn) {
    ShowLoginPage(request, response);
  } else {
    response.SetContent(context.RenderContent(MainPageProducer));
    // History is saved only for evidence contexts and only after their content has been rendered.
    if (auto* evidence = dynamic_cast<TVorlinEvidenceContext*>(&context)) evidence->SaveHistory();
  }
  // Reached only when no exception occurs; otherwise RunAction's catch frees the context.
  FreeCurrentContext();
}

void TmainModule::ShowActionPage(std::unique_ptr<TVorlinRegisteredContext> owned, IActionOutcome& outcome,
                                 TWebRequest& request, TWebResponse& response) {
  TVorlinRegisteredContext& context = *owned;
  SetCurrentContext(std::move(owned));
  if (context.NotLoggedIn) {
    ShowLoginPage(request, response);
  } else {
    // An empty page means the action has nothing to show, so the client is redirected to the
    // outcome's result URL instead.
    const std::string page = outcome.CarryOutAction();
    if (!page.empty())
      response.SetContent(page);
    else
      response.SendRedirect(outcome.ResultURL());
  }
  FreeCurrentContext();
}

// ---- dispatch ----

void TmainModule::BeforeDispatch(TWebRequest& request, TWebResponse& response, bool& handled) {
  // Set before the base step so that ShowError has the request for the whole dispatch.
  currentRequest_ = &request;
  TWModule::BeforeDispatch(request, response, handled);
}

bool TmainModule::OptionsExpired() const {
  const auto* options = dynamic_cast<const TVorlinOptions*>(RequestOptions().get());
  if (!options || options->AccountsRefreshInterval <= 0) return false;
  constexpr double kSecondsPerDay = 24 * 60 * 60;
  // The interval is in seconds and the clock in days; for example, 3600 gives 3600 / 86400 ≈
  // 0.0417 days, so a rebuild falls due one hour after the last build.
  return OptionsClockNow() > OptionsLastBuild() + options->AccountsRefreshInterval / kSecondsPerDay;
}

void TmainModule::AfterDispatch(TWebRequest& request, TWebResponse& response, bool& handled) {
  const bool expired = OptionsExpired();  // asked before the base step lets the request's options go
  TWModule::AfterDispatch(request, response, handled);
  // Cleared so that an error page shown after dispatch falls back to the plain page instead of
  // using a finished request.
  currentRequest_ = nullptr;
  // Requests in work keep the options they took; a failed build keeps the
  // ones in use until the next interval.
  if (expired) RebuildOptions(false);
}

// ---- actions ----

void TmainModule::RunAction(TWebResponse& response, bool& handled, const std::function<void()>& page) {
  // Set before the page runs, so a failing page still counts as handled and the error page is the
  // answer.
  handled = true;
  try {
    page();
  } catch (const std::exception& error) {
    // Frees whatever context the failed page left current before ShowError makes its own.
    FreeCurrentContext();
    ShowError(true, error, response);
  }
}

void TmainModule::PageNotAvailable() { throw std::runtime_error(kPageNotAvailable); }

void TmainModule::mainModulewaMainAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  // Every page handler has this shape: create the route's context from the request and the current
  // options, then show it.
  RunAction(response, handled, [&] {
    ShowContextPage(CreateContext<TVorlinMainPageContext>(request, GetOptions(), response), request, response);
  });
}

void TmainModule::mainModulewaShowListAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled, [&] {
    ShowContextPage(CreateContext<TVorlinShowListContext>(request, GetOptions(), response), request, response);
  });
}

void TmainModule::mainModulewaShowFaktAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled, [&] {
    ShowContextPage(CreateContext<TVorlinShowDetailContext>(request, GetOptions(), response), request, response);
  });
}

template <class TPictureContext>
void TmainModule::WritePicture(std::unique_ptr<TPictureContext> owned) {
  TPictureContext& context = *owned;
  SetCurrentContext(std::move(owned));
  // A picture context writes straight into the response; no template and no MainPageProducer are
  // used.
  context.WriteImage();
  FreeCurrentContext();
}

void TmainModule::mainModulewaDBImageAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled,
            [&] { WritePicture(CreateContext<TVorlinDBImageContext>(request, GetOptions(), response)); });
}

void TmainModule::mainModulewaImgAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled,
            [&] { WritePicture(CreateContext<TVorlinImageContext>(request, GetOptions(), response)); });
}

void TmainModule::mainModulewaRegisterAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled, [&] {
    ShowContextPage(CreateContext<TVorlinRegistrationContext>(request, GetOptions(), response), request, response);
  });
}

void TmainModule::mainModulewaDoActionAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled, [&] {
    std::unique_ptr<TVorlinDoActionContext> context =
        CreateContext<TVorlinDoActionContext>(request, GetOptions(), response);
    // The outcome is built before the move, while the unique pointer still owns the context it
    // refers to.
    TDoActionOutcome outcome(*context);
    ShowActionPage(std::move(context), outcome, request, response);
  });
}

void TmainModule::mainModulewaRFormMailAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled, [&] {
    ShowContextPage(CreateContext<TVorlinFormToMailContext>(request, GetOptions(), response), request, response);
  });
}

void TmainModule::mainModulewaRemindAction(TWebRequest& request, TWebResponse& response, bool& handled) {
  RunAction(response, handled, [&] {
    ShowContextPage(CreateContext<TVorlinRemindContext>(request, GetOptions(), response), request, response);
  });
}

}  // namespace vorlin
