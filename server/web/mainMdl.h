// The application's web module: the base module's session and login guard,
// plus the application's pages (main page, lists, details, pictures,
// registration, form mail, reminder, actions), the login of the model's user
// accounts, the login bridge, the error page through the application's
// template, and the application options with the model, built on the first
// request and built again when AccountsRefreshInterval has passed.
//
// A module instance serves one request at a time (see TWModule).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/web/acgiModule.h"

namespace vorlin {

class TVorlinOptions;
class TVorlinRegisteredContext;

// The text of pages whose context is not part of the server yet.
inline constexpr char kPageNotAvailable[] = "Stránka zatím není k dispozici";

// What the do-action page's context offers the module.
class IActionOutcome {
 public:
  virtual ~IActionOutcome() = default;
  // Carries out the action: the page to show, or empty for a redirect.
  virtual std::string CarryOutAction() = 0;
  // Where the redirect after an action without a page leads.
  virtual std::string ResultURL() = 0;
};

class TmainModule : public TWModule {
 public:
  TmainModule();

  // Account login for destinations of the application's pages, else the
  // base's test login.
  void AuthenticateUser(TLoginContext& context, TStringList& scratch, std::string& userID) override;
  // An account of the model on the application's pages, else as the base.
  bool IsUserIdValid(TWebRequest& request, const std::string& clientAddress, const std::string& userID,
                     const std::string& path) override;
  // A TVorlinOptions: the base step, the action paths, the options files,
  // the regional settings (section INTERNAT, applied process-wide) and the
  // model with its connections.
  std::shared_ptr<TWebAppOptions> CreateOptions(std::shared_ptr<TWebAppOptions> options) override;
  std::unique_ptr<TLoginContext> CreateLoginContext(TWebRequest& request, TWebResponse& response,
                                                   bool fromLoginForm, TWebAppOptions& options) override;
  // The application's error template, else the base's plain page, with the
  // status that the page shows: one of 400 or more set for the failure
  // (404 for an unknown path, 413, ...), else 500. Failures of the
  // database, of files and of mail show a plain message and the reference
  // of their log line instead of their own text (see ErrorNotice).
  void ShowError(bool czech, const std::exception& error, TWebResponse& response) override;
  // The login bridge of the options (bridge_url, bridge_in_param,
  // bridge_url_param): the account whose user name the bridge vouches for.
  // Never raises; any failure is no login.
  bool ExternalLogin(TWebRequest& request, std::string& userID) override;

  TVorlinOptions& VorlinOptions();

  // The request works on the database: a page of a list, a detail, a
  // database picture or an action, asked with a login (without one it gets
  // the login page, which needs no database). The web request handler's
  // database test.
  static bool NeedsDatabase(TWebRequest& request);

  // Produces the context's page, or the login page when the context found
  // no account allowed to see it; a data page's history goes into the
  // response cookies. The context is freed at the end.
  void ShowContextPage(std::unique_ptr<tRequestContext> context, TWebRequest& request, TWebResponse& response);
  // The do-action page: the login page without an account; otherwise the
  // action's page, or without one a redirect (302, sent at once) to the
  // outcome's result URL. The context is freed at the end.
  void ShowActionPage(std::unique_ptr<TVorlinRegisteredContext> context, IActionOutcome& outcome,
                      TWebRequest& request, TWebResponse& response);

 protected:
  void BeforeDispatch(TWebRequest& request, TWebResponse& response, bool& handled) override;
  void AfterDispatch(TWebRequest& request, TWebResponse& response, bool& handled) override;

  // ---- actions ----
  void mainModulewaMainAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaShowListAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaShowFaktAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaDBImageAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaImgAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaRegisterAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaDoActionAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaRFormMailAction(TWebRequest& request, TWebResponse& response, bool& handled);
  void mainModulewaRemindAction(TWebRequest& request, TWebResponse& response, bool& handled);

  TWebActionItem& waMain;
  TWebActionItem& waShowList;
  TWebActionItem& waShowDetail;
  TWebActionItem& waShowImg;
  TWebActionItem& waImg;
  TWebActionItem& waRegister;
  TWebActionItem& waDoAction;
  TWebActionItem& waRFormMail;
  TWebActionItem& waRemind;

 private:
  // Marks the request handled and runs the page; an error shows the error
  // page (Czech).
  void RunAction(TWebResponse& response, bool& handled, const std::function<void()>& page);
  // Raises kPageNotAvailable: the answer of pages still to come.
  [[noreturn]] static void PageNotAvailable();
  // Makes the picture page's context current, lets it write its picture
  // into the response (no template) and frees it.
  template <class TPictureContext>
  void WritePicture(std::unique_ptr<TPictureContext> context);
  // The options are due to be built again.
  bool OptionsExpired() const;

  TWebRequest* currentRequest_ = nullptr;  // the request in work, for the error page
};

}  // namespace vorlin
