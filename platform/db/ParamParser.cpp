#include "platform/db/ParamParser.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

size_t IdentEnd(std::string_view t, size_t pos) {
  while (pos < t.size() && IsIdentChar(t[pos])) ++pos;
  return pos;
}

// Index just past a quoted run that starts at pos with the quote q; a doubled
// quote stays inside. backslashEscapes for PostgreSQL E'...' strings.
size_t SkipQuoted(std::string_view t, size_t pos, char close, bool backslashEscapes) {
  for (size_t i = pos + 1; i < t.size(); ++i) {
    if (backslashEscapes && t[i] == '\\') {
      ++i;
    } else if (t[i] == close) {
      if (i + 1 < t.size() && t[i + 1] == close && close != ']') {
        ++i;
        continue;
      }
      return i + 1;
    }
  }
  return t.size();
}

// PostgreSQL nests block comments.
size_t SkipBlockComment(std::string_view t, size_t pos) {
  int depth = 0;
  for (size_t i = pos; i + 1 < t.size(); ++i) {
    if (t[i] == '/' && t[i + 1] == '*') {
      ++depth;
      ++i;
    } else if (t[i] == '*' && t[i + 1] == '/') {
      ++i;
      if (--depth == 0) return i + 1;
    }
  }
  return t.size();
}

// "$tag$ ... $tag$" (tag possibly empty); npos when pos starts no such quote.
size_t SkipDollarQuoted(std::string_view t, size_t pos) {
  size_t tagEnd = pos + 1;
  if (tagEnd < t.size() && IsIdentStart(t[tagEnd])) tagEnd = IdentEnd(t, tagEnd);
  if (tagEnd >= t.size() || t[tagEnd] != '$') return std::string_view::npos;
  std::string_view tag = t.substr(pos, tagEnd - pos + 1);
  size_t close = t.find(tag, tagEnd + 1);
  return close == std::string_view::npos ? t.size() : close + tag.size();
}

bool PrecededByIdent(std::string_view t, size_t pos) { return pos > 0 && IsIdentChar(t[pos - 1]); }

// Index just past the string literal, quoted identifier or dollar-quoted
// text that starts at i; i itself when none starts there.
size_t SkipQuotedRun(std::string_view t, size_t i, TPlaceholderStyle style) {
  const char c = t[i];
  if (c == '\'') {
    bool escapes = i > 0 && (t[i - 1] == 'E' || t[i - 1] == 'e') && !PrecededByIdent(t, i - 1);
    return SkipQuoted(t, i, '\'', escapes);
  }
  if (c == '"' || c == '`') return SkipQuoted(t, i, c, false);
  if (c == '[' && style == TPlaceholderStyle::SQLite) return SkipQuoted(t, i, ']', false);
  if (c == '$' && !PrecededByIdent(t, i)) {
    size_t end = SkipDollarQuoted(t, i);
    if (end != std::string_view::npos) return end;
  }
  return i;
}

bool IsAnyOf(std::string_view word, std::initializer_list<const char*> keywords) {
  for (const char* keyword : keywords)
    if (SameText(word, keyword)) return true;
  return false;
}

bool IsCommentStart(std::string_view t, size_t pos) {
  return pos + 1 < t.size() && ((t[pos] == '-' && t[pos + 1] == '-') || (t[pos] == '/' && t[pos + 1] == '*'));
}

// Index just past the "--" or "/* */" comment that starts at pos.
size_t SkipComment(std::string_view t, size_t pos) {
  if (t[pos] == '/') return SkipBlockComment(t, pos);
  size_t end = t.find('\n', pos);
  return end == std::string_view::npos ? t.size() : end;
}

}  // namespace

TFieldType FieldTypeFromName(std::string_view name) {
  const auto& names = EnumTypeInfoOf<TFieldType>().Names;
  for (size_t i = 1; i < names.size(); ++i) {
    std::string_view full = names[i];
    if (SameText(full, name) || SameText(full.substr(2), name)) return static_cast<TFieldType>(i);
  }
  return TFieldType::ftUnknown;
}

namespace {

// Walks a command text once: skips literals, quoted identifiers and comments,
// rewrites the parameters and cuts the text into its statements.
class CommandTextParser {
 public:
  CommandTextParser(std::string_view text, TPlaceholderStyle style) : t_(text), style_(style) {}

  TParsedCommand Run() {
    size_t i = 0;
    while (i < t_.size()) i = Step(i);
    EndStatement(t_.size());
    return std::move(out_);
  }

 private:
  // Handles the token that starts at i; returns the index just past it.
  size_t Step(size_t i) {
    char c = t_[i];
    bool significant = true;
    size_t next = i + 1;
    if (size_t quotedEnd = SkipQuotedRun(t_, i, style_); quotedEnd != i) {
      next = quotedEnd;
    } else if (IsCommentStart(t_, i)) {
      next = SkipComment(t_, i);
      significant = false;
    } else if (c == ':' && i + 1 < t_.size() && t_[i + 1] == ':') {
      next = i + 2;  // a cast: the type name after it is no parameter
    } else if (c == ':' && i + 1 < t_.size() && IsIdentStart(t_[i + 1]) && !(i > 0 && t_[i - 1] == ':')) {
      next = Parameter(i);
    } else if (IsIdentStart(c) && !PrecededByIdent(t_, i)) {
      next = IdentEnd(t_, i);
      Word(t_.substr(i, next - i));
    } else if (c == ';' && depth_ == 0) {
      EndStatement(i);
      copied_ = next;
      significant = false;
    } else {
      significant = !std::isspace(static_cast<unsigned char>(c));
    }
    significant_ = significant_ || significant;
    return next;
  }

  // ":name" or ":name.Type" at i; an unknown type name still belongs to the
  // parameter and means no type, as if none were written.
  size_t Parameter(size_t i) {
    size_t nameEnd = IdentEnd(t_, i + 1);
    TParsedParam p{std::string(t_.substr(i + 1, nameEnd - i - 1)), TFieldType::ftUnknown};
    size_t next = nameEnd;
    if (nameEnd + 1 < t_.size() && t_[nameEnd] == '.' && IsIdentStart(t_[nameEnd + 1])) {
      next = IdentEnd(t_, nameEnd + 1);
      p.DataType = FieldTypeFromName(t_.substr(nameEnd + 1, next - nameEnd - 1));
    }
    size_t index = 0;
    while (index < out_.Params.size() && !SameText(out_.Params[index].Name, p.Name)) ++index;
    if (index == out_.Params.size()) out_.Params.push_back(std::move(p));
    else if (out_.Params[index].DataType == TFieldType::ftUnknown) out_.Params[index].DataType = p.DataType;

    auto& used = current_.ParamIndexes;
    size_t local = static_cast<size_t>(std::find(used.begin(), used.end(), index) - used.begin());
    if (local == used.size()) used.push_back(index);
    current_.Sql.append(t_.substr(copied_, i - copied_));
    current_.Sql += style_ == TPlaceholderStyle::SQLite ? '?' : '$';
    current_.Sql += std::to_string(local + 1);
    copied_ = next;
    return next;
  }

  // Trigger and routine bodies (BEGIN ... END, BEGIN ATOMIC ... END) hold
  // statements of their own; CASE ... END nests inside them.
  void Word(std::string_view word) {
    if (body_ == Body::Unknown) {
      if (!create_ && SameText(word, "CREATE")) create_ = true;
      else if (!create_) body_ = Body::None;
      else if (!IsAnyOf(word, {"OR", "REPLACE", "TEMP", "TEMPORARY", "CONSTRAINT"}))
        body_ = IsAnyOf(word, {"TRIGGER", "FUNCTION", "PROCEDURE"}) ? Body::Possible : Body::None;
    } else if (body_ == Body::Possible && IsAnyOf(word, {"BEGIN", "CASE"})) {
      ++depth_;
    } else if (body_ == Body::Possible && depth_ > 0 && SameText(word, "END")) {
      --depth_;
    }
  }

  void EndStatement(size_t end) {
    current_.Sql.append(t_.substr(copied_, end - copied_));
    if (significant_) {
      current_.Sql = Trim(current_.Sql);
      out_.Statements.push_back(std::move(current_));
    }
    current_ = {};
    significant_ = create_ = false;
    body_ = Body::Unknown;
    depth_ = 0;
  }

  std::string_view t_;
  TPlaceholderStyle style_;
  TParsedCommand out_;
  TParsedStatement current_;
  size_t copied_ = 0;         // the text before it is in current_ or was a ";"
  bool significant_ = false;  // current_ holds more than blanks and comments
  enum class Body { Unknown, None, Possible };
  Body body_ = Body::Unknown;  // Possible: current_ creates a trigger, function or procedure
  bool create_ = false;        // current_ begins with CREATE, its kind not yet known
  int depth_ = 0;              // BEGIN / CASE blocks open in its body
};

}  // namespace

TParsedCommand ParseCommandText(std::string_view text, TPlaceholderStyle style) {
  return CommandTextParser(text, style).Run();
}

bool IsPageableSelect(std::string_view statement, TPlaceholderStyle style, size_t* countableEnd) {
  size_t orderBy = std::string_view::npos;
  bool placeholderAfterOrderBy = false;
  bool seenFirstWord = false;
  int depth = 0;
  size_t i = 0;
  while (i < statement.size()) {
    if (size_t quotedEnd = SkipQuotedRun(statement, i, style); quotedEnd != i) {
      i = quotedEnd;
      continue;
    }
    const char c = statement[i];
    // A line comment would swallow a clause appended after it.
    if (IsCommentStart(statement, i) || c == ';') return false;
    if (IsIdentStart(c) && !PrecededByIdent(statement, i)) {
      const size_t end = IdentEnd(statement, i);
      const std::string_view word = statement.substr(i, end - i);
      if (!seenFirstWord && !SameText(word, "SELECT")) return false;
      seenFirstWord = true;
      if (depth == 0 && IsAnyOf(word, {"LIMIT", "OFFSET", "FETCH", "FOR", "INTO"})) return false;
      if (depth == 0 && orderBy == std::string_view::npos && SameText(word, "ORDER")) orderBy = i;
      i = end;
      continue;
    }
    if ((c == '?' || c == '$') && i + 1 < statement.size() && std::isdigit(static_cast<unsigned char>(statement[i + 1])))
      placeholderAfterOrderBy = placeholderAfterOrderBy || orderBy != std::string_view::npos;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
    ++i;
  }
  if (!seenFirstWord || depth != 0) return false;
  // The order changes no count; an ORDER BY with placeholders stays, since
  // the count binds the same values.
  if (countableEnd) *countableEnd = placeholderAfterOrderBy ? statement.size() : std::min(orderBy, statement.size());
  return true;
}

bool ControlsTransaction(std::string_view statement) {
  size_t i = 0;
  while (i < statement.size()) {
    if (IsCommentStart(statement, i)) i = SkipComment(statement, i);
    else if (std::isspace(static_cast<unsigned char>(statement[i]))) ++i;
    else break;
  }
  return IsAnyOf(statement.substr(i, IdentEnd(statement, i) - i),
                 {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE"});
}

}  // namespace vorlin
