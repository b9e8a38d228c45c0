/*
 * Holds the process-wide values and the current service pointer in function-local statics, so each
 * is created on first use. TAppService passes its service events to an optional adapter. Its
 * control codes build binary replies that tPipesThread writes on the service's control pipe.
 * PipeCount encodes the 4-byte counts, and BuildStateReply adds the client list. tPipesThread lets
 * only one reply wait at a time, using a single atomic flag.
 */
#include "server/host/SvcBase.h"

#include <cstdint>
#include <thread>

#include "platform/core/ServerLog.h"
#include "platform/service/ControlPipe.h"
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
  // The slot is cleared only when it points to this service, so destroying some other service
  // leaves it in place.
  if (CurrentServiceSlot() == this) CurrentServiceSlot() = nullptr;
}

void TAppService::Init(const std::string& serviceName) {
  CurrentServiceSlot() = this;
  // A virtual call made after construction, so the derived override is used; when it returns null,
  // no adapter is made.
  if (TServerAdapterClass create = AdapterClass()) adapter_ = create(this);
  DisplayName = serviceName;
  Name = DisplayName;
}

// With no adapter, these events return false.
bool TAppService::OnStart() { return adapter_ && adapter_->StartServer(); }

bool TAppService::OnStop() { return adapter_ && adapter_->StopServer(); }

bool TAppService::OnPause() { return adapter_ && adapter_->PauseServer(); }

bool TAppService::OnContinue() { return adapter_ && adapter_->ContinueServer(); }

void TAppService::OnControl(int code) {
  if (code == kControlDisconnectAll && adapter_) adapter_->DisconnectAll();
  // When an earlier reply is still pending, Start returns false and this reply is dropped.
  if (code == kControlReportState) tPipesThread::Start(ControlPipePath(Name), BuildStateReply(adapter_.get()));
  if (code == kControlDisconnectAndReport) {
    // Without an adapter, closed is -1. Only a positive count is logged, but the reply is sent in
    // every case.
    const int closed = adapter_ ? adapter_->DisconnectAllCounted() : -1;
    if (closed > 0) ServerLog(TLogLevel::Notice, std::to_string(closed) + " client connections closed on request");
    tPipesThread::Start(ControlPipePath(Name), PipeCount(closed));
  }
}

void TAppService::OnReload() {
  if (adapter_) adapter_->ReloadServer();
}

std::string PipeCount(int32_t count) {
  // The unsigned cast keeps the shifts well defined for negative counts: -1 gives FF FF FF FF and
  // 5 gives 05 00 00 00.
  auto bits = static_cast<uint32_t>(count);
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
  return bytes;
}

std::string BuildStateReply(tServerAdapterObject* adapter) {
  // With an adapter, an inactive server reports 0. A ClientCount of 0 or -1 sends no list.
  int32_t count = adapter ? 0 : -1;
  TStringList clients;
  if (adapter && adapter->IsActive()) {
    count = adapter->ClientCount();
    if (count > 0) adapter->GetClientList(clients);
  }
  std::string reply = PipeCount(count);
  if (count > 0)
    for (int i = 0; i < clients.Count(); ++i) reply += clients[i] + "\r\n";
  return reply;
}

std::atomic<bool> tPipesThread::pending_{false};

bool tPipesThread::Start(const std::string& pipePath, std::string data, std::chrono::milliseconds readerWait) {
  bool idle = false;
  // Claims the flag only if it was false; a concurrent caller sees true and returns false.
  if (!pending_.compare_exchange_strong(idle, true)) return false;
  try {
    std::thread([pipePath, data = std::move(data), readerWait] {
      ServeReplyOnFifo(pipePath, data, readerWait);
      pending_ = false;
    }).detach();
  } catch (...) {
    pending_ = false;
    throw;
  }
  return true;
}

bool tPipesThread::ReplyPending() { return pending_; }

void TAppService::OnAfterInstall() {
  TZMQServiceManager manager;
  manager.SetServiceName(Name);
  manager.Open();
  manager.SetServicePath(manager.ServicePath() + " -" + "AS_SERVICE");
  manager.Close();
}

}  // namespace vorlin
