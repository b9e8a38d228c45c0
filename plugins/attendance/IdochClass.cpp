#include "plugins/attendance/IdochClass.h"

#include <stdexcept>

#include "common/html/acgiLow.h"
#include "platform/core/Guid.h"
#include "plugins/attendance/AttendancePage.h"
#include "plugins/attendance/AttendanceRecord.h"
#include "plugins/common/ActionMail.h"
#include "plugins/common/ActionSupport.h"

namespace vorlin {

namespace {

// The account's cost centre; an account without one may use neither action.
int AccountCentre(const TActionStrings& accountParams) {
  std::string text = accountParams.Value("Stredisko");
  if (text.empty()) text = accountParams.Value("Stredisko.integer");
  if (!StrIsNumber(text)) throw std::runtime_error("\"" + text + "\" není platné celé číslo");
  return std::stoi(text);
}

}  // namespace

CLSID tIdochVorlinAction::ActionClassID() { return StringToGUID(kIdochClassID); }

Variant tIdochVorlinAction::inner_Execute(const Variant& /*params*/) {
  resultPage_.clear();
  centre_ = AccountCentre(_AccountParams);
  if (!_RequestFields.Value("ActionIndex").empty()) {
    UpdateAttendance();
  } else {
    resultPage_ = ConfirmAttendance();
  }
  return Variant(std::string());
}

void tIdochVorlinAction::UpdateAttendance() {
  TPooledConnection connection = OpenContextConnection(*ContextValue);
  UpdatePayrollRecord(*connection, ReadAttendanceParams(_RequestFields), PID, centre_);
}

std::string tIdochVorlinAction::ConfirmAttendance() {
  TPooledConnection connection = OpenContextConnection(*ContextValue);
  // One transaction: the page's rows stay locked until they are closed,
  // and only they are closed (a row opened meanwhile waits for the next
  // confirmation).
  connection->BeginTrans();
  std::vector<std::string> shown;
  std::string page = BuildAttendancePage(*connection, _AccountParams.Value("#AccountName"),
                                         _AccountParams.Value("#Username"), centre_, shown);
  int64_t closed = CloseAttendanceRecords(*connection, shown);
  connection->CommitTrans();
  if (closed > 0) MailConfirmation(page);
  return page;
}

void tIdochVorlinAction::MailConfirmation(const std::string& page) const {
  TActionMail mail;
  mail.senderName = "Vorlin Dochazka";
  mail.subject = "Potvrzení zadání docházky";
  mail.htmlBody = page;
  std::vector<std::string> targets{_OptionsFields.Value("EMAIL_Registrace_To")};
  std::string account = _AccountParams.Value("#AccountE_mail");
  if (account.find('@', 1) != std::string::npos) targets.push_back(account);
  for (const std::string& to : targets) {
    mail.to = to;
    try {
      SendActionMail(_OptionsFields, mail);
    } catch (const std::exception&) {
      // The rows are confirmed whatever the mail does.
    }
  }
}

}  // namespace vorlin

using vorlin::tIdochVorlinAction;
VORLIN_ACTION_SERVER(tIdochVorlinAction)
