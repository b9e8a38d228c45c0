/*
 * Generates client-side JavaScript form validation. Callers register per-field checks, which
 * become lines of a per-form submit function, and each check names the library functions it needs
 * as dependencies. ScriptBlock then sorts the function list into dependency order, marks what must
 * be emitted and writes a single script element. The library source is a static table plus lines
 * built from the regional format settings; it is cached per thread and shared read-only between
 * validators until a function's lines are changed. Dependency searches use an epoch counter on the
 * owning list instead of a visited set.
 */
#include "common/html/validator.h"

#include <algorithm>
#include <utility>

#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---------------------------------------------------------------------------
// JavaScript string literals

void AppendJavaScriptEscaped(std::string& out, std::string_view text) {
  // Each escaped byte is split into its high nibble (c >> 4) and low nibble (c & 15), so byte 0x1B
  // is written as "\x1B".
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < text.size(); ++i) {
    // Reading the byte as unsigned keeps values above 0x7F positive, so the comparisons with 0xE2
    // and the nibble lookup see 0..255.
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      // Each named escape uses continue so the byte is not copied raw again at the end of the loop
      // body.
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\'': out += "\\'"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      // "<" starts every sequence that the HTML parser looks for inside a
      // script element ("</script", "<!--", "<script").
      case '<': out += "\\x3C"; continue;
      default: break;
    }
    // Only the C0 controls not handled by the switch, plus DEL, get here; for example byte 0x01
    // becomes "\x01".
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      continue;
    }
    // U+2028 and U+2029 end a line in older JavaScript engines.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 is the UTF-8 sequence E2 80 A8 and U+2029 is E2 80 A9. The check i + 2 < size
      // requires both continuation bytes to exist, so a sequence cut off at the end of the text
      // falls through and is copied raw.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two continuation bytes already consumed, so the loop resumes after the
      // three-byte sequence.
      i += 2;
      continue;
    }
    // All other bytes, including the other UTF-8 multibyte sequences, are copied unchanged.
    out += static_cast<char>(c);
  }
}

std::string JavaScriptString(std::string_view text) {
  std::string out;
  // Reserves room for the text plus two quotes; escapes can still make the result grow past this.
  out.reserve(text.size() + 2);
  out += '"';
  AppendJavaScriptEscaped(out, text);
  out += '"';
  return out;
}

namespace {

bool IsPlainIdentifier(std::string_view s) {
  // Accepts a nonempty name that does not start with a digit and contains only ASCII letters,
  // digits, "_" and "$". For example, "qty_2" is accepted, while "2qty" and "first name" are not.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$';
  });
}

// "form.NAME" for a field whose name is an identifier; otherwise the element
// is addressed by a string key so that any name keeps the script valid.
std::string FieldRef(std::string_view field) {
  // For example, field "email" gives form.email, and field "first name" gives form["first name"].
  std::string ref = "form";
  if (IsPlainIdentifier(field)) {
    ref += '.';
    ref += field;
  } else {
    ref += '[';
    ref += JavaScriptString(field);
    ref += ']';
  }
  return ref;
}

// Every byte outside A-Z, a-z, 0-9 and "_" becomes "$" plus two hex digits, so "order-form"
// becomes "submit_order$2Dform". The "submit_" prefix keeps the name from starting with a digit.
std::string SubmitFunctionName(std::string_view form) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "submit_";
  for (char ch : form) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      name += ch;
    } else {
      name += '$';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return name;
}

// ---------------------------------------------------------------------------
// The function library

struct LibraryFunction {
  // The key that AddDependency and Find look up without regard to case.
  const char* name;
  // Source lines emitted as they stand, after any lines from SettingsLines.
  std::vector<const char*> lines;
  // Names resolved against the validator's function list when the constructor calls AddDependency.
  std::vector<const char*> dependencies;
};

// Functions whose source does not depend on the regional settings. isFloat
// and isDate get their settings lines in front of the shared body.
const std::vector<LibraryFunction>& StaticLibrary() {
  // Every entry's dependencies appear earlier in this table, which is why the constructor can call
  // MarkSorted. The table index also pairs each entry with its built source in
  // BuildLibrarySources. isFloat's entry begins without a header line, and isDate relies on dtCh
  // and dtFormat; SettingsLines supplies both.
  static const std::vector<LibraryFunction> kLibrary = {
      {"PromptedSubmit",
       {"function PromptedSubmit(_prompt){", " return confirm(_prompt);", "}"},
       {}},
      {"isEmpty",
       {"function isEmpty(s){", " return ((s == null) || (s.length == 0));", "}"},
       {}},
      {"isDigit",
       {"function isDigit(c){", " return ((c >= \"0\") && (c <= \"9\"));", "}"},
       {}},
      {"isWhitespace",
       {"function isWhitespace(s){",
        " if (isEmpty(s)) return true;",
        " for (var i = 0; i < s.length; i++){",
        "  if (\" \\t\\n\\r\".indexOf(s.charAt(i)) == -1) return false;",
        " }",
        " return true;",
        "}"},
       {"isEmpty"}},
      {"isInteger",
       {"function isInteger(s){",
        " for (var i = 0; i < s.length; i++){",
        "  if (!isDigit(s.charAt(i))) return false;",
        " }",
        " return true;",
        "}"},
       {"isDigit"}},
      {"isSignedInteger",
       {"function isSignedInteger(s){",
        " var c = s.charAt(0);",
        " if ((c == \"-\") || (c == \"+\")) s = s.substring(1);",
        " return isInteger(s);",
        "}"},
       {"isInteger"}},
      {"isPositiveInteger",
       {"function isPositiveInteger(s){",
        " return (isSignedInteger(s) && (parseInt(s, 10) > 0));",
        "}"},
       {"isSignedInteger"}},
      {"isIntegerInRange",
       {"function isIntegerInRange(s, a, b){",
        " if (!isSignedInteger(s)) return false;",
        " var n = parseInt(s, 10);",
        " return ((n >= a) && (n <= b));",
        "}"},
       {"isSignedInteger"}},
      {"isFloat",
       {" if ((s == decSep) || ((thSep.length > 0) && (s == thSep))) return false;",
        " var seenDecSep = false;",
        " var i = 0;",
        " while (i < s.length){",
        "  if ((thSep.length > 0) && (s.substr(i, thSep.length) == thSep)) {",
        "   i += thSep.length;",
        "   continue;",
        "  }",
        "  var c = s.charAt(i);",
        "  if ((c == decSep) && !seenDecSep) seenDecSep = true;",
        "  else if (!isDigit(c)) return false;",
        "  i++;",
        " }",
        " return true;",
        "}"},
       {"isDigit"}},
      {"isSignedFloat",
       {"function isSignedFloat(s){",
        " var c = s.charAt(0);",
        " if ((c == \"-\") || (c == \"+\")) s = s.substring(1);",
        " return isFloat(s);",
        "}"},
       {"isFloat"}},
      {"stripCharsInBag",
       {"function stripCharsInBag(s, bag){",
        " var r = \"\";",
        " for (var i = 0; i < s.length; i++){",
        "  var c = s.charAt(i);",
        "  if (bag.indexOf(c) == -1) r += c;",
        " }",
        " return r;",
        "}"},
       {}},
      {"daysInFebruary",
       {"function daysInFebruary(year){",
        " return (((year % 4 == 0) && ((!(year % 100 == 0)) || (year % 400 == 0))) ? 29 : 28);",
        "}"},
       {}},
      {"DaysArray",
       {"function DaysArray(n){",
        " var a = {};",
        " for (var i = 1; i <= n; i++){",
        "  a[i] = 31;",
        "  if ((i == 4) || (i == 6) || (i == 9) || (i == 11)) a[i] = 30;",
        "  if (i == 2) a[i] = 29;",
        " }",
        " return a;",
        "}"},
       {}},
      {"isDate",
       {"function isDate(dtStr){",
        " var minYear = 1900;",
        " var maxYear = 9999;",
        " var pos1 = dtStr.indexOf(dtCh);",
        " if (pos1 == -1) return false;",
        " var pos2 = dtStr.indexOf(dtCh, pos1 + 1);",
        " if (pos2 == -1) return false;",
        " if (dtStr.indexOf(dtCh, pos2 + 1) != -1) return false;",
        " if (!isInteger(stripCharsInBag(dtStr, dtCh))) return false;",
        " var pieces = [dtStr.substring(0, pos1), dtStr.substring(pos1 + 1, pos2), "
        "dtStr.substring(pos2 + 1)];",
        " var strDay = \"\", strMonth = \"\", strYear = \"\";",
        " var piece = -1, last = \"\";",
        " for (var i = 0; i < dtFormat.length; i++){",
        "  var f = dtFormat.charAt(i).toUpperCase();",
        "  if (((f != \"D\") && (f != \"M\") && (f != \"Y\")) || (f == last)) continue;",
        "  last = f;",
        "  piece++;",
        "  if (piece > 2) break;",
        "  if (f == \"D\") strDay = pieces[piece];",
        "  else if (f == \"M\") strMonth = pieces[piece];",
        "  else strYear = pieces[piece];",
        " }",
        " if ((strDay.length > 1) && (strDay.charAt(0) == \"0\")) strDay = strDay.substring(1);",
        " if ((strMonth.length > 1) && (strMonth.charAt(0) == \"0\")) strMonth = "
        "strMonth.substring(1);",
        " var strYr = strYear;",
        " for (var k = 0; k < 3; k++){",
        "  if ((strYr.length > 1) && (strYr.charAt(0) == \"0\")) strYr = strYr.substring(1);",
        " }",
        " var month = parseInt(strMonth, 10);",
        " var day = parseInt(strDay, 10);",
        " var year = parseInt(strYr, 10);",
        " if ((strMonth.length < 1) || !(month >= 1 && month <= 12)) return false;",
        " var daysInMonth = DaysArray(12);",
        " if ((strDay.length < 1) || !(day >= 1 && day <= 31) || ((month == 2) && (day > "
        "daysInFebruary(year))) || (day > daysInMonth[month])) return false;",
        " if ((strYear.length != 4) || !(year != 0 && year >= minYear && year <= maxYear)) return "
        "false;",
        " return true;",
        "}"},
       {"DaysArray", "stripCharsInBag", "daysInFebruary", "isInteger"}},
      {"isEmail",
       {"function isEmail(s){",
        " var at = s.indexOf(\"@\", 1);",
        " if (at == -1) return false;",
        " var dot = s.indexOf(\".\", at + 2);",
        " if ((dot == -1) || (dot == s.length - 1)) return false;",
        " return true;",
        "}"},
       {}},
  };
  return kLibrary;
}

// The regional settings that the library's source depends on.
struct LibrarySettings {
  // Zero and empty until filled from the format settings; the four values together form the cache
  // key.
  char decimalSeparator = 0;
  std::string thousandSeparator;
  char dateSeparator = 0;
  std::string shortDateFormat;

  // The defaulted comparison checks all four members, so a change to any separator or to the date
  // format triggers a rebuild.
  bool operator==(const LibrarySettings&) const = default;
};

LibrarySettings CurrentLibrarySettings() {
  const TFormatSettings& fs = FormatSettings();
  return {fs.DecimalSeparator, fs.ThousandSeparator, fs.DateSeparator, fs.ShortDateFormat};
}

// Lines put in front of the shared body of a settings-dependent function.
std::vector<std::string> SettingsLines(std::string_view name, const LibrarySettings& s) {
  // isFloat gets its function header plus decSep and thSep as locals, each escaped as a
  // one-character or full string literal.
  if (name == "isFloat") {
    return {"function isFloat(s){",
            " var decSep=" + JavaScriptString(std::string_view(&s.decimalSeparator, 1)) + ";",
            " var thSep=" + JavaScriptString(s.thousandSeparator) + ";"};
  }
  if (name == "isDate") {
    // Drops the date separator, "." and "/" from the format. With "/" as separator, "dd/mm/yyyy"
    // becomes "ddmmyyyy", which isDate scans for D, M and Y, skipping repeats of the same letter.
    std::string format;
    for (char c : s.shortDateFormat) {
      if (c != s.dateSeparator && c != '.' && c != '/') format += c;
    }
    // isDate's settings are script-level variables written before its function declaration.
    return {"var dtCh=" + JavaScriptString(std::string_view(&s.dateSeparator, 1)) + ";",
            "var dtFormat=" + JavaScriptString(format) + ";"};
  }
  // Every other function gets no prefix.
  return {};
}

using LibrarySources = std::vector<std::shared_ptr<const TStringList>>;

LibrarySources BuildLibrarySources(const LibrarySettings& settings) {
  LibrarySources sources;
  for (const LibraryFunction& f : StaticLibrary()) {
    // The settings lines come first and the table lines are appended after them; one list is built
    // per table entry, in table order.
    auto lines = std::make_shared<TStringList>(SettingsLines(f.name, settings));
    for (const char* line : f.lines) lines->Add(line);
    sources.push_back(std::move(lines));
  }
  return sources;
}

// Validators are created per request; the library's source is built once per
// thread and regional settings and then shared read-only, so creating a
// validator copies no source text.
const LibrarySources& CachedLibrarySources() {
  // thread_local gives each thread its own cache, so building and reading need no locking.
  thread_local LibrarySettings cachedSettings;
  thread_local LibrarySources cached;
  LibrarySettings current = CurrentLibrarySettings();
  // The empty check forces the first build even if the current settings happen to equal the
  // default-constructed key.
  if (cached.empty() || !(current == cachedSettings)) {
    // Replacing the vector drops only this thread's references; validators already holding the old
    // lists keep them alive through shared_ptr.
    cached = BuildLibrarySources(current);
    cachedSettings = std::move(current);
  }
  return cached;
}

}  // namespace

// ---------------------------------------------------------------------------
// TZMQJavaFunction

TZMQJavaFunction::TZMQJavaFunction(TZMQJavaFunctions& owner, std::string name)
    : owner_(owner), name_(std::move(name)) {}

TZMQJavaFunction::TZMQJavaFunction(TZMQJavaFunctions& owner, std::string name,
                                   std::shared_ptr<const TStringList> sharedLines)
    : owner_(owner), name_(std::move(name)), shared_lines_(std::move(sharedLines)) {}

// Copy on write: the first added line copies the shared list into own_lines_ and drops the
// pointer, so other validators never see the change. Lines() then returns own_lines_.
void TZMQJavaFunction::AddLine(std::string line) {
  if (shared_lines_) {
    own_lines_ = *shared_lines_;
    shared_lines_.reset();
  }
  own_lines_.Add(std::move(line));
}

void TZMQJavaFunction::AddDependency(std::string_view name) {
  // Find is case-insensitive; an unknown name is ignored silently, so no dependency is recorded
  // for it.
  TZMQJavaFunction* f = owner_.Find(name);
  // Skipping a self-edge keeps DependsOn from reporting that a function depends on itself.
  if (f == nullptr || f == this) return;
  if (std::find(dependencies_.begin(), dependencies_.end(), f) != dependencies_.end()) return;
  dependencies_.push_back(f);
  // A new edge can put this function before one it now needs.
  owner_.Invalidate();
}

bool TZMQJavaFunction::DependsOn(const TZMQJavaFunction& other) const {
  // Each call takes a fresh epoch, so stamps left by earlier searches no longer count as visited
  // and no reset pass over the list is needed.
  return SearchDependency(other, owner_.NextSearchEpoch());
}

// Depth-first; every function is entered once per search, so a cycle ends the
// search instead of recursing forever.
bool TZMQJavaFunction::SearchDependency(const TZMQJavaFunction& other, unsigned epoch) const {
  for (const TZMQJavaFunction* d : dependencies_) {
    if (d == &other) return true;
    // A function already stamped with this epoch has had its dependencies searched already.
    if (d->search_epoch_ == epoch) continue;
    d->search_epoch_ = epoch;
    if (d->SearchDependency(other, epoch)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TZMQJavaFunctions

TZMQJavaFunction& TZMQJavaFunctions::Add(std::string name) {
  // Functions are held through unique_ptr, so the pointers kept in dependencies_ and FormEntry
  // stay valid when the vector grows or Sort swaps entries.
  items_.push_back(std::make_unique<TZMQJavaFunction>(*this, std::move(name)));
  sorted_ = false;
  return *items_.back();
}

TZMQJavaFunction& TZMQJavaFunctions::Add(std::string name,
                                         std::shared_ptr<const TStringList> sharedLines) {
  items_.push_back(
      std::make_unique<TZMQJavaFunction>(*this, std::move(name), std::move(sharedLines)));
  sorted_ = false;
  return *items_.back();
}

// Linear scan; returns the first function whose name matches without regard to case.
TZMQJavaFunction* TZMQJavaFunctions::Find(std::string_view name) const {
  for (const auto& f : items_) {
    if (SameText(f->Name(), name)) return f.get();
  }
  return nullptr;
}

// Example: with [C, A, B], where C needs B and B needs A, position 0 first swaps C with B, giving
// [B, A, C]. It then swaps B with A, giving [A, B, C], and position 1 finds nothing to move. Each
// comparison is a full DependsOn search. With a cycle the loops still end, but the order is
// arbitrary.
void TZMQJavaFunctions::Sort() {
  // After the pass for position i nothing behind i is needed by item i;
  // an exchanged-in item is itself a dependency of the one it replaced, so
  // the items already passed over cannot be needed by it either.
  for (size_t i = 0; i + 1 < items_.size(); ++i) {
    for (size_t j = items_.size() - 1; j > i; --j) {
      if (items_[i]->DependsOn(*items_[j])) std::swap(items_[i], items_[j]);
    }
  }
  sorted_ = true;
}

// ---------------------------------------------------------------------------
// TZMQHTMLFormValidator

TZMQHTMLFormValidator::TZMQHTMLFormValidator() {
  // sources and library have the same length and index order, because both come from
  // StaticLibrary.
  const LibrarySources& sources = CachedLibrarySources();
  const std::vector<LibraryFunction>& library = StaticLibrary();
  for (size_t i = 0; i < library.size(); ++i) {
    // The library function shares the cached lines; nothing is copied unless AddLine is called on
    // it later.
    TZMQJavaFunction& f = functions_.Add(library[i].name, sources[i]);
    // Every named dependency appears earlier in the table, so Find resolves it against functions
    // already added.
    for (const char* dependency : library[i].dependencies) f.AddDependency(dependency);
  }
  // The library is listed in dependency order; no need to sort it.
  functions_.MarkSorted();
}

// Linear, case-insensitive lookup over the registered forms.
const TZMQHTMLFormValidator::FormEntry* TZMQHTMLFormValidator::FindForm(
    std::string_view form) const {
  for (const FormEntry& e : forms_) {
    if (SameText(e.form, form)) return &e;
  }
  return nullptr;
}

TZMQJavaFunction& TZMQHTMLFormValidator::SubmitFunction(std::string_view form) {
  if (const FormEntry* e = FindForm(form)) return *e->submit;
  std::string name = SubmitFunctionName(form);
  // Only the header is added here; ScriptBlock appends "return true }" when it emits the function.
  std::string firstLine = "function " + name + "(form)  {";
  TZMQJavaFunction& f = functions_.Add(std::move(name));
  f.AddLine(std::move(firstLine));
  // The stored pointer stays valid because functions_ owns each function through unique_ptr.
  forms_.push_back({std::string(form), &f});
  return f;
}

std::string TZMQHTMLFormValidator::FormAttribute(std::string_view form) const {
  const FormEntry* e = FindForm(form);
  if (e == nullptr) return std::string();
  // The submit function's name contains only letters, digits, "_" and "$", so it needs no quoting
  // inside the attribute.
  return "OnSubmit=\"javascript:return " + e->submit->Name() + "(this);\"";
}

namespace {

// The check of an empty field and the test itself, as the lines of a submit
// function. test is a JavaScript expression over the field's value.
void AppendFieldCheck(TZMQJavaFunction& submit, std::string_view field, std::string_view test,
                      bool allowEmpty, std::string_view message) {
  const std::string ref = FieldRef(field);
  const std::string alert = " alert(" + JavaScriptString(message) + ");";
  const std::string focus = " " + ref + ".focus ();";
  if (allowEmpty) {
    // With allowEmpty, field qty and test isInteger(form.qty.value), this emits one line: if
    // (!isEmpty(form.qty.value)) { if (!isInteger(form.qty.value)) { alert("..."); form.qty.focus
    // (); return(false);}};
    submit.AddLine("if (!isEmpty(" + ref + ".value)) { if (!" + std::string(test) + ") {" + alert +
                   focus + " return(false);}};");
    return;
  }
  // Without allowEmpty there are two lines: an empty value is refused first, and then the test
  // runs on its own line.
  submit.AddLine("if (isEmpty(" + ref + ".value)) {" + alert + focus + " return(false);};");
  submit.AddLine("if (!" + std::string(test) + ") {" + alert + focus + " return(false);};");
}

void AppendLines(std::string& out, const TStringList& lines) {
  for (const std::string& line : lines) {
    out += line;
    // Each line ends with CR LF, including the last one.
    out += "\r\n";
  }
}

}  // namespace

void TZMQHTMLFormValidator::AddRule(std::string_view form, std::string_view field,
                                    std::string_view functionName, bool allowEmpty,
                                    std::string_view message) {
  TZMQJavaFunction& submit = SubmitFunction(form);
  // functionName is inserted as it stands; only the field reference goes through FieldRef.
  std::string test = std::string(functionName) + "(" + FieldRef(field) + ".value)";
  AppendFieldCheck(submit, field, test, allowEmpty, message);
  submit.AddDependency(functionName);
  // isEmpty is needed whichever branch AppendFieldCheck takes.
  submit.AddDependency("isEmpty");
}

void TZMQHTMLFormValidator::AddDateRule(std::string_view form, std::string_view field,
                                        bool allowEmpty, std::string_view message) {
  AddRule(form, field, "isDate", allowEmpty, message);
}

void TZMQHTMLFormValidator::AddFloatRule(std::string_view form, std::string_view field,
                                         bool allowEmpty, std::string_view message) {
  AddRule(form, field, "isFloat", allowEmpty, message);
}

void TZMQHTMLFormValidator::AddIntegerRule(std::string_view form, std::string_view field,
                                           bool allowEmpty, std::string_view message) {
  AddRule(form, field, "isInteger", allowEmpty, message);
}

void TZMQHTMLFormValidator::AddPositiveRule(std::string_view form, std::string_view field,
                                            bool allowEmpty, std::string_view message) {
  AddRule(form, field, "isPositiveInteger", allowEmpty, message);
}

void TZMQHTMLFormValidator::AddRangeRule(std::string_view form, std::string_view field,
                                         int minimum, int maximum, bool allowEmpty,
                                         std::string_view message) {
  TZMQJavaFunction& submit = SubmitFunction(form);
  // The bounds are written as decimal integers, for example
  // isIntegerInRange(form.age.value,18,99).
  std::string test = "isIntegerInRange(" + FieldRef(field) + ".value," + std::to_string(minimum) +
                     "," + std::to_string(maximum) + ")";
  AppendFieldCheck(submit, field, test, allowEmpty, message);
  submit.AddDependency("isIntegerInRange");
  submit.AddDependency("isEmpty");
}

void TZMQHTMLFormValidator::AddConfirmation(std::string_view form, std::string_view quotedPrompt) {
  TZMQJavaFunction& submit = SubmitFunction(form);
  // quotedPrompt is inserted without escaping, so the caller must already have made it a valid
  // expression.
  submit.AddLine("if (!PromptedSubmit(" + std::string(quotedPrompt) + ")) { return(false);};");
  submit.AddDependency("PromptedSubmit");
}

void TZMQHTMLFormValidator::ComputeMarks(bool library) {
  // Starts every function at 1 when the whole library was requested, otherwise at 0.
  for (int i = 0; i < functions_.Count(); ++i) functions_[i].Mark = library ? 1 : 0;
  // Submit functions get 100. They stay at 100 because the check below only raises marks that are
  // below 1.
  for (const FormEntry& e : forms_) e.submit->Mark = 100;
  for (const FormEntry& e : forms_) {
    for (int i = 0; i < functions_.Count(); ++i) {
      TZMQJavaFunction& f = functions_[i];
      // DependsOn is transitive, so an isPositiveInteger rule also pulls in isSignedInteger,
      // isInteger and isDigit.
      if (f.Mark < 1 && e.submit->DependsOn(f)) f.Mark = 1;
    }
  }
}

std::string TZMQHTMLFormValidator::ScriptBlock(const TStringList& tagParams,
                                               const TStringList& scriptLines) {
  // Sorting happens only after additions have cleared the flag; the library's own order is
  // otherwise kept.
  if (!functions_.Sorted()) functions_.Sort();

  bool partial = false;
  bool library = false;
  std::string attributes;
  for (int i = 0; i < tagParams.Count(); ++i) {
    // A parameter written without "=" is a name with an empty value.
    const std::string& line = tagParams[i];
    // Names(i) applies only to name=value lines; a line without "=" is taken whole as the name.
    std::string name = line.find('=') == std::string::npos ? line : tagParams.Names(i);
    if (SameText(name, "partial")) {
      // Repeated parameters are ORed together; "partial=" with an empty value does not enable the
      // option.
      partial = partial || !tagParams.ValueFromIndex(i).empty();
    } else if (SameText(name, "library")) {
      library = library || !tagParams.ValueFromIndex(i).empty();
    } else {
      // Every other parameter becomes a name="value" attribute of the script element.
      attributes += name + "=\"" + tagParams.ValueFromIndex(i) + "\" ";
    }
  }

  ComputeMarks(library);

  std::string block = "<script type=\"text/javascript\" " + attributes + "><!-- \r";
  // Remembers the header length, so it can tell later whether anything was appended.
  const size_t header = block.size();
  AppendLines(block, scriptLines);
  for (int i = 0; i < functions_.Count(); ++i) {
    const TZMQJavaFunction& f = functions_[i];
    // Marks 1 to 99 are needed library functions, emitted in sorted order so dependencies come
    // first.
    if (f.Mark < 1 || f.Mark > 99) continue;
    block += '\r';
    AppendLines(block, f.Lines());
  }
  for (int i = 0; i < functions_.Count(); ++i) {
    const TZMQJavaFunction& f = functions_[i];
    if (f.Mark != 100) continue;
    block += '\r';
    AppendLines(block, f.Lines());
    // Closes the submit function's body, so a form passing every check is submitted.
    block += "\r return true }\r";
  }
  // Because the blank is added before the size check, a partial block is never treated as empty.
  if (partial) block += ' ';
  if (block.size() == header) return std::string();  // nothing to emit, no element
  // Closes the HTML comment opened after the start tag, and the element itself.
  if (!partial) block += "//--></SCRIPT>";
  return block;
}

}  // namespace vorlin
