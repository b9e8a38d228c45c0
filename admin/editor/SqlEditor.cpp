#include "admin/editor/SqlEditor.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextCharFormat>

#include <utility>
#include <vector>

namespace vorlin {

namespace {

QTextCharFormat Format(const QColor& colour, bool bold = false, bool italic = false) {
  QTextCharFormat format;
  format.setForeground(colour);
  if (bold) format.setFontWeight(QFont::Bold);
  format.setFontItalic(italic);
  return format;
}

struct TRule {
  QRegularExpression pattern;
  QTextCharFormat format;
};

// Later rules win: a keyword inside a string or a comment is not a keyword.
const std::vector<TRule>& Rules() {
  // Built once, on the first call. The entry order is the painting order, so strings and --
  // comments, painted last, recolour any keyword, number or :parameter inside them. The optional
  // closing quote lets an unclosed string colour to the end of the line.
  static const std::vector<TRule> rules = {
      {QRegularExpression(
           "\\b(select|from|where|and|or|not|in|is|null|like|between|join|inner|left|right|outer|full|on|"
           "group|by|order|having|union|all|distinct|as|insert|into|values|update|set|delete|create|drop|"
           "alter|table|view|index|case|when|then|else|end|exists|asc|desc|limit|offset|with|cast|"
           "coalesce|count|sum|min|max|avg)\\b",
           QRegularExpression::CaseInsensitiveOption),
       Format(Qt::darkBlue, true)},
      {QRegularExpression("\\b[0-9]+(\\.[0-9]+)?\\b"), Format(Qt::darkCyan)},
      {QRegularExpression(":[A-Za-z_][A-Za-z0-9_.]*"), Format(Qt::darkMagenta, true)},
      {QRegularExpression("'[^']*'?"), Format(Qt::darkRed)},
      {QRegularExpression("--[^\n]*"), Format(Qt::darkGreen, false, true)},
  };
  return rules;
}

const QTextCharFormat& CommentFormat() {
  static const QTextCharFormat format = Format(Qt::darkGreen, false, true);
  return format;
}

}  // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TSqlHighlighter::highlightBlock(const QString& text) {
  for (const TRule& rule : Rules()) {
    for (auto it = rule.pattern.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), rule.format);
    }
  }
  // Block comments may span lines: state 1 means "inside a comment".
  qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf("/*");
  // Reset to 0 first, so a block whose comment closes, or that has none, does not pass state 1 on.
  setCurrentBlockState(0);
  while (start >= 0) {
    const qsizetype end = text.indexOf("*/", start + (previousBlockState() == 1 && start == 0 ? 0 : 2));
    if (end < 0) {
      setCurrentBlockState(1);
      setFormat(static_cast<int>(start), static_cast<int>(text.length() - start), CommentFormat());
      return;
    }
    setFormat(static_cast<int>(start), static_cast<int>(end + 2 - start), CommentFormat());
    start = text.indexOf("/*", end + 2);
  }
}

QPlainTextEdit* CreateSqlEditor(const char* name, QWidget* parent) {
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(name);
  editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  new TSqlHighlighter(editor->document());
  return editor;
}

}  // namespace vorlin
