#include "server/pages/CntxAction.h"

#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "platform/com/ComActivation.h"
#include "platform/core/Guid.h"
#include "platform/core/ServerLog.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "server/pages/ErrorNotice.h"
#include "server/pages/apputl.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(TVorlinDoActionContext, TVorlinEvidenceContext,
                        Published<&TVorlinDoActionContext::EID>("EID"),
                        Published<&TVorlinDoActionContext::FID>("FID"),
                        Published<&TVorlinDoActionContext::PID>("PID"),
                        Published<&TVorlinDoActionContext::PID2>("PID2"))

namespace {

bool IsOutputDirection(TParameterDirection direction) {
  return direction == TParameterDirection::pdOutput || direction == TParameterDirection::pdInputOutput ||
         direction == TParameterDirection::pdReturnValue;
}

Variant VariantOf(const TDbValue& value) {
  if (value.IsNull()) return Variant::Null();
  if (value.IsInteger()) return Variant(value.AsInteger());
  return Variant(value.AsString());
}

std::string TextOf(const Variant& value) { return value.IsNull() || value.IsEmpty() ? std::string() : value.AsText(); }

// After a failure the transaction is undone; a connection that is gone has
// undone it already, and the failure that is reported is the first one.
void RollBackQuietly(TADOConnection& connection) {
  try {
    if (connection.InTransaction()) connection.RollbackTrans();
  } catch (const std::exception&) {
  }
}

}  // namespace

TVorlinDoActionContext::~TVorlinDoActionContext() = default;

std::string TVorlinDoActionContext::ActionText(const TEvidenceItemAction& action) {
  return Trim(RemoveBlockComments(action.ActionSQL.Text()));
}

std::string TVorlinDoActionContext::EncodeActionResult(std::string_view text) {
  std::string encoded;
  for (char c : Base64Encode(text)) {
    if (c == '+') encoded += "%2b";
    else if (c == '/') encoded += "%2f";
    else if (c == '=') encoded += "%3d";
    else encoded += c;
  }
  return encoded;
}

void TVorlinDoActionContext::InitContext() {
  TVorlinEvidenceContext::InitContext();
  if (!Initialized) return;
  auto* action =
      EID.empty() ? nullptr : static_cast<TEvidenceItemAction*>(Model().EvidenceItemActions().FindByInstanceID(EID));
  // An action of another item would run under this item's rights.
  if (!action || action->EvidenceItem() != EvidenceItem) {
    NotLoggedIn = true;
    Initialized = false;
    return;
  }
  Action = action;
  const std::string text = ActionText(*action);
  if (text.empty()) return;
  if (IsGUIDString(text)) {
    Plugin = CreateComObject<IVorlinAction>(StringToGUID(text));
    return;
  }
  try {
    PrepareCommand(text);
  } catch (const std::exception& error) {
    Command.reset();
    Message = ErrorNoticeText(error, Options.show_error_details, SameText(lang, "eng"));
  }
}

void TVorlinDoActionContext::PrepareCommand(const std::string& sql) {
  // The connection carries the command time-out; the command only runs.
  TADOConnection& connection = ConnectDatabase(false);
  Command = std::make_unique<TADOCommand>(connection);
  Command->SetCommandText(PrepareSQL(sql));
}

std::string TVorlinDoActionContext::RunAction() {
  std::string page;
  if (!Message.empty()) {
    Succeeded = false;
    return page;
  }
  ActionValue = Variant::Null();
  Succeeded = true;
  try {
    if (Command) RunCommand();
    else if (Plugin) page = RunPlugin();
  } catch (const EDatabaseOutcomeUnknown& error) {
    ServerLog(TLogLevel::Error, std::string("Action ") + EID + ": the database connection was lost while "
                                "committing, the outcome is unknown: " + error.what());
    Succeeded = false;
    Message = kActionOutcomeUnknown;
    page.clear();
  } catch (const std::exception& error) {
    Succeeded = false;
    // A database failure's own text (SQL, constraint names) is the
    // operator's: logged, and the visitor reads its reference.
    Message = ErrorNoticeText(error, Options.show_error_details, SameText(lang, "eng"));
    page.clear();
  }
  return page;
}

void TVorlinDoActionContext::RunCommand() {
  BindParameters(*Command);
  // The statements are one unit with the rule on the last one's row: a
  // refusal undoes what the earlier statements did. A text that begins or
  // ends transactions itself keeps its own say.
  TADOConnection& connection = *Connection();
  const bool ownTransaction = !Command->ControlsTransaction() && !connection.InTransaction();
  if (ownTransaction) connection.BeginTrans();
  try {
    if (!Command->ExecuteReturningParameters()) throw std::runtime_error(kNotAllowedNow);
    if (ownTransaction) connection.CommitTrans();
  } catch (...) {
    if (ownTransaction) RollBackQuietly(connection);
    throw;
  }
  TakeOutputParameter();
}

void TVorlinDoActionContext::TakeOutputParameter() {
  for (const TParameter& param : Command->Parameters().Items()) {
    if (!IsOutputDirection(param.Direction)) continue;
    const std::string baseName = param.Name.substr(0, param.Name.find('.'));
    if (SameText(baseName, "PID")) PID = param.Value.AsString();
    else if (SameText(baseName, "PID2")) PID2 = param.Value.AsString();
    else ActionValue = VariantOf(param.Value);
    return;
  }
}

std::string TVorlinDoActionContext::RunPlugin() {
  const Variant params(std::vector<Variant>{Variant(PID), Variant(PID2), Variant(FID)});
  ActionValue.Clear();
  HRESULT outcome = S_OK;
  const HRESULT status =
      Plugin->Execute(static_cast<IVorlinRegisteredRequestContext*>(this), &params, &ActionValue, &outcome);
  if (Failed(status)) throw std::runtime_error("The action's plug-in failed with " + HResultText(status));
  Succeeded = vorlin::Succeeded(outcome);
  const std::string result = TextOf(ActionValue);
  if (!Succeeded) {
    Message = result.empty() ? kActionFailed : result;
    return {};
  }
  FID = result;
  Message = result;
  return TextOf(Plugin->GetResultPage());
}

std::string TVorlinDoActionContext::ResultURL() {
  if (Succeeded && !Action->IDSuccessDetailPage.empty()) {
    auto* page = static_cast<TEvidenceItemDetailPage*>(
        Model().EvidenceItemDetailPages().FindByInstanceID(Action->IDSuccessDetailPage));
    // A page of another item cannot be shown for this one; the user then
    // returns as after an action without success page.
    if (page && page->EvidenceItem() == EvidenceItem) return SuccessPageURL(*page);
  }
  std::string url = ReturnURL();
  if (!Message.empty()) url += std::string(url.find('?') == std::string::npos ? "?" : "&") + "actionresult=" +
                               EncodeActionResult(Message);
  return url;
}

std::string TVorlinDoActionContext::SuccessPageURL(const TEvidenceItemDetailPage& page) {
  std::string url = ScriptURL(page.ProtocolText(), false) + VorlinOptions().ShowDetailPath + "?ID=" + URLEncode(ID) +
                    "&EID=" + URLEncode(page.InstanceID()) + "&PID=" + URLEncode(GetPID()) +
                    "&PID2=" + URLEncode(GetPID2());
  if (Action->ResultURLField == tEvidenceActionResultURLField::eariACTIONRESULT)
    return url + "&actionresult=" + EncodeActionResult(TextOf(ActionValue));
  return url + "&FID=" + URLEncode(ActionValue.IsNull() ? FID : TextOf(ActionValue));
}

std::string TVorlinDoActionContext::ReturnURL() {
  std::string url;
  if (Action->DefaultReturnToFormPage || !Succeeded) {
    url = Referer();
  } else {
    // The page before the one the action was started on; the main page is
    // no place to return to, so the user then stays where he was.
    url = History->URLFromStack(-1);
    if (UpperCase(url).find("/MAIN") != std::string::npos) url = History->URLFromStack(0);
  }
  // Referer() and the history hold only pages of this server; without one
  // the item's list is the safe place to land.
  if (url.empty()) url = ScriptURL({}, false) + VorlinOptions().ShowListPath + "?ID=" + URLEncode(ID);
  return url;
}

}  // namespace vorlin
