// A plug-in whose library cannot be loaded: it calls a function that no
// library defines.
#include <string>

#include "plugins/contract/IActionsClass.h"

extern "C" int vorlin_function_nobody_defines();

namespace {

class tUnresolvedVorlinAction final : public vorlin::tVorlinAction {
 public:
  static vorlin::CLSID ActionClassID() {
    return {0x5B0E2A72, 0x0C4D, 0x4F7E, {0x9A, 0x13, 0x6E, 0x21, 0xC4, 0x88, 0x0F, 0x3D}};
  }

 protected:
  vorlin::Variant inner_Execute(const vorlin::Variant&) override {
    return vorlin::Variant(vorlin_function_nobody_defines());
  }
};

}  // namespace

VORLIN_ACTION_SERVER(tUnresolvedVorlinAction)
