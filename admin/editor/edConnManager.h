// The connection editor: the two connection strings of a connection manager
// (read-write and read-only, each with its own "Vytvořit"), the command
// time-out and whether the connection knows catalogs.
//
// A password is never shown: the string boxes show it masked, and a masked
// password left as it is keeps the stored one. A string left untouched is
// kept exactly as stored.
//
// "Vytvořit" opens the connection-string dialog over the string beside it:
// the string put together from its parts (provider, SQLite file or folder,
// PostgreSQL host, port, database, user and password), with a test that
// opens a connection; on OK its string replaces the one beside the button.
#pragma once

#include <QDialog>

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

// The connection string from its parts.
class TConnectionStringDialog : public QDialog {
 public:
  // text: the string to start from (empty, or one of another system: the
  // fields start empty).
  explicit TConnectionStringDialog(const std::string& text, QWidget* parent = nullptr);

  // The string the fields give; raises a Czech message when they cannot
  // make one.
  std::string ComposedText() const;
  // Opens a connection with the fields' string: raises the database's error.
  void TestConnection(int timeout) const;

  void accept() override;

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
};

class Tfrm_edConnManager : public TfrmInetMgrEditorBase {
 public:
  explicit Tfrm_edConnManager(QWidget* parent = nullptr);
  // Bound to manager (BindElement): OK takes the fields into it.
  explicit Tfrm_edConnManager(TConnectionManager& manager, QWidget* parent = nullptr);

  void AssignToForm(TPersistent& element, QWidget& form) override;
  // Each string from its own box; a string that cannot be read raises (and
  // so keeps the dialog open).
  void AssignFromForm(TPersistent& element, QWidget& form) override;

  // The string a box stands for: the stored one when the box still shows
  // it, else the box's text with a masked password replaced by the stored
  // one. readWrite: which of the two.
  std::string ConnectionText(bool readWrite) const;
  // "Vytvořit" beside that string: the connection-string dialog over it,
  // whose string replaces the box's on OK.
  void BuildConnection(bool readWrite);

 private:
  struct TStringRow {
    QLineEdit* Edit = nullptr;
    std::string Stored;  // the string with its password
  };
  TStringRow& Row(bool readWrite) { return readWrite ? readWrite_ : readOnly_; }
  const TStringRow& Row(bool readWrite) const { return readWrite ? readWrite_ : readOnly_; }
  void AddStringRow(QFormLayout& form, const char* label, const char* name, bool readWrite);
  void ShowString(TStringRow& row, const std::string& text);

  TStringRow readWrite_;
  TStringRow readOnly_;
  QSpinBox* timeout_;
  QCheckBox* supportsCatalogs_;
};

// The string with its password masked, as the editor shows it; a string
// that cannot be read is shown as it is.
std::string MaskedConnectionText(const std::string& text);

// Edits manager in the dialog; true when it ended with OK.
bool EditConnectionManager(TConnectionManager& manager, QWidget* parent);

}  // namespace vorlin
