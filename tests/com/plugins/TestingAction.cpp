// An action plug-in for the tests. What it does is chosen by its first
// argument (PID):
//   "throw:TEXT"  raises an error with the message TEXT (may be empty);
//   "raise-int"   raises something that is no std::exception;
//   "page:TEXT"   succeeds and offers TEXT as its own result page;
//   anything else succeeds with a result naming what the base class copied.
#include <string>

#include "plugins/contract/IActionsClass.h"

namespace {

class tTestingVorlinAction final : public vorlin::tVorlinAction {
 public:
  static vorlin::CLSID ActionClassID() {
    return {0x5B0E2A71, 0x0C4D, 0x4F7E, {0x9A, 0x13, 0x6E, 0x21, 0xC4, 0x88, 0x0F, 0x3D}};
  }
  static std::string ActionClassDescription() { return "Vorlin testing action"; }

 protected:
  vorlin::Variant inner_Execute(const vorlin::Variant& params) override {
    if (PID.starts_with("throw:")) throw std::runtime_error(PID.substr(6));
    if (PID == "raise-int") throw 42;
    if (PID.starts_with("page:")) page_ = PID.substr(5);
    int32_t timeout = 0;
    ContextValue->ircCommandTimeout(&timeout);
    return vorlin::Variant(PID + "|" + PID2 + "|" + FID + "|" + std::to_string(params.Count()) + "|user=" +
                           _AccountParams.Value("#AccountName") + "|smtp=" + _OptionsFields.Value("SMTPServer") +
                           "|q=" + _RequestFields.Value("q") + "|timeout=" + std::to_string(timeout));
  }
  vorlin::Variant inner_GetResultPage() override {
    return page_.empty() ? vorlin::Variant::Null() : vorlin::Variant(page_);
  }

 private:
  std::string page_;
};

}  // namespace

VORLIN_ACTION_SERVER(tTestingVorlinAction)
