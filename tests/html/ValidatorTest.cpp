/*
 * Checks the form validator that turns per-form field rules into JavaScript: the exact text of
 * submit functions and of the script element, which library functions are emitted and in what
 * order, the dependency sort of TZMQJavaFunctions, and JavaScriptString escaping. The second half
 * writes the generated script to a temporary folder and runs it under node. There, library checks
 * and submit functions are evaluated against plain objects acting as form fields, and the results
 * are compared with printed output. Tests that change the global format settings hold a
 * FormatSettingsGuard so that later tests see the old settings.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/html/validator.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {
namespace {

// Shared empty lists for ScriptBlock's parameters and extra lines.
const TStringList kNoParams;
const TStringList kNoLines;

// Names of the functions defined in a script text, in order.
std::vector<std::string> DefinedFunctions(const std::string& script) {
  std::vector<std::string> names;
  // Matches "function name(" with exactly one blank before the name and none before the
  // parenthesis, the form the generated code uses.
  static const std::regex kDefinition(R"(function ([A-Za-z_$][A-Za-z0-9_$]*)\()");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), kDefinition);
       it != std::sregex_iterator(); ++it) {
    // Group 1 holds the function name.
    names.push_back((*it)[1]);
  }
  return names;
}

// Restores the process's format settings after a test changed them.
class FormatSettingsGuard {
 public:
  // Copies the settings on construction and writes them back on destruction, so they are restored
  // even when an expectation fails.
  FormatSettingsGuard() : saved_(FormatSettings()) {}
  ~FormatSettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

TEST(Validator, ConfirmationScriptExactly) {
  TZMQHTMLFormValidator v;
  // An empty form name gives the function submit_. The prompt is passed already quoted, because it
  // is written into the script as it stands.
  v.AddConfirmation("", "'Opravdu smazat?'");
  // The list starts with an empty line, which is why "\r\n" follows the opening "\r" right away.
  TStringList lines({"", "function GoToUrl(_href){", " return false}"});
  // Extra lines come first, each ending in CRLF. A bare CR precedes each library function and the
  // submit function, and the block closes with "\r return true }\r" before the comment end and the
  // closing tag.
  EXPECT_EQ(v.ScriptBlock(kNoParams, lines),
            "<script type=\"text/javascript\" ><!-- \r"
            "\r\nfunction GoToUrl(_href){\r\n return false}\r\n"
            "\rfunction PromptedSubmit(_prompt){\r\n return confirm(_prompt);\r\n}\r\n"
            "\rfunction submit_(form)  {\r\n"
            "if (!PromptedSubmit('Opravdu smazat?')) { return(false);};\r\n"
            "\r return true }\r"
            "//--></SCRIPT>");
  // The attribute names the form's submit function, which is how a page ties its form to the
  // generated checks.
  EXPECT_EQ(v.FormAttribute(""), "OnSubmit=\"javascript:return submit_(this);\"");
}

TEST(Validator, PagingFormChecksExactly) {
  TZMQHTMLFormValidator v;
  v.AddRangeRule("frm_goto", "page_no", 1, 7, false, "Neplatné číslo stránky");
  v.AddPositiveRule("frm_goto", "rows", false, "Neplatný počet řádek");
  // The lookup uses the upper-case name and still finds submit_frm_goto, so FindFunction ignores
  // case.
  const TZMQJavaFunction* submit = v.FindFunction("SUBMIT_FRM_GOTO");
  ASSERT_NE(submit, nullptr);
  // A rule that does not allow empty writes two lines: an emptiness check and then the value
  // check, each alerting, focusing the field and returning false.
  EXPECT_EQ(submit->Lines().Text(),
            "function submit_frm_goto(form)  {\r\n"
            "if (isEmpty(form.page_no.value)) { alert(\"Neplatné číslo stránky\"); "
            "form.page_no.focus (); return(false);};\r\n"
            "if (!isIntegerInRange(form.page_no.value,1,7)) { alert(\"Neplatné číslo stránky\"); "
            "form.page_no.focus (); return(false);};\r\n"
            "if (isEmpty(form.rows.value)) { alert(\"Neplatný počet řádek\"); "
            "form.rows.focus (); return(false);};\r\n"
            "if (!isPositiveInteger(form.rows.value)) { alert(\"Neplatný počet řádek\"); "
            "form.rows.focus (); return(false);};\r\n");
  EXPECT_EQ(v.FormAttribute("frm_goto"), "OnSubmit=\"javascript:return submit_frm_goto(this);\"");
  // A form with no rules gets no attribute at all.
  EXPECT_EQ(v.FormAttribute("frm_filter"), "");

  // Only what the checks need, dependencies first, the submit function last.
  std::string script = v.ScriptBlock(kNoParams, kNoLines);
  EXPECT_EQ(DefinedFunctions(script),
            (std::vector<std::string>{"isEmpty", "isDigit", "isInteger", "isSignedInteger",
                                      "isPositiveInteger", "isIntegerInRange",
                                      "submit_frm_goto"}));
  // The block ends with the submit function's closing and the closing tag.
  EXPECT_TRUE(script.ends_with("\r return true }\r//--></SCRIPT>"));
}

TEST(Validator, AllowEmptyRuleIsOneLine) {
  struct Case {
    bool allowEmpty;
    const char* expected;
  } cases[] = {
      {true,
       "if (!isEmpty(form.cena.value)) { if (!isInteger(form.cena.value)) { "
       "alert(\"musíte zadat platné celé číslo\"); form.cena.focus (); return(false);}};\r\n"},
      {false,
       "if (isEmpty(form.cena.value)) { alert(\"musíte zadat platné celé číslo\"); "
       "form.cena.focus (); return(false);};\r\n"
       "if (!isInteger(form.cena.value)) { alert(\"musíte zadat platné celé číslo\"); "
       "form.cena.focus (); return(false);};\r\n"},
  };
  // A fresh validator per case keeps the two rule sets apart.
  for (const Case& c : cases) {
    TZMQHTMLFormValidator v;
    v.AddIntegerRule("frm_filter", "cena", c.allowEmpty, "musíte zadat platné celé číslo");
    // allowEmpty true nests the value check inside a non-empty test on one line; false writes the
    // two separate checks.
    EXPECT_EQ(v.SubmitFunction("frm_filter").Lines().Text(),
              std::string("function submit_frm_filter(form)  {\r\n") + c.expected)
        << c.allowEmpty;
  }
}

TEST(Validator, RulesOfOneFormShareItsSubmitFunctionInOrder) {
  TZMQHTMLFormValidator v;
  v.AddDateRule("frm_filter", "od", false, "musíte zadat platné datum");
  // FRM_FILTER names the same form as frm_filter, so this rule joins the same submit function.
  v.AddFloatRule("FRM_FILTER", "castka", true, "musíte zadat platné číslo");
  v.AddConfirmation("frm_filter", "'Opravdu?'");
  const TStringList& lines = v.SubmitFunction("frm_filter").Lines();
  // Five lines: the header, two for the required date, one for the optional float and one for the
  // confirmation, in the order added.
  ASSERT_EQ(lines.Count(), 5);
  EXPECT_NE(lines[1].find("isEmpty(form.od.value)"), std::string::npos);
  EXPECT_NE(lines[2].find("isDate(form.od.value)"), std::string::npos);
  EXPECT_NE(lines[3].find("isFloat(form.castka.value)"), std::string::npos);
  EXPECT_NE(lines[4].find("PromptedSubmit('Opravdu?')"), std::string::npos);
  std::string script = v.ScriptBlock(kNoParams, kNoLines);
  // stripCharsInBag, daysInFebruary and DaysArray are present only because isDate depends on them.
  EXPECT_EQ(DefinedFunctions(script),
            (std::vector<std::string>{"PromptedSubmit", "isEmpty", "isDigit", "isInteger",
                                      "isFloat", "stripCharsInBag", "daysInFebruary", "DaysArray",
                                      "isDate", "submit_frm_filter"}));
}

TEST(Validator, EmptyAndPartialBlocksAndAttributes) {
  TZMQHTMLFormValidator v;
  // No rules and no lines give an empty string, not an empty element.
  EXPECT_EQ(v.ScriptBlock(kNoParams, kNoLines), "");
  // partial=1 leaves the element open after the opening, with a trailing blank and no closing tag.
  EXPECT_EQ(v.ScriptBlock(TStringList({"partial=1"}), kNoLines),
            "<script type=\"text/javascript\" ><!-- \r ");
  // An empty "partial" is no partial; other parameters become attributes in
  // their order, "library" does not.
  EXPECT_EQ(v.ScriptBlock(TStringList({"id=s1", "partial=", "defer"}), TStringList({"var a;"})),
            "<script type=\"text/javascript\" id=\"s1\" defer=\"\" ><!-- \rvar a;\r\n"
            "//--></SCRIPT>");
  // "Partial" matches the parameter in any case, and the value yes counts as set.
  std::string partial = v.ScriptBlock(TStringList({"Partial=yes"}), TStringList({"var a;"}));
  EXPECT_EQ(partial, "<script type=\"text/javascript\" ><!-- \rvar a;\r\n ");
}

TEST(Validator, LibraryEmitsEverythingDependenciesFirst) {
  TZMQHTMLFormValidator v;
  v.AddIntegerRule("f", "x", true, "m");
  // library=1 emits every known function, which with submit_f makes 16 here.
  std::string script = v.ScriptBlock(TStringList({"library=1"}), kNoLines);
  std::vector<std::string> names = DefinedFunctions(script);
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names.back(), "submit_f");
  auto position = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  // For every function of the validator, each dependency must appear earlier in the emitted
  // script.
  for (int i = 0; i < v.Functions().Count(); ++i) {
    const TZMQJavaFunction& f = v.Functions()[i];
    EXPECT_LT(position(f.Name()), static_cast<long>(names.size())) << f.Name();
    for (const TZMQJavaFunction* d : f.Dependencies()) {
      EXPECT_LT(position(d->Name()), position(f.Name())) << d->Name() << " before " << f.Name();
    }
  }
  // The date globals come right before isDate.
  EXPECT_NE(script.find("\rvar dtCh=\".\";\r\nvar dtFormat=\"dMyyyy\";\r\nfunction isDate(dtStr){"),
            std::string::npos);
}

TEST(Validator, MarksAreRecomputedOnEveryRun) {
  TZMQHTMLFormValidator v;
  v.AddConfirmation("", "'?'");
  // A library run marks every function with 1.
  v.ScriptBlock(TStringList({"library=1"}), kNoLines);
  EXPECT_EQ(v.FindFunction("isEmail")->Mark, 1);
  std::string script = v.ScriptBlock(kNoParams, kNoLines);
  // The next run resets the marks: isEmail is not needed and gets 0, the needed PromptedSubmit
  // gets 1 and the submit function 100.
  EXPECT_EQ(v.FindFunction("isEmail")->Mark, 0);
  EXPECT_EQ(v.FindFunction("PromptedSubmit")->Mark, 1);
  EXPECT_EQ(v.FindFunction("submit_")->Mark, 100);
  EXPECT_EQ(DefinedFunctions(script), (std::vector<std::string>{"PromptedSubmit", "submit_"}));
  // A second run gives the same script, so the marks left by a run do not change what the next one
  // emits.
  EXPECT_EQ(v.ScriptBlock(kNoParams, kNoLines), script);  // runs change nothing else
}

TEST(Validator, SortPutsDependenciesFirstAndSurvivesCycles) {
  TZMQJavaFunctions list;
  // An empty list counts as sorted.
  EXPECT_TRUE(list.Sorted());
  TZMQJavaFunction& a = list.Add("a");
  TZMQJavaFunction& b = list.Add("b");
  TZMQJavaFunction& c = list.Add("c");
  TZMQJavaFunction& d = list.Add("d");
  // Adding functions clears the sorted state, even though none has dependencies yet.
  EXPECT_FALSE(list.Sorted());
  // Names are matched ignoring case, so "B" names b.
  a.AddDependency("B");
  b.AddDependency("d");
  c.AddDependency("a");
  // Ignored: a missing name, the function itself, a repeated dependency.
  a.AddDependency("nothing");
  a.AddDependency("a");
  a.AddDependency("b");
  EXPECT_EQ(a.Dependencies().size(), 1u);
  // DependsOn follows the chain c→a→b→d, not only direct dependencies.
  EXPECT_TRUE(c.DependsOn(d));
  EXPECT_FALSE(d.DependsOn(c));
  list.Sort();
  EXPECT_TRUE(list.Sorted());
  std::vector<std::string> order;
  for (int i = 0; i < list.Count(); ++i) order.push_back(list[i].Name());
  // Each function follows everything it depends on: d has none, then come b, a and c.
  EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "a", "c"}));

  // A dependency added later makes the list unsorted again.
  TZMQJavaFunction& e = list.Add("e");
  list.Sort();
  // Adding a dependency to d clears the sorted state of the list that holds it.
  d.AddDependency("e");
  EXPECT_FALSE(list.Sorted());
  list.Sort();
  EXPECT_EQ(list[0].Name(), "e");
  (void)e;

  // A cycle must neither hang nor overflow the search.
  e.AddDependency("c");
  // With the chain e→c→a→b→d→e, e depends on itself through the cycle.
  EXPECT_TRUE(e.DependsOn(e));
  list.Sort();
  // Sort returns with a cycle present and keeps all five functions.
  EXPECT_EQ(list.Count(), 5);
}

TEST(Validator, JavaScriptStringEscapes) {
  struct Case {
    const char* text;
    const char* literal;
  } cases[] = {
      {"", "\"\""},
      {"Neplatné číslo", "\"Neplatné číslo\""},
      {"a\"b'c\\d", "\"a\\\"b\\'c\\\\d\""},
      {"1\r\n2\t3", "\"1\\r\\n2\\t3\""},
      {"</script><!--", "\"\\x3C/script>\\x3C!--\""},
      {"\x01\x1F\x7F", "\"\\x01\\x1F\\x7F\""},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "\"a\\u2028b\\u2029\""},
      {"\xE2\x80\x94", "\"\xE2\x80\x94\""},  // other characters stay UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(JavaScriptString(c.text), c.literal) << c.text;
  // A string_view with an explicit length carries the NUL byte, which becomes \x00.
  EXPECT_EQ(JavaScriptString(std::string_view("a\0b", 3)), "\"a\\x00b\"");
}

TEST(Validator, HostileNamesAndMessagesStayInsideTheScript) {
  TZMQHTMLFormValidator v;
  const std::string hostile = "\"); alert('x'); //</script><script>alert(1)</script>\n";
  // In the attribute, characters such as '-', '"', blank and '=' in the form name are written as
  // '$' and their hex code, for example $2D for '-'. This keeps the attribute and the function
  // name intact.
  v.AddIntegerRule("frm-x\" onload=\"evil", "a-b", false, hostile);
  std::string attribute = v.FormAttribute("frm-x\" onload=\"evil");
  EXPECT_EQ(attribute,
            "OnSubmit=\"javascript:return submit_frm$2Dx$22$20onload$3D$22evil(this);\"");
  std::string script = v.ScriptBlock(kNoParams, kNoLines);
  // A field name that is not an identifier is reached with bracket notation and a quoted string.
  EXPECT_NE(script.find("form[\"a-b\"].focus ()"), std::string::npos);
  // The only "</" is the closing tag, and no further script element starts.
  EXPECT_EQ(script.find("</"), script.size() - std::string("</SCRIPT>").size());
  // No second script element starts, and the comment opener occurs only once.
  EXPECT_EQ(script.find("<script", 1), std::string::npos);
  EXPECT_EQ(script.find("<!--"), script.rfind("<!--"));
}

// ---------------------------------------------------------------------------
// Behaviour of the generated script, run by node with a stand-in form object.

std::string FindNode() {
  // Without PATH the search falls back to /usr/bin and /bin.
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // `<=` also tries an empty final entry, such as after a trailing colon; an empty entry yields
  // "/node".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/node";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // An empty result tells the caller that node was not found.
  return std::string();
}

// Runs driver after loading the script element's content; returns what the
// driver prints. The driver has alert(), confirm() (answering `confirmAnswer`),
// the arrays `alerts` and `prompts`, and field(value) for a form element.
std::string RunInNode(const std::string& scriptBlock, const std::string& driver) {
  const std::string node = FindNode();
  // The install script installs nodejs for the tests: a missing node is a
  // broken test machine, not a reason to leave the scripts unchecked.
  if (node.empty()) {
    ADD_FAILURE() << "node is not installed (scripts/install-deps.sh test installs nodejs)";
    return std::string();
  }
  std::string body = scriptBlock;
  // The content starts after the '>' that ends the opening tag. The HTML comment opener stays, and
  // JavaScript treats "<!--" as the start of a line comment.
  size_t open = body.find("><!-- \r");
  EXPECT_NE(open, std::string::npos);
  body = body.substr(open + 1);
  // 9 is the length of "</SCRIPT>". A partial block has no closing tag and keeps its end.
  if (body.ends_with("</SCRIPT>")) body.resize(body.size() - 9);

  // A folder per process and test name stops concurrent runs from sharing files.
  auto dir = std::filesystem::temp_directory_path() /
             ("vorlin_validator_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "body.js", std::ios::binary) << body; }
  {
    std::ofstream js(dir / "driver.js", std::ios::binary);
    js << "const vm = require('vm'); const fs = require('fs');\n"
          "globalThis.alerts = []; globalThis.prompts = []; globalThis.confirmAnswer = true;\n"
          "globalThis.alert = function (m) { alerts.push(m); };\n"
          "globalThis.confirm = function (p) { prompts.push(p); return confirmAnswer; };\n"
          "globalThis.field = function (v) { return { value: v, focused: false,"
          " focus: function () { this.focused = true; } }; };\n"
          "vm.runInThisContext(fs.readFileSync(__dirname + '/body.js', 'utf8'));\n"
       << driver << "\n";
  }
  // timeout stops a hanging script after 20 seconds, and 2>&1 puts node's errors into the output
  // so they show in the comparison.
  std::string command = "timeout 20 " + node + " " + (dir / "driver.js").string() + " 2>&1";
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
    pclose(p);
  }
  // The folder is removed whatever the script printed.
  std::filesystem::remove_all(dir);
  return output;
}

// Prints "expression => result" for every expression of the list.
std::string EvaluateAll(const std::vector<std::string>& expressions) {
  // Each expression goes in as a JavaScript string literal and is run by eval, so the printed left
  // side is the expression text itself.
  std::string driver = "for (const e of [";
  for (const std::string& e : expressions) driver += JavaScriptString(e) + ",";
  driver += "]) console.log(e + ' => ' + eval(e));";
  return driver;
}

std::string Evaluated(const std::vector<std::pair<std::string, bool>>& cases) {
  std::string expected;
  // Mirrors console.log's output: the expression, " => ", the boolean and a newline for each case.
  for (const auto& [e, result] : cases) expected += e + " => " + (result ? "true" : "false") + "\n";
  return expected;
}

std::vector<std::string> Expressions(const std::vector<std::pair<std::string, bool>>& cases) {
  std::vector<std::string> out;
  for (const auto& c : cases) out.push_back(c.first);
  return out;
}

TEST(ValidatorScript, LibraryFunctionsBehave) {
  FormatSettingsGuard guard;
  // Under these settings isFloat accepts a decimal comma and a non-breaking space between digit
  // groups, and rejects a dot, as the cases show.
  FormatSettings() = TFormatSettings::Czech();
  TZMQHTMLFormValidator v;
  // The cases cover month lengths, leap years including 2000 and 1900, years before 1900 and 0000,
  // a two-digit year, and malformed dates.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"isDate('31.4.2024')", false},  {"isDate('29.2.2024')", true},
      {"isDate('29.2.2023')", false},  {"isDate('1.1.1899')", false},
      {"isDate('01.02.2024')", true},  {"isDate('31.12.9999')", true},
      {"isDate('0.1.2024')", false},   {"isDate('1.13.2024')", false},
      {"isDate('1.1.24')", false},     {"isDate('1.1.0000')", false},
      {"isDate('1.2')", false},        {"isDate('1.2.2024.')", false},
      {"isDate('a.1.2024')", false},   {"isDate('1..2024')", false},
      {"isDate('29.2.2000')", true},   {"isDate('29.2.1900')", false},
      {"isFloat('1,5')", true},        {"isFloat('1\u00A0000,25')", true},
      {"isFloat('1,5,3')", false},     {"isFloat(',')", false},
      {"isFloat('\u00A0')", false},    {"isFloat('1.5')", false},
      {"isSignedFloat('-1,5')", true}, {"isSignedFloat('--1')", false},
      {"isInteger('')", true},         {"isInteger('12a')", false},
      {"isSignedInteger('+7')", true}, {"isPositiveInteger('0')", false},
      {"isPositiveInteger('3')", true}, {"isIntegerInRange('5',1,5)", true},
      {"isIntegerInRange('6',1,5)", false}, {"isIntegerInRange('-',1,5)", false},
      {"isEmail('a@b.cz')", true},     {"isEmail('@b.cz')", false},
      {"isEmail('a@.cz')", false},     {"isEmail('a@b.')", false},
      {"isEmail('ab.cz')", false},     {"isWhitespace(' \\t\\r\\n')", true},
      {"isWhitespace(' x')", false},   {"isEmpty(null)", true},
      {"stripCharsInBag('1.2.3','.') == '123'", true},
      {"daysInFebruary(2100) == 28", true},
      {"DaysArray(12)[4] == 30 && DaysArray(12)[2] == 29 && DaysArray(12)[1] == 31", true},
  };
  std::string out = RunInNode(v.ScriptBlock(TStringList({"library=1"}), kNoLines),
                              EvaluateAll(Expressions(cases)));
  EXPECT_EQ(out, Evaluated(cases));
}

TEST(ValidatorScript, DateOrderFollowsTheShortDateFormat) {
  FormatSettingsGuard guard;
  struct Case {
    char separator;
    const char* format;
    std::vector<std::pair<std::string, bool>> dates;
  } cases[] = {
      {'-', "yyyy-MM-dd", {{"isDate('2024-02-29')", true}, {"isDate('29-02-2024')", false}}},
      {'/', "MM/dd/yyyy", {{"isDate('04/31/2024')", false}, {"isDate('12/31/2024')", true}}},
      {'"', "d\"M\"yyyy", {{"isDate('31\"12\"2024')", true}, {"isDate('31.12.2024')", false}}},
  };
  for (const Case& c : cases) {
    // Each case sets the separator and the short date format and then builds a new validator, so
    // isDate follows that order; the third case uses a quote as separator.
    FormatSettings().DateSeparator = c.separator;
    FormatSettings().ShortDateFormat = c.format;
    TZMQHTMLFormValidator v;
    v.AddDateRule("f", "d", false, "bad");
    std::string out = RunInNode(v.ScriptBlock(kNoParams, kNoLines), EvaluateAll(Expressions(c.dates)));
    EXPECT_EQ(out, Evaluated(c.dates)) << c.format;
  }
}

TEST(ValidatorScript, SubmitFunctionsAlertFocusAndCancel) {
  TZMQHTMLFormValidator v;
  v.AddIntegerRule("frm_filter", "volny", true, "musíte zadat platné celé číslo");
  v.AddIntegerRule("frm_filter", "povinny", false, "povinné číslo");
  v.AddRangeRule("frm_goto", "page_no", 1, 4, false, "Neplatné číslo stránky");
  // The prompt goes through JavaScriptString, so its quotes survive into the text shown to the
  // user.
  v.AddConfirmation("", JavaScriptString("Smazat \"vše\"?"));
  // run clears the collected alerts and prompts, calls the submit function and prints its result,
  // the alerts, the focused fields and the prompts.
  const std::string driver = R"(
function run(name, fn, form) {
  alerts.length = 0; prompts.length = 0;
  const r = fn(form);
  const focused = Object.keys(form).filter(k => form[k].focused).join(',');
  console.log(name + ': ' + r + ' [' + alerts.join('|') + '] ' + focused + ' ' + prompts.join('|'));
}
run('empty optional', submit_frm_filter, {volny: field(''), povinny: field('5')});
run('empty required', submit_frm_filter, {volny: field(''), povinny: field('')});
run('bad optional', submit_frm_filter, {volny: field('x'), povinny: field('5')});
run('page ok', submit_frm_goto, {page_no: field('4')});
run('page high', submit_frm_goto, {page_no: field('5')});
run('page empty', submit_frm_goto, {page_no: field('')});
confirmAnswer = false;
run('refused', submit_, {});
confirmAnswer = true;
run('confirmed', submit_, {});
)";
  std::string out = RunInNode(v.ScriptBlock(kNoParams, kNoLines), driver);
  // An empty optional field passes. A required empty one alerts and focuses that field. A refused
  // confirmation returns false yet still records the prompt.
  EXPECT_EQ(out,
            "empty optional: true []  \n"
            "empty required: false [povinné číslo] povinny \n"
            "bad optional: false [musíte zadat platné celé číslo] volny \n"
            "page ok: true []  \n"
            "page high: false [Neplatné číslo stránky] page_no \n"
            "page empty: false [Neplatné číslo stránky] page_no \n"
            "refused: false []  Smazat \"vše\"?\n"
            "confirmed: true []  Smazat \"vše\"?\n");
}

TEST(ValidatorScript, HostileTextsReachTheUserUnchanged) {
  TZMQHTMLFormValidator v;
  // Combines quotes, a closing script tag, a backslash, CR and LF, U+2028 and a comment opener in
  // one message.
  const std::string hostile = "\"); alert('x'); //</script>\\\r\n\xE2\x80\xA8<!--";
  v.AddIntegerRule("frm", "a-b", false, hostile);
  std::string out = RunInNode(v.ScriptBlock(kNoParams, kNoLines), R"(
const form = {'a-b': field('')};
const r = submit_frm(form);
console.log(JSON.stringify([r, alerts, form['a-b'].focused]));
)");
  // JSON.stringify shows that the alert text arrived byte for byte and that the field with the
  // bracketed name got focus.
  EXPECT_EQ(out, "[false,[\"\\\"); alert('x'); //</script>\\\\\\r\\n\xE2\x80\xA8<!--\"],true]\n");
}

}  // namespace
}  // namespace vorlin
