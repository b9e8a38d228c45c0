// The text editor of the SQL fields: a plain text editor in a fixed-width
// font whose SQL is coloured (keywords, strings, comments, :parameters).
// The colours change the text only; the background stays the editor's.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

namespace vorlin {

class TSqlHighlighter : public QSyntaxHighlighter {
 public:
  explicit TSqlHighlighter(QTextDocument* document);

 protected:
  void highlightBlock(const QString& text) override;
};

// A new SQL editor named name (the property it edits); its highlighter lives
// with it.
QPlainTextEdit* CreateSqlEditor(const char* name, QWidget* parent = nullptr);

}  // namespace vorlin
