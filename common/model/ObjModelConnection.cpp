/*
 * Connection managers turn stored connection strings into pooled database connections and keep
 * their settings as XML attributes. T_GlobalSettings keeps one shared instance in a function-local
 * slot guarded by a reader-writer lock; the instance is created on demand and dropped on request.
 * TModelDataSet wraps a command around a connection that it owns through the pool or borrows from
 * the caller.
 */
#include "common/model/ObjModelConnection.h"

#include "platform/core/AppPaths.h"

#include <stdexcept>

#include "platform/core/TextUtil.h"

namespace vorlin {

VORLIN_PUBLISH(TConnectionManager, T_V_DataElement,
               Published<&TConnectionManager::CommandTimeout>("CommandTimeout"),
               Published<&TConnectionManager::RW_ConnectionString>("RW_ConnectionString"),
               Published<&TConnectionManager::R_ConnectionString>("R_ConnectionString"),
               Published<&TConnectionManager::SupportsCatalogs>("SupportsCatalogs").Default(true))

TPooledConnection TConnectionManager::CreateConnection(bool readOnly, const std::string& catalog) const {
  // If the chosen string is empty, the other string is not tried.
  const std::string& text = readOnly ? R_ConnectionString : RW_ConnectionString;
  if (text.empty()) return {};
  // A SQLite file named without a folder lies in the application folder,
  // whichever folder the program was started in.
  return CreateADOConnection(WithSqlitePathUnder(text, ProgramFolder()), catalog, CommandTimeout, readOnly);
}

// Writes the three attributes that LoadFromXML reads below.
void TConnectionManager::SaveToXML(pugi::xml_node node) const {
  node.append_attribute("CommandTimeout").set_value(CommandTimeout);
  node.append_attribute("RW_ConnectionString").set_value(RW_ConnectionString.c_str());
  node.append_attribute("R_ConnectionString").set_value(R_ConnectionString.c_str());
}

// Base data is read first, then each attribute that is present overrides its field, and an absent
// one keeps the current value. CommandTimeout is parsed before the strings, so an invalid number
// throws with both strings unchanged.
void TConnectionManager::LoadFromXML(T_V_Model* model, pugi::xml_node node) {
  T_V_DataElement::LoadFromXML(model, node);
  if (pugi::xml_attribute a = node.attribute("CommandTimeout")) {
    std::optional<int> timeout = ParseInt(Trim(a.value()));
    if (!timeout) throw EConvertError("'" + std::string(a.value()) + "' is not a valid integer value");
    CommandTimeout = *timeout;
  }
  if (pugi::xml_attribute a = node.attribute("RW_ConnectionString")) RW_ConnectionString = a.value();
  if (pugi::xml_attribute a = node.attribute("R_ConnectionString")) R_ConnectionString = a.value();
}

// ---- T_GlobalSettings ----------------------------------------------------------------

namespace {

// Function-local statics are initialised thread-safely on first use, whatever the order of static
// initialisation.
std::shared_mutex& InstanceLock() {
  static std::shared_mutex lock;
  return lock;
}

std::shared_ptr<T_GlobalSettings>& InstanceSlot() {
  static std::shared_ptr<T_GlobalSettings> instance;
  return instance;
}

}  // namespace

// arCreate checks first under a shared lock, so readers do not block each other once the instance
// exists. It checks again under the exclusive lock because another thread may have created the
// instance in between.
std::shared_ptr<T_GlobalSettings> T_GlobalSettings::AccessInstance(int request) {
  switch (request) {
    case arCurrent: {
      std::shared_lock lock(InstanceLock());
      return InstanceSlot();
    }
    case arCreate: {
      {
        std::shared_lock lock(InstanceLock());
        if (InstanceSlot()) return InstanceSlot();
      }
      std::unique_lock lock(InstanceLock());
      if (!InstanceSlot()) InstanceSlot() = std::make_shared<T_GlobalSettings>();
      return InstanceSlot();
    }
    case arForget: {
      std::unique_lock lock(InstanceLock());
      // Only the slot's reference is dropped; holders of the shared pointer keep the old instance
      // alive, and the next arCreate makes a new one.
      InstanceSlot().reset();
      return nullptr;
    }
    default:
      throw std::invalid_argument("Illegal request " + std::to_string(request) + " in AccessInstance");
  }
}

// ---- TModelDataSet -------------------------------------------------------------------

namespace {

// Called in the member initialiser list so that an empty pooled connection throws before command_
// is built on it.
TADOConnection* RequireConnection(TADOConnection* connection) {
  if (!connection) throw std::invalid_argument("TModelDataSet: no connection");
  return connection;
}

}  // namespace

// Members initialise in declaration order (pooled_, connection_, command_), so pooled_ owns the
// connection before connection_ reads it.
TModelDataSet::TModelDataSet(TPooledConnection connection)
    : pooled_(std::move(connection)), connection_(RequireConnection(pooled_.get())), command_(*connection_) {}

// The connection is borrowed: pooled_ stays empty, and the caller must keep the connection alive
// for the life of the data set.
TModelDataSet::TModelDataSet(TADOConnection& connection) : connection_(&connection), command_(connection) {}

}  // namespace vorlin
