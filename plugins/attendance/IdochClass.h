// The attendance action: a cost centre's manager enters the month's
// attendance and pay items of his employees into the payroll rows (update,
// when the request has ActionIndex) and confirms the month (otherwise),
// which closes the open rows for the web, shows them as a page and mails it.
#pragma once

#include <string>

#include "plugins/contract/IActionsClass.h"

namespace vorlin {

inline constexpr const char* kIdochClassID = "{EAB2F6D5-A498-4008-B8AE-B0175314E2D8}";

class tIdochVorlinAction final : public tVorlinAction {
 public:
  static CLSID ActionClassID();
  static std::string ActionClassDescription() { return "RXVT Vorlin Pemrak-Update action"; }

 protected:
  // Always the empty result; failures raise with the user's message.
  Variant inner_Execute(const Variant& params) override;
  // The confirmation page; empty after an update.
  Variant inner_GetResultPage() override { return Variant(resultPage_); }

 private:
  void UpdateAttendance();
  std::string ConfirmAttendance();
  void MailConfirmation(const std::string& page) const;

  int centre_ = 0;
  std::string resultPage_;
};

}  // namespace vorlin
