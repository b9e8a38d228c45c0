// The do-action page: carries out one action of an evidence item for one
// record, either the action's SQL command or the plug-in whose class
// identifier the action's SQL names, and tells where the user goes next.
//
// The main module drives it: NotLoggedIn shows the login page; otherwise
// RunAction, and a non-empty page text is the response, an empty one a
// redirect to ResultURL. The plug-in lives exactly as long as the context.
//
// ResultURL leads only to pages of this server: the referer rule of the
// application contexts drops a foreign locationreferer or Referer header,
// and then the user goes to the item's list instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/Variant.h"
#include "plugins/contract/IActionsBase.h"
#include "server/pages/AppCntx.h"

namespace vorlin {

class TADOCommand;

class TVorlinDoActionContext : public TVorlinEvidenceContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinDoActionContext)
  using TVorlinEvidenceContext::TVorlinEvidenceContext;
  ~TVorlinDoActionContext() override;

  // Published.
  std::string EID;   // the action
  std::string FID;   // carried through; after a plug-in's success its result text
  std::string PID;   // key of the record
  std::string PID2;  // second key

  TEvidenceItemAction* Action = nullptr;
  std::string Message;  // an error text or the action's result text
  bool Succeeded = false;
  Variant ActionValue = Variant::Null();
  std::unique_ptr<TADOCommand> Command;
  ComPtr<IVorlinAction> Plugin;

  std::string GetPID() override { return PID; }
  std::string GetPID2() override { return PID2; }
  bool TracksHistory() override { return false; }

  // After the item: the action of EID, which must belong to the item (else
  // NotLoggedIn); then the plug-in when its SQL is a class identifier in
  // braces (a failure to create it raises), else the command on the
  // read-write connection (a failure here becomes Message).
  void InitContext() override;

  // Carries out the action once; the plug-in's own page, or empty. The
  // statements of an SQL command run in one transaction, which a failure,
  // the refusal of kNotAllowedNow included, rolls back. A connection lost
  // while the work was being committed fails the action with
  // kActionOutcomeUnknown: it may have been done.
  std::string RunAction();
  // Where the user goes when RunAction gave no page.
  std::string ResultURL();

  // The action's SQL without block comments, trimmed.
  static std::string ActionText(const TEvidenceItemAction& action);
  // Base64 of text, then "+", "/" and "=" as %2b, %2f and %3d: the form of
  // the actionresult field.
  static std::string EncodeActionResult(std::string_view text);
  // The failure message of a plug-in that gave none.
  static constexpr const char* kActionFailed = "Akce se nezdařila";
  // The failure of a command whose last statement was to hand back a key
  // or value and found no row: its condition on the record did not hold.
  static constexpr const char* kNotAllowedNow = "Akce nebyla provedena: záznam ji ve svém současném stavu nedovoluje";

 private:
  void PrepareCommand(const std::string& sql);
  void RunCommand();
  std::string RunPlugin();
  // The first parameter with an output direction, only that one.
  void TakeOutputParameter();
  std::string SuccessPageURL(const TEvidenceItemDetailPage& page);
  std::string ReturnURL();
};

}  // namespace vorlin
