/*
 * Reads and rewrites a service's registration, which is its systemd unit file, and reports the
 * service's state in the service manager's numeric terms. A TZMQServiceManager is given its names
 * first, then Open loads the unit and the status and makes it Active; only then do ServicePath and
 * SetServicePath work, and changing a name while Active fails. Failures become Czech texts through
 * SvcMgrErrorMessage, either from a service manager code or from an errno that CodeOfErrno maps
 * onto one.
 */
#include "server/host/ZMsvcmgr.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/core/TextUtil.h"

#include "platform/service/UnitFile.h"

namespace vorlin {

namespace {

constexpr int kAccessDenied = 5;
constexpr int kInvalidName = 123;
constexpr int kServiceDoesNotExist = 1060;
// The remote procedure call server of another machine is unavailable.
constexpr int kManagerUnreachable = 1722;

constexpr int kOwnProcess = 0x10;
// These are the state numbers listed in the comment on TServiceStatusRecord in the header.
constexpr int kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4;
constexpr int kAcceptStop = 1, kAcceptPauseContinue = 2;
// The service reported its own exit code.
constexpr int kServiceSpecificError = 1066;

// Returns null for any code not listed, and SvcMgrErrorMessage then falls back to the numbered
// text.
const char* CodeText(int code) {
  switch (code) {
    case 3: return "Nemohu nalézt binární soubor služby.";
    case 5: return "Příliš nízké oprávnění přístupu.";
    case 6: return "zadaná handle je neplatný.";
    case 52: return "Služba se zadaným názvem už existuje.";
    case 87: return "Požadovaný kontrolní kód není definován.";
    case 123: return "Jméno služby je neplatné.";
    case 1051: return "Službu nelze zastavit, protože na ní závisejí další služby.";
    case 1052: return "Požadovaný kontrolní kód je buď neplatný, nebo není službou akceptován.";
    case 1053: return "Vypršel časový limit";
    case 1054: return "Nelze vytvořit vlákno pro službu.";
    case 1055: return "Systémová databáze je uzamčena.";
    case 1056: return "Služba je již spušťena.";
    case 1057: return "Zadaný účet neexistuje";
    case 1058: return "Služba není přístupná.";
    case 1059: return "Byla zadána kruhová závislost.";
    case 1060: return "Zadaná služba neexistuje.";
    case 1061: return "Požadovaný kontrolní kód nelze službě předat, protože není spuštěna.";
    case 1062: return "Služba nebyla spuštěna.";
    case 1065: return "Zadaná systémová databáze neexistuje.";
    case 1068: return "Služba závisí na jiné službě kterou se nepodařilo spustit.";
    case 1069: return "Ke službě se nelze přihlásit.";
    case 1072: return "Služba je právě odstraňována.";
    case 1075: return "Služba závisí na jiné službě která buď neexistuje. nebo je právě odstraňována.";
    case 1115: return "Systém ukončuje seanci.";
    default: return nullptr;
  }
}

// The service manager's code for a failed file operation on the unit.
int CodeOfErrno(int err) {
  // Missing files and folders mean the service does not exist, and permission or read-only
  // failures mean access is denied. Any other errno passes through as its own number.
  switch (err) {
    case ENOENT:
    case ENOTDIR: return kServiceDoesNotExist;
    case EACCES:
    case EPERM:
    case EROFS: return kAccessDenied;
    case ENAMETOOLONG: return kInvalidName;
    default: return err;
  }
}

// A name that stays inside the unit folder.
bool IsValidServiceName(const std::string& name) {
  // Rejects an empty name, any slash and a leading dot, so that names such as ".." or "a/b" cannot
  // reach outside the unit folder.
  return !name.empty() && name.find('/') == std::string::npos && name.front() != '.';
}

// Used for failures that have no service manager code; the message is thrown as given.
[[noreturn]] void Fail(const char* message) { throw EZMQSvcMgrException(message); }

// The host name is looked up once and cached. If gethostname fails the name is empty, and only an
// empty name and "localhost" then count as local.
const std::string& LocalHostName() {
  static const std::string name = [] {
    char buffer[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps its final zero from the initializer, so a
    // truncated name is still terminated.
    return ::gethostname(buffer, sizeof buffer - 1) == 0 ? std::string(buffer) : std::string();
  }();
  return name;
}

// Each "key=value" line becomes one entry. The split is at the first '=', so a value may itself
// contain '='; lines without '=' are skipped.
std::map<std::string, std::string> ShowProperties(const std::string& unit) {
  std::map<std::string, std::string> values;
  std::istringstream lines(RunSystemctl({"show", "--property=ActiveState,ExecMainStatus", "--", unit}));
  std::string line;
  while (std::getline(lines, line))
    if (size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

// systemd's active state in the manager's terms; a unit that failed keeps
// its main process's exit status as the service's own exit code.
TServiceStatusRecord StatusFromSystemd(const std::string& serviceName) {
  // A property that systemctl did not report reads as empty through operator[], and an empty
  // ActiveState maps to stopped.
  std::map<std::string, std::string> show = ShowProperties(serviceName + ".service");
  TServiceStatusRecord status;
  status.ServiceType = kOwnProcess;
  const std::string& state = show["ActiveState"];
  // Reloading counts as running. Any other text, including "inactive" and "failed", maps to
  // stopped.
  status.CurrentState = state == "active"         ? kRunning
                        : state == "activating"   ? kStartPending
                        : state == "deactivating" ? kStopPending
                        : state == "reloading"    ? kRunning
                                                  : kStopped;
  // The stop and pause/continue controls are accepted only while the service is running.
  if (status.CurrentState == kRunning) status.ControlsAccepted = kAcceptStop | kAcceptPauseContinue;
  if (state == "failed") {
    status.Win32ExitCode = kServiceSpecificError;
    // Example: a failed unit with ExecMainStatus=3 gives Win32ExitCode 1066 and a specific code of
    // 3. If the status does not parse, the specific code is 1.
    status.ServiceSpecificExitCode = ParseInt(show["ExecMainStatus"]).value_or(1);
  }
  return status;
}

// Used when systemd is not running, so no state can be asked for.
TServiceStatusRecord StoppedStatus() {
  TServiceStatusRecord status;
  status.ServiceType = kOwnProcess;
  status.CurrentState = kStopped;
  return status;
}

}  // namespace

// Example: code 1060, service "web" and no machine give the 1060 text followed by ' Služba "web"'.
// An unknown code 42 gives "Chyba číslo 42. Služba "web"".
std::string SvcMgrErrorMessage(int code, const std::string& serviceName, const std::string& machineName) {
  const char* text = CodeText(code);
  std::string message = text ? text : "Chyba číslo " + std::to_string(code) + ".";
  message += " Služba \"" + serviceName + "\"";
  if (!machineName.empty()) message += " Počítač \"" + machineName + "\"";
  return message;
}

bool IsLocalMachineName(const std::string& machineName) {
  return machineName.empty() || SameText(machineName, "localhost") ||
         (!LocalHostName().empty() && SameText(machineName, LocalHostName()));
}

TZMQServiceManager::TZMQServiceManager() = default;
TZMQServiceManager::~TZMQServiceManager() = default;

// Names can change only while inactive, so a loaded configuration always belongs to the current
// names.
void TZMQServiceManager::SetMachineName(const std::string& name) {
  if (Active()) Fail("Manažer služby je aktivní.");
  machineName_ = name;
}

void TZMQServiceManager::FailWithCode(int code) const {
  throw EZMQSvcMgrException(SvcMgrErrorMessage(code, serviceName_, machineName_));
}

void TZMQServiceManager::SetServiceName(const std::string& name) {
  if (Active()) Fail("Manažer služby je aktivní.");
  serviceName_ = name;
}

std::string TZMQServiceManager::UnitPath() const {
  // The name is checked before the path is built, so an invalid name fails with the invalid-name
  // text.
  if (!IsValidServiceName(serviceName_)) FailWithCode(kInvalidName);
  return UnitFilePath(serviceName_);
}

// Close runs first, so a failed Open always leaves the manager inactive. config_ is assigned last,
// so Active becomes true only after both the unit and the status have loaded. Errors with an errno
// are mapped to manager texts; any other error keeps its own text.
void TZMQServiceManager::Open() {
  Close();
  lastError_.clear();
  try {
    if (serviceName_.empty()) Fail("Nebyl zadán název služby.");
    // Any other machine's name is reported as an unreachable manager, because only this computer's
    // units can be read.
    if (!IsLocalMachineName(machineName_)) FailWithCode(kManagerUnreachable);
    auto config = std::make_unique<TUnitFile>(TUnitFile::LoadFromFile(UnitPath()));
    status_ = SystemdIsRunning() ? StatusFromSystemd(serviceName_) : StoppedStatus();
    config_ = std::move(config);
  } catch (const std::system_error& e) {
    lastError_ = SvcMgrErrorMessage(CodeOfErrno(e.code().value()), serviceName_, machineName_);
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
}

void TZMQServiceManager::Close() {
  config_.reset();
  status_ = {};
}

std::string TZMQServiceManager::ServicePath() const {
  if (!Active()) Fail("Manažer služby není aktivní.");
  // A unit without ExecStart gives an empty command line.
  return config_->Value("Service", "ExecStart").value_or("");
}

void TZMQServiceManager::SetServicePath(const std::string& path) {
  if (!Active()) Fail("Manažer služby není aktivní.");
  // The unit is read again so that a change made since Open is kept.
  std::string unitPath = UnitPath();
  try {
    TUnitFile unit = TUnitFile::LoadFromFile(unitPath);
    unit.SetValue("Service", "ExecStart", path);
    unit.SaveToFile(unitPath);
  } catch (const std::system_error& e) {
    // A file error is reported with the service's and the machine's names.
    FailWithCode(CodeOfErrno(e.code().value()));
  }
  // Reopening reloads both the unit and the status. A failure there goes to LastError and is not
  // thrown.
  Close();
  Open();
}

}  // namespace vorlin
