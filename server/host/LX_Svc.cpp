#include "server/host/LX_Svc.h"

#include "common/model/ObjModelConnection.h"
#include "platform/web/PageProducer.h"

#include "server/host/LX_Common.h"
#include "server/host/LX_HttpBrkr.h"

namespace vorlin {

namespace {

std::unique_ptr<tServerAdapterObject> CreateSoapAdapter(TAppService* service) {
  return std::make_unique<tLXRSoapServerAdapterObject>(service);
}

std::string DisplayWord() {
  const std::string& word = ServerProcessValues().DisplayWord;
  return word.empty() ? "LXR Soap" : word;
}

// "N server běží na portu P" / "... na portech P".
std::string RunningText(const std::string& kind, const std::string& ports) {
  bool several = ports.find(',') != std::string::npos;
  return DisplayWord() + kind + " server běží na " + (several ? "portech " : "portu ") + ports;
}

// The work of the procedure that AddReleaseCachesOnServerStop adds. It is the
// one place where every cache built from the model and the options files is
// dropped after a stop: the global model settings with their cached
// connection managers, and the cached web options of every web module class
// (those two come with the model and the base web module), and the parsed
// templates, so that templates changed while the server stood are read anew.
void ReleaseCachesAfterServerStop() {
  ClearTemplateCache();
  T_GlobalSettings::AccessInstance(T_GlobalSettings::arForget);
}

}  // namespace

tLXRSoapServerAdapterObject::tLXRSoapServerAdapterObject(TAppService* service) : tServerAdapterObject(service) {}

tLXRSoapServerAdapterObject::~tLXRSoapServerAdapterObject() {
  if (!holder_) return;
  try {
    holder_->StopServer();
  } catch (...) {
    // Destruction must go on; the holder's own destructor closes what is left.
  }
  holder_.reset();
}

void tLXRSoapServerAdapterObject::ReportServiceStatus() const {
  if (Service) Service->ReportStatus();
}

void tLXRSoapServerAdapterObject::DisconnectAll() { DisconnectAllCounted(); }

int tLXRSoapServerAdapterObject::DisconnectAllCounted() { return holder_ ? holder_->DisconnectAll() : 0; }

void tLXRSoapServerAdapterObject::ReloadServer() {
  if (!IsActive()) return;
  if (TLX_WebServerOptions* options = TLX_WebServerOptions::AccessInstance(0); options && options->LogFile)
    options->LogFile->RetryNow();
  RunServerReloadHook();
}

bool tLXRSoapServerAdapterObject::PauseServer() {
  DisconnectAll();
  ReportServiceStatus();
  if (holder_) holder_->StopServer();
  return true;
}

bool tLXRSoapServerAdapterObject::ContinueServer() {
  if (holder_) holder_->StartServer();
  return IsActive();
}

bool tLXRSoapServerAdapterObject::StartServer() {
  if (!holder_) {
    holder_ = std::make_unique<tMainServerHolderComponent>();
    ReportServiceStatus();
  }
  ReportServiceStatus();
  if (!IsActive()) holder_->StartServer();
  return IsActive();
}

bool tLXRSoapServerAdapterObject::StopServer() { return PauseServer(); }

void tLXRSoapServerAdapterObject::GetClientList(TStringList&) {}

int tLXRSoapServerAdapterObject::ClientCount() const { return -1; }

bool tLXRSoapServerAdapterObject::IsActive() const { return holder_ && holder_->IsActive(); }

TServerAdapterClass TLXRSoap_Service::AdapterClass() const { return &CreateSoapAdapter; }

std::string TLXRSoap_Service::StatusText() const {
  return ServerStatusText(dynamic_cast<const tLXRSoapServerAdapterObject*>(Adapter()));
}

std::string TLXRSoap_Service::NotStartedText() const {
  return "no listener is open (every port is 0 or none could be opened)";
}

std::string ServerStatusText(const tLXRSoapServerAdapterObject* adapter) {
  if (!adapter) return DisplayWord() + " server nebyl správně inicializován";
  if (!adapter->IsActive()) return DisplayWord() + " server stojí";
  const tMainServerHolderComponent* holder = adapter->Holder();
  std::string plain = holder ? holder->GetPorts() : std::string();
  std::string ssl = holder ? holder->GetSSLPorts() : std::string();
  std::string tip;
  if (!plain.empty()) tip = RunningText("", plain);
  if (!ssl.empty()) {
    if (!tip.empty()) tip += '\r';
    tip += RunningText(" SSL", ssl);
  }
  return tip;
}

void AddReleaseCachesOnServerStop() { AddServerStoppedHook(&ReleaseCachesAfterServerStop); }

}  // namespace vorlin
