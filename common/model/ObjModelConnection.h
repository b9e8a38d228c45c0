// How the model reaches the data: connection managers, the process-wide
// pair of them (T_GlobalSettings) and the data sets of design-time queries.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "common/model/V_Objects.h"
#include "platform/db/Command.h"
#include "platform/db/ConnectionPool.h"

namespace vorlin {

// Connection settings. Written to XML as the attributes CommandTimeout,
// RW_ConnectionString and R_ConnectionString of its node.
class TConnectionManager : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TConnectionManager)

  int CommandTimeout = 500;  // seconds, also given to every data set
  std::string RW_ConnectionString;
  std::string R_ConnectionString;
  bool SupportsCatalogs = true;

  // A pooled connection with R_ConnectionString (readOnly) or
  // RW_ConnectionString (a relative SQLite file taken from the application
  // folder), CommandTimeout when not 0, catalog as default
  // database when given, READ COMMITTED isolation and the matching mode.
  // An empty result when the string is empty; EDatabaseError when the
  // database cannot be reached.
  TPooledConnection CreateConnection(bool readOnly, const std::string& catalog = {}) const;

  void SaveToXML(pugi::xml_node node) const override;
  void LoadFromXML(T_V_Model* model, pugi::xml_node node) override;
};

// The process-wide settings of the model: the definition connection (stored
// with the definition, used for design-time queries) and the user connection
// (stored with the user data; the server overrides it from its own INI file;
// used for run-time queries and filter look-ups).
//
// Thread safety: the instance is created, handed out and forgotten under a
// multi-reader single-writer lock; the managers are read under ReadLock()
// and changed under WriteLock(). The instance is shared: forgetting it
// (request 2) never frees it under a thread that still holds it.
class T_GlobalSettings {
 public:
  enum TAccessRequest { arCurrent = 0, arCreate = 1, arForget = 2 };

  // 0: the current instance (none when there is none); 1: the current one,
  // created when absent; 2: forgets the current one and returns none. Any
  // other request raises std::invalid_argument "Illegal request <n> in
  // AccessInstance".
  static std::shared_ptr<T_GlobalSettings> AccessInstance(int request);
  // AccessInstance(1).
  static std::shared_ptr<T_GlobalSettings> Instance() { return AccessInstance(arCreate); }

  std::shared_lock<std::shared_mutex> ReadLock() const { return std::shared_lock(lock_); }
  std::unique_lock<std::shared_mutex> WriteLock() { return std::unique_lock(lock_); }

  TConnectionManager& DefinitionConnection() { return definition_; }
  TConnectionManager& UserConnection() { return user_; }
  const TConnectionManager& DefinitionConnection() const { return definition_; }
  const TConnectionManager& UserConnection() const { return user_; }

 private:
  mutable std::shared_mutex lock_;
  TConnectionManager definition_;
  TConnectionManager user_;
};

// A data set of a design-time query: a parameterised command on a
// connection that it owns (pooled) or borrows, with the connection's command
// time-out. Values are always bound as parameters.
class TModelDataSet {
 public:
  explicit TModelDataSet(TPooledConnection connection);
  explicit TModelDataSet(TADOConnection& connection);
  TModelDataSet(const TModelDataSet&) = delete;
  TModelDataSet& operator=(const TModelDataSet&) = delete;

  TADOConnection& Connection() const { return *connection_; }
  // Sets the text; its ":name" and ":name.Type" parameters appear in Parameters().
  void SetCommandText(std::string_view sql) { command_.SetCommandText(sql); }
  const std::string& CommandText() const { return command_.CommandText(); }
  TParameters& Parameters() { return command_.Parameters(); }
  // Runs the command with its parameters and returns the rows.
  std::unique_ptr<TDataSet> Open() { return command_.Open(); }

 private:
  TPooledConnection pooled_;
  TADOConnection* connection_;
  TADOCommand command_;
};

}  // namespace vorlin
