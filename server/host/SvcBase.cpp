#include "server/host/SvcBase.h"

#include "server/host/ZMsvcmgr.h"

namespace vorlin {

namespace {
TServerProcessValues& ProcessValues() {
  static TServerProcessValues values;
  return values;
}

TAppService*& CurrentServiceSlot() {
  static TAppService* current = nullptr;
  return current;
}
}  // namespace

const TServerProcessValues& ServerProcessValues() { return ProcessValues(); }

void SetServerProcessValues(TServerProcessValues values) { ProcessValues() = std::move(values); }

TAppService* CurrentService() { return CurrentServiceSlot(); }

TAppService::~TAppService() {
  adapter_.reset();
  if (CurrentServiceSlot() == this) CurrentServiceSlot() = nullptr;
}

void TAppService::Init(const std::string& serviceName) {
  CurrentServiceSlot() = this;
  if (TServerAdapterClass create = AdapterClass()) adapter_ = create(this);
  DisplayName = serviceName;
  Name = DisplayName;
}

bool TAppService::OnStart() { return adapter_ && adapter_->StartServer(); }

bool TAppService::OnStop() { return adapter_ && adapter_->StopServer(); }

bool TAppService::OnPause() { return adapter_ && adapter_->PauseServer(); }

bool TAppService::OnContinue() { return adapter_ && adapter_->ContinueServer(); }

void TAppService::OnAfterInstall() {
  TZMQServiceManager manager;
  manager.SetServiceName(Name);
  manager.Open();
  manager.SetServicePath(manager.ServicePath() + " -" + "AS_SERVICE");
  manager.Close();
}

}  // namespace vorlin
