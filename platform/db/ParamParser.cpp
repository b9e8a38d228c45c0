#include "platform/db/ParamParser.h"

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

}  // namespace

TFieldType FieldTypeFromName(std::string_view name) {
  const auto& names = EnumTypeInfoOf<TFieldType>().Names;
  for (size_t i = 1; i < names.size(); ++i) {
    std::string_view full = names[i];
    if (SameText(full, name) || SameText(full.substr(2), name)) return static_cast<TFieldType>(i);
  }
  return TFieldType::ftUnknown;
}

TParsedCommand ParseCommandText(std::string_view t, TPlaceholderStyle style) {
  TParsedCommand out;
  out.Sql.reserve(t.size() + 8);
  size_t copied = 0;
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    size_t next = i + 1;
    if (c == '\'') {
      bool escapes = i > 0 && (t[i - 1] == 'E' || t[i - 1] == 'e') && !PrecededByIdent(t, i - 1);
      next = SkipQuoted(t, i, '\'', escapes);
    } else if (c == '"') {
      next = SkipQuoted(t, i, '"', false);
    } else if (c == '`') {
      next = SkipQuoted(t, i, '`', false);
    } else if (c == '[' && style == TPlaceholderStyle::SQLite) {
      next = SkipQuoted(t, i, ']', false);
    } else if (c == '-' && i + 1 < t.size() && t[i + 1] == '-') {
      next = t.find('\n', i);
      if (next == std::string_view::npos) next = t.size();
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      next = SkipBlockComment(t, i);
    } else if (c == '$' && !PrecededByIdent(t, i)) {
      size_t end = SkipDollarQuoted(t, i);
      if (end != std::string_view::npos) next = end;
    } else if (c == ':' && i + 1 < t.size() && t[i + 1] == ':') {
      next = i + 2;  // a cast: the type name after it is no parameter
    } else if (c == ':' && i + 1 < t.size() && IsIdentStart(t[i + 1]) && !(i > 0 && t[i - 1] == ':')) {
      size_t nameEnd = IdentEnd(t, i + 1);
      TParsedParam p{std::string(t.substr(i + 1, nameEnd - i - 1)), TFieldType::ftUnknown};
      next = nameEnd;
      if (nameEnd + 1 < t.size() && t[nameEnd] == '.' && IsIdentStart(t[nameEnd + 1])) {
        size_t typeEnd = IdentEnd(t, nameEnd + 1);
        TFieldType type = FieldTypeFromName(t.substr(nameEnd + 1, typeEnd - nameEnd - 1));
        if (type != TFieldType::ftUnknown) {
          p.DataType = type;
          next = typeEnd;
        }
      }
      size_t index = 0;
      while (index < out.Params.size() && !SameText(out.Params[index].Name, p.Name)) ++index;
      if (index == out.Params.size()) out.Params.push_back(std::move(p));
      else if (out.Params[index].DataType == TFieldType::ftUnknown) out.Params[index].DataType = p.DataType;
      out.Sql.append(t.substr(copied, i - copied));
      out.Sql += style == TPlaceholderStyle::SQLite ? '?' : '$';
      out.Sql += std::to_string(index + 1);
      copied = next;
    }
    i = next;
  }
  out.Sql.append(t.substr(copied));
  return out;
}

}  // namespace vorlin
