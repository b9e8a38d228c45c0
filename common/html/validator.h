// Client-side form validation. A page context registers checks for the input
// fields of named forms while it prepares a page; the template tag tag_script
// then emits one script element holding the library functions that those
// checks need (dependencies first), one submit function per checked form and
// the context's own script lines. A checked form gets its OnSubmit attribute
// from FormAttribute.
//
// Every text that ends up inside a JavaScript string literal (alert
// messages, field names that are not plain identifiers, the separators of the
// regional settings) is escaped by JavaScriptString, so neither quotes nor a
// "</script>" in a message can end the literal or the script element.
//
// Not thread-safe: one validator belongs to one request context.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/StringList.h"

namespace vorlin {

class TZMQJavaFunctions;

// The text as a double-quoted JavaScript string literal that is safe inside an
// HTML <script> element: quotes, backslashes and control characters are
// escaped, line and paragraph separators too, and every "<" is written as
// \x3C so that neither "</script>" nor "<!--" can appear. UTF-8 text outside
// ASCII is kept as it is.
std::string JavaScriptString(std::string_view text);

// The same escaping without the enclosing quotes (for building a literal
// from several pieces).
void AppendJavaScriptEscaped(std::string& out, std::string_view text);

// One client-side function: a name (compared without regard to case), its
// source lines (emitted as they stand) and the functions that must come
// before it in the script.
class TZMQJavaFunction {
 public:
  TZMQJavaFunction(TZMQJavaFunctions& owner, std::string name);
  // A library function whose source is shared (immutable) between validators.
  TZMQJavaFunction(TZMQJavaFunctions& owner, std::string name,
                   std::shared_ptr<const TStringList> sharedLines);

  TZMQJavaFunction(const TZMQJavaFunction&) = delete;
  TZMQJavaFunction& operator=(const TZMQJavaFunction&) = delete;

  const std::string& Name() const { return name_; }
  const TStringList& Lines() const { return shared_lines_ ? *shared_lines_ : own_lines_; }
  void AddLine(std::string line);

  const std::vector<TZMQJavaFunction*>& Dependencies() const { return dependencies_; }
  // Adds the function of that name from the owning list unless it is
  // missing, this function itself, or already listed.
  void AddDependency(std::string_view name);
  // True when other is a dependency of this function, directly or through
  // other dependencies. Safe against cycles.
  bool DependsOn(const TZMQJavaFunction& other) const;

  // Emission mark of the current ScriptBlock run: 0 not needed, 1 needed,
  // 100 a submit function.
  int Mark = 0;

  TZMQJavaFunctions& Owner() const { return owner_; }

 private:
  bool SearchDependency(const TZMQJavaFunction& other, unsigned epoch) const;

  TZMQJavaFunctions& owner_;
  std::string name_;
  std::shared_ptr<const TStringList> shared_lines_;
  TStringList own_lines_;
  std::vector<TZMQJavaFunction*> dependencies_;
  mutable unsigned search_epoch_ = 0;  // last dependency search that entered it
};

// The owning list of all functions of one validator, in emission order.
class TZMQJavaFunctions {
 public:
  TZMQJavaFunctions() = default;
  TZMQJavaFunctions(const TZMQJavaFunctions&) = delete;
  TZMQJavaFunctions& operator=(const TZMQJavaFunctions&) = delete;

  // Appends a function (owned) and clears Sorted.
  TZMQJavaFunction& Add(std::string name);
  TZMQJavaFunction& Add(std::string name, std::shared_ptr<const TStringList> sharedLines);

  int Count() const { return static_cast<int>(items_.size()); }
  TZMQJavaFunction& operator[](int i) const { return *items_.at(static_cast<size_t>(i)); }

  // The first function of that name (without regard to case), or nullptr.
  TZMQJavaFunction* Find(std::string_view name) const;

  // True when the list is known to be in dependency order. Cleared when a
  // function or a dependency is added.
  bool Sorted() const { return sorted_; }
  void Invalidate() { sorted_ = false; }
  // For a caller that added its functions in dependency order.
  void MarkSorted() { sorted_ = true; }

  // Puts every function after the functions it depends on (the list must be
  // free of dependency cycles for the order to be meaningful).
  void Sort();

 private:
  friend class TZMQJavaFunction;
  unsigned NextSearchEpoch() { return ++search_epoch_; }

  std::vector<std::unique_ptr<TZMQJavaFunction>> items_;
  bool sorted_ = true;
  unsigned search_epoch_ = 0;
};

class TZMQHTMLFormValidator {
 public:
  // Fills the function library; the decimal, thousand and date separators
  // and the short date format are taken from the process's format settings
  // now.
  TZMQHTMLFormValidator();
  TZMQHTMLFormValidator(const TZMQHTMLFormValidator&) = delete;
  TZMQHTMLFormValidator& operator=(const TZMQHTMLFormValidator&) = delete;

  TZMQJavaFunctions& Functions() { return functions_; }
  TZMQJavaFunction* FindFunction(std::string_view name) const { return functions_.Find(name); }

  // Appends a check of field to the form's submit function: the field's
  // value must pass the library function functionName; when allowEmpty is
  // false an empty value is refused first. The alert shows message.
  void AddRule(std::string_view form, std::string_view field, std::string_view functionName,
               bool allowEmpty, std::string_view message);
  void AddDateRule(std::string_view form, std::string_view field, bool allowEmpty,
                   std::string_view message);
  void AddFloatRule(std::string_view form, std::string_view field, bool allowEmpty,
                    std::string_view message);
  void AddIntegerRule(std::string_view form, std::string_view field, bool allowEmpty,
                      std::string_view message);
  void AddPositiveRule(std::string_view form, std::string_view field, bool allowEmpty,
                       std::string_view message);
  // The value must be a whole number from minimum to maximum.
  void AddRangeRule(std::string_view form, std::string_view field, int minimum, int maximum,
                    bool allowEmpty, std::string_view message);
  // A confirmation box before the form is sent. quotedPrompt is a JavaScript
  // expression, normally JavaScriptString(prompt text); it is inserted as it
  // stands.
  void AddConfirmation(std::string_view form, std::string_view quotedPrompt);

  // The form's submit function "submit_" + form name, created on first use.
  // Characters of the form name other than ASCII letters, digits and "_" are
  // written as "$" and two hexadecimal digits so that the name stays a
  // JavaScript identifier.
  TZMQJavaFunction& SubmitFunction(std::string_view form);
  // OnSubmit="javascript:return submit_...(this);" for a form with checks,
  // else the empty text.
  std::string FormAttribute(std::string_view form) const;

  // The script element for tag_script. tagParams are the tag's name=value
  // parameters: "partial" (non-empty: leave the element open and end with a
  // blank), "library" (non-empty: emit the whole library); the others become
  // attributes of the element. scriptLines are emitted first, each ended by
  // CR LF. Returns the empty text when there is nothing to emit.
  std::string ScriptBlock(const TStringList& tagParams, const TStringList& scriptLines);

 private:
  struct FormEntry {
    std::string form;
    TZMQJavaFunction* submit;
  };
  const FormEntry* FindForm(std::string_view form) const;
  void ComputeMarks(bool library);

  TZMQJavaFunctions functions_;
  std::vector<FormEntry> forms_;
};

}  // namespace vorlin
