// The connection editor: the settings of a connection manager, with the
// connection string put together from its parts (provider, SQLite file or
// folder, PostgreSQL host, port, database, user and password) and a test
// that opens a connection with them. Both strings of the manager (read and
// read-write) get the same connection. The password is never shown: its box
// starts empty, and an empty box keeps the stored password.
#pragma once

#include <string>

#include "admin/editor/InetMgrEditorBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vorlin {

class TConnectionManager;
struct TConnectionString;

extern const char* const kConnectionTestPassed;  // "Připojení je v pořádku"

class Tfrm_edConnManager : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edConnManager(QWidget* parent = nullptr);
  // Bound to manager (BindElement): OK takes the fields into it.
  explicit Tfrm_edConnManager(TConnectionManager& manager, QWidget* parent = nullptr);

  void AssignToForm(TPersistent& element, QWidget& form) override;
  // Both strings get the fields' connection string; a string the fields
  // cannot make raises (and so keeps the dialog open).
  void AssignFromForm(TPersistent& element, QWidget& form) override;

  // The connection string the fields give (raises EDatabaseError when they
  // cannot make one).
  std::string ComposedText() const;
  // Opens a connection with the fields' string: raises the database's error.
  void TestConnection() const;

 private:
  void PutFields(const TConnectionString& settings);
  void ProviderChanged();
  void RunTest();

  std::string storedPassword_;
  QComboBox* provider_;
  QLineEdit* dataSource_;
  QSpinBox* port_;
  QLineEdit* database_;
  QLineEdit* user_;
  QLineEdit* password_;
  QSpinBox* timeout_;
  QCheckBox* supportsCatalogs_;
};

// Edits manager in the dialog; true when it ended with OK.
bool EditConnectionManager(TConnectionManager& manager, QWidget* parent);

}  // namespace vorlin
