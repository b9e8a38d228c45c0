/*
 * Builds the built-in operation table of the formula language: arithmetic, comparison, logic,
 * text, date and miscellaneous operations. LibraryBuilder turns compact signature strings such as
 * "n,n:n" into operand and result types, fills in name, syntax kind, group and help context, and
 * appends the definition to the table. A name is registered once per signature, so overloads are
 * separate entries. Routines receive their operands as a span and throw EExprEvalError with a
 * kExpr code for input they cannot handle. BuiltInOperations constructs the whole table on first
 * use and returns that same object on every later call.
 */
#include "common/model/ExpressionLibrary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/model/ExprText.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---- tables ----

std::string TOperationDef::Signature() const {
  // Produces the user-facing form of a definition. Only functions with operands get a
  // parenthesised type list: MIN gives "MIN(n,n):n", TODAY gives "TODAY:d", and the operator "+"
  // over numbers gives just "+:n".
  std::string s = Name;
  if (SyntaxClass() == okFunction && OperandCount > 0) {
    s += '(';
    for (int i = 0; i < OperandCount; ++i) {
      if (i > 0) s += ',';
      s += ExprTypeLetter(OperandTypes[static_cast<size_t>(i)]);
    }
    s += ')';
  }
  s += ':';
  s += ExprTypeLetter(ResultType);
  return s;
}

const TOperationDef& TOperationTable::Add(TOperationDef def) {
  defs_.push_back(std::move(def));
  return defs_.back();
}

// Searches this table first, then each table chained through next_, and returns the first match.
// Only zero-operand functions count as identifiers, so an operator or a function with operands
// never matches even when the name is equal.
const TOperationDef* TOperationTable::FindIdentifier(std::string_view name) const {
  for (const TOperationTable* t = this; t; t = t->next_)
    for (const TOperationDef& def : t->defs_)
      if (def.OperandCount == 0 && def.SyntaxClass() == okFunction && def.Name == name) return &def;
  return nullptr;
}

namespace {

using Args = std::span<const TExprValue>;

const char* const kArithmetic = "Aritmetick\xC3\xA9 funkce";
const char* const kComparison = "Porovn\xC3\xA1v\xC3\xA1n\xC3\xAD";
const char* const kLogic = "Logick\xC3\xA9 operace";
const char* const kTextGroup = "Textov\xC3\xA9 funkce";
const char* const kDateGroup = "Operace s datem";
const char* const kMisc = "Misc.funkce";
const char* const kHelpFile = "BASEOP.HLP";

// Texts longer than this are refused rather than built (a width typed by
// mistake must not exhaust the memory).
constexpr double kMaxTextLength = 1 << 20;

TExprValue Num(double v) { return TExprValue::Number(v); }
TExprValue Str(std::string v) { return TExprValue::String(std::move(v)); }
TExprValue Dat(TDateTime v) { return TExprValue::Date(v); }
TExprValue Bool(bool v) { return TExprValue::Boolean(v); }

// A number used as a whole number (count, position, code): rounded to
// nearest, ties to even.
int ToInt(double v) {
  const double r = std::nearbyint(v);
  // The negated test also catches NaN, whose comparison is false, so NaN and infinities report
  // overflow instead of reaching an undefined cast.
  if (!(std::fabs(r) <= 2147483647.0)) throw EExprEvalError(kExprOverflow);
  return static_cast<int>(r);
}

int ToWidth(double v) {
  const int w = ToInt(v);
  // Negative widths pass through here; callers treat any width of zero or less as "no padding".
  if (w > kMaxTextLength) throw EExprEvalError(kExprOverflow);
  return w;
}

DateParts DecodeChecked(TDateTime d) {
  // Dates outside the range accepted here raise overflow before they reach DecodeDateTime.
  if (!(d >= -693593.0 && d < 2958466.0)) throw EExprEvalError(kExprOverflow);
  return DecodeDateTime(d);
}

// Rounds x to decimals places (negative: tens, hundreds, ...): direction 0
// nearest (ties to even), positive up, negative down.
double RoundTo(double x, double decimals, int direction) {
  // Clamping keeps pow finite for absurd decimal counts. Example: RoundTo(1234.5, -2, 0) gives
  // places -2, factor 100, scaled 12.345, whole 12, result 1200; with direction 1 the ceiling 13
  // gives 1300.
  const double places = std::clamp(std::trunc(decimals), -400.0, 400.0);
  const double factor = std::pow(10.0, std::fabs(places));
  const double scaled = places >= 0 ? x * factor : x / factor;
  if (!std::isfinite(scaled)) return x;  // more places than a double holds
  double whole = std::nearbyint(scaled);
  // 1.1 * 100 is a little above 110 in binary: a value within a few units
  // in the last place of a whole number is that number.
  if (std::fabs(scaled - whole) > 4 * DBL_EPSILON * std::fabs(scaled)) {
    // Up or down is applied only when scaled is not already whole, so a product such as 1.1 * 100
    // is not pushed to the next step.
    if (direction > 0) whole = std::ceil(scaled);
    if (direction < 0) whole = std::floor(scaled);
  }
  return places >= 0 ? whole / factor : whole * factor;
}

// The value is rounded first, so 2.5 counts as even (nearest is 2) and -3 as odd (fmod gives -1).
bool IsOddNumber(double x) { return std::fmod(std::nearbyint(x), 2.0) != 0; }

// ---- text ----

std::string Spaces(size_t n) { return std::string(n, ' '); }

std::string PadTo(const std::string& s, double width, bool left) {
  const int w = ToWidth(width);
  const size_t len = Utf8Length(s);
  // Widths and lengths are counted in UTF-8 characters, not bytes; a string already at least as
  // wide is returned unchanged, never cut.
  if (w <= 0 || static_cast<size_t>(w) <= len) return s;
  return left ? Spaces(static_cast<size_t>(w) - len) + s : s + Spaces(static_cast<size_t>(w) - len);
}

std::string Justify(const std::string& s, double width, double mode) {
  const int w = ToWidth(width);
  const size_t len = Utf8Length(s);
  if (w <= 0 || static_cast<size_t>(w) <= len) return s;
  const size_t pad = static_cast<size_t>(w) - len;
  // A negative mode pads on the right, a positive mode on the left, and zero centres the text.
  // Centring puts the odd space on the right: "abc" at width 8 has pad 5, giving 2 spaces before
  // and 3 after.
  if (mode < 0) return s + Spaces(pad);
  if (mode > 0) return Spaces(pad) + s;
  return Spaces(pad / 2) + s + Spaces(pad - pad / 2);
}

std::string Copy(const std::string& s, double start, double count) {
  // Positions are 1-based; a start of 0 or below is treated as 1.
  const int first = std::max(ToInt(start), 1) - 1;
  const int n = ToInt(count);
  if (n <= 0) return {};
  const size_t b = Utf8Offset(s, static_cast<size_t>(first));
  // This offset is measured from b, so it serves as the byte length of the copied part in substr.
  const size_t e = Utf8Offset(std::string_view(s).substr(b), static_cast<size_t>(n));
  return s.substr(b, e);
}

double Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  const size_t at = s.find(sub);
  // The byte offset from find is turned into a 1-based character position: Pos("c", "abc") finds
  // byte 2, the prefix "ab" has 2 characters, and the result is 3. Zero means not found.
  return at == std::string::npos ? 0 : static_cast<double>(Utf8Length(std::string_view(s).substr(0, at)) + 1);
}

std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return s.substr(b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(0, e);
}

std::string Chr(double code) {
  const int c = ToInt(code);
  // Only single-byte codes 0 to 255 are accepted; Cp1250Char turns the code into the returned
  // string.
  if (c < 0 || c > 255) throw EExprEvalError(kExprConvertError);
  return Cp1250Char(static_cast<unsigned char>(c));
}

// NUM$(kind, decimals, value).
std::string NumText(double kind, double decimals, double value) {
  // The decimals operand is clamped to 0..18 for every kind. Kind 1 uses d + 1 as its precision
  // argument. Kind 4 scales by 100 before formatting, so 0.125 with one decimal formats 12.5 and
  // appends "%".
  const int d = std::clamp(ToInt(decimals), 0, 18);
  switch (ToInt(kind)) {
    case 0: return FloatToStrF(value, TFloatFormat::ffFixed, 15, d);
    case 1: return FloatToStrF(value, TFloatFormat::ffExponent, d + 1, 0);
    case 2: return FloatToStrF(value, TFloatFormat::ffNumber, 15, d);
    case 3: return FloatToStrF(value, TFloatFormat::ffCurrency, 15, d);
    case 4: return FloatToStrF(value * 100, TFloatFormat::ffFixed, 15, d) + "%";
    default: throw EExprEvalError(kExprConvertError);
  }
}

// STR(value, width, decimals).
std::string WidthText(double value, double width, double decimals) {
  const int w = ToWidth(width);
  // The width serves both as FloatToStrF's precision and as the field that PadTo fills from the
  // left.
  const std::string text = FloatToStrF(value, TFloatFormat::ffNumber, w, std::clamp(ToInt(decimals), 0, 18));
  return PadTo(text, w, true);
}

// STR$ of a number with a format and optionally its own separators (an empty
// separator operand keeps the system's).
std::string NumberByFormat(double value, const std::string& format, const std::string* decimal,
                           const std::string* thousands) {
  TFormatSettings settings = FormatSettings();
  if (decimal && !decimal->empty()) {
    // The settings hold a single byte as the decimal separator, so a separator whose first byte
    // starts a multibyte UTF-8 character is refused with a conversion error. The thousands
    // separator below keeps its whole first character.
    if (static_cast<unsigned char>((*decimal)[0]) >= 0x80) throw EExprEvalError(kExprConvertError);
    settings.DecimalSeparator = (*decimal)[0];
  }
  if (thousands && !thousands->empty()) settings.ThousandSeparator = std::string(Utf8FirstChar(*thousands));
  return format.empty() ? FloatToStr(value, settings) : FormatFloat(format, value, settings);
}

std::string BooleanByFormat(bool value, const std::string& format) {
  if (format.empty()) return value ? "TRUE" : "FALSE";
  const size_t semicolon = format.find(';');
  // With "Yes;No" the results are "Yes" and "No". A format without a semicolon gives that text for
  // true and an empty string for false.
  if (semicolon == std::string::npos) return value ? format : std::string();
  return value ? format.substr(0, semicolon) : format.substr(semicolon + 1);
}

int CompareValues(const TExprValue& a, const TExprValue& b) {
  switch (a.Type()) {
    // Dispatch is on the left operand's type only; each comparison signature has two operands of
    // the same type. Booleans order false before true.
    case etString: return CollatedCompare(a.AsString(), b.AsString());
    case etBoolean: return static_cast<int>(a.AsBoolean()) - static_cast<int>(b.AsBoolean());
    case etDate: return a.AsDate() < b.AsDate() ? -1 : a.AsDate() > b.AsDate() ? 1 : 0;
    default: return a.AsNumber() < b.AsNumber() ? -1 : a.AsNumber() > b.AsNumber() ? 1 : 0;
  }
}

// ---- the table ----

TExprType TypeOfLetter(char c) {
  switch (c) {
    case 'n': return etNumber;
    case 's': return etString;
    case 'd': return etDate;
    case 'b': return etBoolean;
    default: return etNone;
  }
}

class LibraryBuilder {
 public:
  explicit LibraryBuilder(TOperationTable& table) : table_(table) {}

  // signature: operand letters separated by commas, ":" and the result
  // letter ("n,n:n", ":d").
  void Add(const char* name, unsigned kind, const char* group, int help, std::string_view signature,
           TOperationRoutine routine) {
    TOperationDef def;
    def.Name = name;
    def.Kind = kind;
    def.Routine = std::move(routine);
    def.Group = group;
    def.HelpFile = kHelpFile;
    def.HelpContext = help;
    const size_t colon = signature.find(':');
    // Operand letters are stored in order and counted through OperandCount, so ":d" yields a
    // zero-operand definition.
    for (char c : signature.substr(0, colon))
      if (c != ',') def.OperandTypes[static_cast<size_t>(def.OperandCount++)] = TypeOfLetter(c);
    def.ResultType = TypeOfLetter(signature[colon + 1]);
    table_.Add(std::move(def));
  }

 private:
  TOperationTable& table_;
};

void AddArithmetic(LibraryBuilder& b) {
  const char* g = kArithmetic;
  b.Add("+", okAdditive, g, 11001, "n,n:n", [](Args a) { return Num(a[0].AsNumber() + a[1].AsNumber()); });
  // Mixed number and date overloads let a count be added to a date; the difference of two dates is
  // a number.
  b.Add("+", okAdditive, g, 11001, "n,d:d", [](Args a) { return Dat(a[0].AsNumber() + a[1].AsDate()); });
  b.Add("+", okAdditive, g, 11001, "d,n:d", [](Args a) { return Dat(a[0].AsDate() + a[1].AsNumber()); });
  b.Add("+", okAdditive, g, 11001, "s,s:s", [](Args a) { return Str(a[0].AsString() + a[1].AsString()); });
  b.Add("-", okUnary, g, 11002, "n:n", [](Args a) { return Num(-a[0].AsNumber()); });
  b.Add("-", okAdditive, g, 11003, "n,n:n", [](Args a) { return Num(a[0].AsNumber() - a[1].AsNumber()); });
  b.Add("-", okAdditive, g, 11003, "d,n:d", [](Args a) { return Dat(a[0].AsDate() - a[1].AsNumber()); });
  b.Add("-", okAdditive, g, 11003, "d,d:n", [](Args a) { return Num(a[0].AsDate() - a[1].AsDate()); });
  b.Add("*", okMultiplicative, g, 11004, "n,n:n", [](Args a) { return Num(a[0].AsNumber() * a[1].AsNumber()); });
  b.Add("/", okMultiplicative, g, 11005, "n,n:n", [](Args a) {
    const double y = a[1].AsNumber();
    return Num(std::fabs(y) <= 0.00001 ? 0 : a[0].AsNumber() / y);
  });
  b.Add("MIN", okFunction, g, 11006, "n,n:n", [](Args a) { return Num(std::min(a[0].AsNumber(), a[1].AsNumber())); });
  b.Add("MAX", okFunction, g, 11007, "n,n:n", [](Args a) { return Num(std::max(a[0].AsNumber(), a[1].AsNumber())); });
  b.Add("MOD", okMultiplicative, g, 11008, "n,n:n", [](Args a) {
    if (a[1].AsNumber() == 0) throw EExprEvalError(kExprZeroDivide);
    // The result takes the dividend's sign: MOD(-7, 3) gives -1, and DIV(-7, 2) below truncates to
    // -3.
    return Num(std::fmod(a[0].AsNumber(), a[1].AsNumber()));  // x - y * trunc(x / y), without overflow
  });
  b.Add("DIV", okMultiplicative, g, 11009, "n,n:n", [](Args a) {
    if (a[1].AsNumber() == 0) throw EExprEvalError(kExprZeroDivide);
    return Num(std::trunc(a[0].AsNumber() / a[1].AsNumber()));
  });
  b.Add("ROUND", okFunction, g, 11010, "n,n:n", [](Args a) { return Num(RoundTo(a[0].AsNumber(), a[1].AsNumber(), 0)); });
  b.Add("ROUND", okFunction, g, 11010, "n,n,n:n", [](Args a) {
    const double dir = a[2].AsNumber();
    // Only the sign of the third operand matters, so ROUND(x, 2, 5) rounds up just as ROUND(x, 2,
    // 1) does.
    return Num(RoundTo(a[0].AsNumber(), a[1].AsNumber(), dir > 0 ? 1 : dir < 0 ? -1 : 0));
  });
  b.Add("TRUNC", okFunction, g, 11011, "n:n", [](Args a) { return Num(std::trunc(a[0].AsNumber())); });
  b.Add("SQR", okFunction, g, 11012, "n:n", [](Args a) { return Num(a[0].AsNumber() * a[0].AsNumber()); });
  b.Add("SQRT", okFunction, g, 11013, "n:n", [](Args a) { return Num(std::sqrt(a[0].AsNumber())); });
  b.Add("ABS", okFunction, g, 11014, "n:n", [](Args a) { return Num(std::fabs(a[0].AsNumber())); });
  b.Add("ODD", okFunction, g, 0, "n:b", [](Args a) { return Bool(IsOddNumber(a[0].AsNumber())); });
  b.Add("EVEN", okFunction, g, 0, "n:b", [](Args a) { return Bool(!IsOddNumber(a[0].AsNumber())); });
}

void AddComparisons(LibraryBuilder& b) {
  struct Relation {
    const char* name;
    bool (*holds)(int);
  };
  static const Relation relations[] = {
      {"=", [](int c) { return c == 0; }}, {"<", [](int c) { return c < 0; }},   {">", [](int c) { return c > 0; }},
      {"<=", [](int c) { return c <= 0; }}, {">=", [](int c) { return c >= 0; }}, {"<>", [](int c) { return c != 0; }},
  };
  for (const Relation& r : relations) {
    // Each of the six relations is registered once per value type, 24 entries in all, and every
    // entry compares through CompareValues.
    for (const char* sig : {"n,n:b", "s,s:b", "b,b:b", "d,d:b"}) {
      b.Add(r.name, okRelational, kComparison, 11015, sig,
            [holds = r.holds](Args a) { return Bool(holds(CompareValues(a[0], a[1]))); });
    }
  }
}

void AddLogic(LibraryBuilder& b) {
  b.Add("NOT", okUnary, kLogic, 11016, "b:b", [](Args a) { return Bool(!a[0].AsBoolean()); });
  // The skip flags tell the compiled program to jump over the right operand once the left one
  // decides the result. The routine runs only when both operands have been evaluated.
  b.Add("AND", okMultiplicative | okSkipIfFalse, kLogic, 11017, "b,b:b",
        [](Args a) { return Bool(a[0].AsBoolean() && a[1].AsBoolean()); });
  b.Add("OR", okAdditive | okSkipIfTrue, kLogic, 11018, "b,b:b",
        [](Args a) { return Bool(a[0].AsBoolean() || a[1].AsBoolean()); });
}

void AddText(LibraryBuilder& b) {
  const char* g = kTextGroup;
  b.Add("NUM$", okFunction, g, 11019, "n,n,n:s",
        [](Args a) { return Str(NumText(a[0].AsNumber(), a[1].AsNumber(), a[2].AsNumber())); });
  b.Add("STR", okFunction, g, 11020, "n,n,n:s",
        [](Args a) { return Str(WidthText(a[0].AsNumber(), a[1].AsNumber(), a[2].AsNumber())); });
  b.Add("CHR", okFunction, g, 11021, "n:s", [](Args a) { return Str(Chr(a[0].AsNumber())); });
  b.Add("STR$", okFunction, g, 11022, "n:s", [](Args a) { return Str(FloatToStr(a[0].AsNumber())); });
  b.Add("STR$", okFunction, g, 11022, "n,s:s",
        [](Args a) { return Str(NumberByFormat(a[0].AsNumber(), a[1].AsString(), nullptr, nullptr)); });
  b.Add("STR$", okFunction, g, 11022, "n,s,s:s", [](Args a) {
    return Str(NumberByFormat(a[0].AsNumber(), a[1].AsString(), &a[2].AsString(), nullptr));
  });
  b.Add("STR$", okFunction, g, 11022, "n,s,s,s:s", [](Args a) {
    return Str(NumberByFormat(a[0].AsNumber(), a[1].AsString(), &a[2].AsString(), &a[3].AsString()));
  });
  // Text is returned as it is, so STR$ can be applied to an operand of any type.
  b.Add("STR$", okFunction, g, 11022, "s:s", [](Args a) { return a[0]; });
  b.Add("STR$", okFunction, g, 11022, "d:s", [](Args a) { return Str(DateTimeToStr(a[0].AsDate())); });
  b.Add("STR$", okFunction, g, 11022, "d,s:s", [](Args a) {
    const std::string& format = a[1].AsString();
    return Str(format.empty() ? DateTimeToStr(a[0].AsDate()) : FormatDateTime(format, a[0].AsDate()));
  });
  b.Add("STR$", okFunction, g, 11022, "b:s", [](Args a) { return Str(BooleanByFormat(a[0].AsBoolean(), {})); });
  b.Add("STR$", okFunction, g, 11022, "b,s:s",
        [](Args a) { return Str(BooleanByFormat(a[0].AsBoolean(), a[1].AsString())); });
  b.Add("UPPER", okFunction, g, 11023, "s:s", [](Args a) { return Str(Utf8UpperCase(a[0].AsString())); });
  b.Add("LEN", okFunction, g, 11024, "s:n",
        [](Args a) { return Num(static_cast<double>(Utf8Length(a[0].AsString()))); });
  b.Add("POS", okFunction, g, 11025, "s,s:n", [](Args a) { return Num(Pos(a[0].AsString(), a[1].AsString())); });
  b.Add("COPY", okFunction, g, 11026, "s,n,n:s",
        [](Args a) { return Str(Copy(a[0].AsString(), a[1].AsNumber(), a[2].AsNumber())); });
  b.Add("JUSTIFY", okFunction, g, 11027, "s,n,n:s",
        [](Args a) { return Str(Justify(a[0].AsString(), a[1].AsNumber(), a[2].AsNumber())); });
  b.Add("LTRIM", okFunction, g, 11028, "s:s", [](Args a) { return Str(TrimLeft(a[0].AsString())); });
  b.Add("RTRIM", okFunction, g, 11029, "s:s", [](Args a) { return Str(TrimRight(a[0].AsString())); });
  b.Add("TRIM", okFunction, g, 11030, "s:s", [](Args a) { return Str(Trim(a[0].AsString())); });
  b.Add("PAD", okFunction, g, 0, "s,n:s", [](Args a) { return Str(PadTo(a[0].AsString(), a[1].AsNumber(), false)); });
  b.Add("PADL", okFunction, g, 0, "s,n:s", [](Args a) { return Str(PadTo(a[0].AsString(), a[1].AsNumber(), true)); });
}

void AddDates(LibraryBuilder& b) {
  const char* g = kDateGroup;
  // Flooring Now keeps the date and drops the time of day.
  b.Add("TODAY", okFunction, g, 11031, ":d", [](Args) { return Dat(std::floor(Now())); });
  b.Add("YEAR", okFunction, g, 11032, "d:n", [](Args a) { return Num(DecodeChecked(a[0].AsDate()).year); });
  b.Add("MONTH", okFunction, g, 11033, "d:n", [](Args a) { return Num(DecodeChecked(a[0].AsDate()).month); });
  b.Add("DAY", okFunction, g, 11034, "d:n", [](Args a) { return Num(DecodeChecked(a[0].AsDate()).day); });
  b.Add("DAYOFWEEK", okFunction, g, 11035, "d:n",
        [](Args a) { return Num(DecodeChecked(a[0].AsDate()).dayOfWeek + 1); });
  b.Add("DATE", okFunction, g, 11036, "n,n,n:d", [](Args a) {
    const int day = ToInt(a[0].AsNumber()), month = ToInt(a[1].AsNumber()), year = ToInt(a[2].AsNumber());
    // Fields are checked before EncodeDateTime is called; note the operand order day, month, year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) throw EExprEvalError(kExprConvertError);
    const TDateTime date = EncodeDateTime(year, month, day);
    if (DecodeDateTime(date).day != day) throw EExprEvalError(kExprConvertError);  // 31.4. and the like
    return Dat(date);
  });
  b.Add("MONTHTEXT", okFunction, g, 11037, "n:s", [](Args a) {
    const double m = std::nearbyint(a[0].AsNumber());
    // A month outside 1..12, including NaN, gives null rather than an error; DAYTEXT below does
    // the same outside 1..7.
    if (!(m >= 1 && m <= 12)) return TExprValue();
    return Str(FormatSettings().LongMonthNames[static_cast<size_t>(m) - 1]);
  });
  b.Add("DAYTEXT", okFunction, g, 11038, "n:s", [](Args a) {
    const double d = std::nearbyint(a[0].AsNumber());
    if (!(d >= 1 && d <= 7)) return TExprValue();
    return Str(FormatSettings().LongDayNames[static_cast<size_t>(d) - 1]);
  });
}

void AddMisc(LibraryBuilder& b) {
  const char* g = kMisc;
  for (const char* sig : {"b,n,n:n", "b,s,s:s", "b,d,d:d", "b,b,b:b"})
    b.Add("IF", okFunction | okChooseBranch, g, 11039, sig, [](Args a) { return a[0].AsBoolean() ? a[1] : a[2]; });
  for (const char* sig : {"n:b", "s:b", "d:b", "b:b"})
    b.Add("ISNULL", okFunction | okAcceptsNull, g, 11040, sig, [](Args a) { return Bool(a[0].IsNull()); });
  for (const char* sig : {"n,n:n", "s,s:s", "d,d:d", "b,b:b"})
    b.Add("ISNULL", okFunction | okAcceptsNull, g, 11041, sig, [](Args a) { return a[0].IsNull() ? a[1] : a[0]; });
  // The number is taken unchanged as the date value.
  b.Add("TODATE", okFunction, g, 11042, "n:d", [](Args a) { return Dat(a[0].AsNumber()); });
}

}  // namespace

const TOperationTable& BuiltInOperations() {
  struct Library : TOperationTable {
    Library() {
      LibraryBuilder b(*this);
      AddArithmetic(b);
      AddComparisons(b);
      AddLogic(b);
      AddText(b);
      AddDates(b);
      AddMisc(b);
    }
  };
  // A function-local static is built on the first call only, and C++ makes concurrent first calls
  // wait until construction ends. Every caller gets the same table.
  static const Library library;
  return library;
}

}  // namespace vorlin
