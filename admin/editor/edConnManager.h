// The connection editor: the settings of a connection manager, with the
// connection string put together from its parts (provider, SQLite file or
// folder, PostgreSQL host, port, database, user and password) and a test
// that opens a connection with them. Both strings of the manager (read and
// read-write) get the same connection. The password is never shown: its box
// starts empty, and an empty box keeps the stored password.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vorlin {

class TConnectionManager;
struct TConnectionString;

extern const char* const kConnectionTestPassed;  // "Připojení je v pořádku"

class Tfrm_edConnManager : public QDialog {
 public:
  explicit Tfrm_edConnManager(TConnectionManager& manager, QWidget* parent = nullptr);

  // The connection string the fields give (raises EDatabaseError when they
  // cannot make one).
  std::string ComposedText() const;
  // Opens a connection with the fields' string: raises the database's error.
  void TestConnection() const;

  // Takes the fields into the manager and closes; a string the fields cannot
  // make is shown and keeps the dialog open.
  void accept() override;

 private:
  void PutFields(const TConnectionString& settings);
  void ProviderChanged();
  void RunTest();

  TConnectionManager& manager_;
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
