#include "server/host/LX_HttpBrkr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/DateTime.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Connection.h"
#include "platform/http/MimeTypes.h"
#include "server/host/IdHTTPWebBrokerBridge.h"
#include "server/host/LX_Common.h"
#include "server/host/LX_WebModule.h"

namespace vorlin {

namespace {
const char kAccessDeniedPage[] =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";

// Extensions (with the dot) whose files a browser shows instead of saving.
const char kInlineExtensions[] = ".html.htm.pdf";

// An If-Modified-Since this close to the file's time means the client's copy is current.
constexpr std::time_t kSameFileTimeSeconds = 2;

std::string_view ExtensionOf(std::string_view path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

bool IsCurrentCopy(std::string_view ifModifiedSince, std::time_t modified) {
  if (ifModifiedSince.empty()) return false;
  auto since = ParseHttpDate(std::string(ifModifiedSince));
  if (!since) return false;
  std::time_t difference = *since > modified ? *since - modified : modified - *since;
  return difference <= kSameFileTimeSeconds;
}

// "/" (or "\") stands for the default document.
std::string WithDefaultDocument(const std::string& document, std::string_view defaultDoc) {
  if (document != "/" && document != "\\") return document;
  if (!defaultDoc.empty() && (defaultDoc[0] == '/' || defaultDoc[0] == '\\')) defaultDoc.remove_prefix(1);
  return document + std::string(defaultDoc);
}

struct TOpenedFile {
  TFileBody body;
  std::string path;  // as requested, inside the document root
  std::time_t modified = 0;
};
}  // namespace

struct tMainServerHolderComponent::TStaticFileSite {
  explicit TStaticFileSite(TLX_WebServerOptions& o) : options(o), mimeTypes(TMimeTypes::FromSystem()) {}

  // The before-command hook of every listener.
  void BeforeCommand(THttpContext& context, bool& handled) const;
  // The quick command hook: the same for the document root's files, which
  // need no waiting; anything else is left to the before-command hook.
  bool QuickCommand(THttpContext& context) const;
  bool Open(const std::string& document, TOpenedFile& file) const;
  void Serve(THttpContext& context) const;

  TLX_WebServerOptions& options;
  const TMimeTypes mimeTypes;
};

namespace {
bool FilterClient(TLX_WebServerOptions& options, const std::string& peerIP) {
  if (options.IsClientAllowed(peerIP)) return true;
  options.LogBlockedClient(peerIP);
  return false;
}

bool FilterUserAgent(const TLX_WebServerOptions& options, const THttpRequestInfo& request) {
  return options.BlockedUserAgents.Empty() || !options.IsUserAgentBlocked(request.Headers.Values("User-Agent"));
}

void ApplyConnectionLimits(const TLX_WebServerOptions& options, THttpLimits& limits) {
  using std::chrono::seconds;
  limits.HeaderTimeout = seconds(options.HeaderTimeout);
  limits.MinBodyRate = static_cast<uint32_t>(options.MinBodyRate);
  limits.KeepAlive = options.KeepAlive;
  limits.KeepAliveTimeout = seconds(options.KeepAliveTimeout);
  limits.MaxConnectionsPerClient = options.MaxConnPerIP;
  // Half of an address's connections may wait for their clients (slow
  // headers, idle keep-alive); the other half stays for whole requests.
  limits.MaxUnfinishedPerClient = options.MaxConnPerIP > 0 ? std::max(1, options.MaxConnPerIP / 2) : 0;
  limits.SendTimeout = seconds(options.SendTimeout);
}

// The lines of the web request handler, and the longest wait of a statement
// for a lock: half the line's wait, so that a table locked for long fails
// the statements in work (and frees their places) before the requests
// waiting behind them give up.
void ApplyRequestLines(const TLX_WebServerOptions& options) {
  const std::chrono::seconds wait(options.RequestQueueWait);
  WebRequestHandler().SetLines(options.MaxDatabaseRequests, options.RequestQueueLength, wait);
  SetLockWaitLimit(static_cast<int>(std::chrono::milliseconds(wait).count() / 2));
}

void AnswerAccessDenied(THttpResponseInfo& response) {
  response.Clear();
  response.StatusCode = 403;
  response.ContentType = "text/html";
  response.ContentText = kAccessDeniedPage;
}
}  // namespace

// The file for a document path, when it lies inside the document root (after
// resolving "." and ".." steps, and again after following symbolic links),
// has an allowed extension and is a regular file.
bool tMainServerHolderComponent::TStaticFileSite::Open(const std::string& document, TOpenedFile& file) const {
  file.path = options.StaticFullPath(document);
  if (file.path.empty() || !options.HasStaticFileExtension(file.path)) return false;
  // Non-blocking, so that a FIFO in the document root is refused below
  // instead of waiting for a writer.
  int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  file.body = TFileBody(fd, info.st_size);
  file.modified = info.st_mtime;
  return true;
}

void tMainServerHolderComponent::TStaticFileSite::Serve(THttpContext& context) const {
  THttpRequestInfo& request = context.Request();
  THttpResponseInfo& response = context.Response();
  TOpenedFile file;
  if (!Open(request.Document, file)) return AnswerAccessDenied(response);

  const std::string& type = mimeTypes.TypeOfFile(file.path);
  response.ContentType = type.empty() ? "application/octet-stream" : type;
  response.LastModified = file.modified;
  if (request.IsHead()) {
    response.ContentLength = file.body.Size();
    return;
  }
  std::string extension = LowerCase(ExtensionOf(file.path));
  if (response.ContentDisposition.empty() && std::string_view(kInlineExtensions).find(extension) != std::string_view::npos)
    response.ContentDisposition = "inline";
  if (IsCurrentCopy(request.Headers.Values("If-Modified-Since"), file.modified)) {
    response.StatusCode = 304;
    return;
  }
  response.SetContentFile(std::move(file.body));
}

// The request log line, the default document, and the files of the document root.
void tMainServerHolderComponent::TStaticFileSite::BeforeCommand(THttpContext& context, bool& handled) const {
  THttpRequestInfo& request = context.Request();
  if (options.LogFile && options.LogFile->Enabled())
    options.LogRequest(request.RemoteIP, request.RawRequestLine, request.Headers.Values("User-Agent"));

  request.Document = WithDefaultDocument(request.Document, options.DefaultDoc);
  if (!options.IsStaticCandidate(request.Document)) return;
  handled = true;
  Serve(context);
}

bool tMainServerHolderComponent::TStaticFileSite::QuickCommand(THttpContext& context) const {
  if (!options.IsStaticCandidate(WithDefaultDocument(context.Request().Document, options.DefaultDoc))) return false;
  bool handled = false;
  BeforeCommand(context, handled);
  return handled;
}

tMainServerHolderComponent::tMainServerHolderComponent() = default;

tMainServerHolderComponent::~tMainServerHolderComponent() { StopServer(); }

std::unique_ptr<TIdHTTPWebBrokerBridge> tMainServerHolderComponent::NewListener(int port) {
  auto listener = std::make_unique<TIdHTTPWebBrokerBridge>();
  TLX_WebServerOptions& options = site_->options;
  const TStaticFileSite& site = *site_;
  listener->SetOptions(&options);
  listener->SetOnConnect([&options](const std::string& peerIP) { return FilterClient(options, peerIP); });
  listener->SetOnHeadersAvailable(
      [&options](const THttpRequestInfo& request) { return FilterUserAgent(options, request); });
  listener->SetBeforeCommand([&site](THttpContext& context, bool& handled) { site.BeforeCommand(context, handled); });
  listener->SetQuickCommand([&site](THttpContext& context) { return site.QuickCommand(context); });
  listener->SetDefaultPort(port);
  ApplyConnectionLimits(options, listener->Limits());
  return listener;
}

void tMainServerHolderComponent::StartServer() {
  FreeListeners();
  TLX_WebServerOptions& options = TLX_WebServerOptions::Instance();
  RunServerStartingHook();
  site_ = std::make_unique<TStaticFileSite>(options);
  ApplyRequestLines(options);

  MainListener = NewListener(options.Port);
  for (const std::string& port : options.MorePorts) MorePortsListeners.push_back(NewListener(ParseInt(port).value_or(0)));
  SSLListener = NewListener(options.SSLPort);
  SSLListener->SetTls({options.SSLCertFile, options.SSLKeyFile, options.SSLRootCertFile, options.SSLPassword});

  auto activate = [](TIdHTTPWebBrokerBridge* listener) {
    if (listener != nullptr && !listener->Active() && listener->DefaultPort() != 0) listener->SetActive(true);
  };
  activate(MainListener.get());
  for (auto& listener : MorePortsListeners) activate(listener.get());
  activate(SSLListener.get());
}

void tMainServerHolderComponent::FreeListeners() {
  MainListener.reset();
  MorePortsListeners.clear();
  SSLListener.reset();
  site_.reset();
}

void tMainServerHolderComponent::StopServer() {
  FreeListeners();
  TLX_WebServerOptions::ReleaseInstance();
  RunServerStoppedHook();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int tMainServerHolderComponent::DisconnectAll() {
  int closed = 0;
  if (MainListener) closed += MainListener->CloseConnections();
  for (auto& listener : MorePortsListeners) closed += listener->CloseConnections();
  if (SSLListener) closed += SSLListener->CloseConnections();
  return closed;
}

bool tMainServerHolderComponent::IsActive() const {
  return (MainListener && MainListener->Active()) || (SSLListener && SSLListener->Active());
}

std::string tMainServerHolderComponent::GetPorts() const {
  if (!MainListener) return std::string();
  std::string ports;
  auto add = [&ports](int port) {
    if (port == 0) return;
    if (!ports.empty()) ports += ',';
    ports += std::to_string(port);
  };
  add(MainListener->DefaultPort());
  for (const auto& listener : MorePortsListeners) add(listener->DefaultPort());
  return ports;
}

std::string tMainServerHolderComponent::GetSSLPorts() const {
  if (!SSLListener || SSLListener->DefaultPort() == 0) return std::string();
  return std::to_string(SSLListener->DefaultPort());
}

}  // namespace vorlin
