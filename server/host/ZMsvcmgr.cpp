#include "server/host/ZMsvcmgr.h"

#include <cerrno>
#include <system_error>

#include "platform/service/UnitFile.h"

namespace vorlin {

namespace {

constexpr int kAccessDenied = 5;
constexpr int kInvalidName = 123;
constexpr int kServiceDoesNotExist = 1060;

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
  return !name.empty() && name.find('/') == std::string::npos && name.front() != '.';
}

[[noreturn]] void Fail(const char* message) { throw EZMQSvcMgrException(message); }

}  // namespace

std::string SvcMgrErrorMessage(int code, const std::string& serviceName) {
  const char* text = CodeText(code);
  std::string message = text ? text : "Chyba číslo " + std::to_string(code) + ".";
  return message + " Služba \"" + serviceName + "\"";
}

TZMQServiceManager::TZMQServiceManager() = default;
TZMQServiceManager::~TZMQServiceManager() = default;

void TZMQServiceManager::SetServiceName(const std::string& name) {
  if (Active()) Fail("Manažer služby je aktivní.");
  serviceName_ = name;
}

std::string TZMQServiceManager::UnitPath() const {
  if (!IsValidServiceName(serviceName_)) throw EZMQSvcMgrException(SvcMgrErrorMessage(kInvalidName, serviceName_));
  return UnitFilePath(serviceName_);
}

void TZMQServiceManager::Open() {
  Close();
  lastError_.clear();
  try {
    if (serviceName_.empty()) Fail("Nebyl zadán název služby.");
    config_ = std::make_unique<TUnitFile>(TUnitFile::LoadFromFile(UnitPath()));
  } catch (const std::system_error& e) {
    lastError_ = SvcMgrErrorMessage(CodeOfErrno(e.code().value()), serviceName_);
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
}

void TZMQServiceManager::Close() { config_.reset(); }

std::string TZMQServiceManager::ServicePath() const {
  if (!Active()) Fail("Manažer služby není aktivní.");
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
    throw EZMQSvcMgrException(SvcMgrErrorMessage(CodeOfErrno(e.code().value()), serviceName_));
  }
  Close();
  Open();
}

}  // namespace vorlin
