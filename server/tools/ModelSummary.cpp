/*
 * Builds the text of a model summary and masks passwords in connection strings.
 * MaskConnectionPasswords walks a string item by item, using ValueEnd and QuotedValueEnd to find
 * where a value ends, whether it is plain, quoted or braced. ModelSummary appends lines to one
 * output string in a fixed order: counts, definitions, accounts, connections. Each helper adds its
 * indented lines through Line.
 */
#include "server/tools/ModelSummary.h"

#include "common/model/ObjModel.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

// The index just past the closing mark of a quoted (or braced) value that
// opens at start; npos when it never closes. A doubled closing mark stands
// for one and does not close.
size_t QuotedValueEnd(std::string_view s, size_t start, char close) {
  // Example with close '\'' on 'a''b';x from 0: the pair at 2 and 3 is skipped, and the quote at 5
  // closes, giving 6, the index of the ';'.
  for (size_t i = start + 1; i < s.size(); ++i) {
    if (s[i] != close) continue;
    if (i + 1 < s.size() && s[i + 1] == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// The index of the ';' that ends the value beginning at from, or s.size().
size_t ValueEnd(std::string_view s, size_t from) {
  size_t start = from;
  while (start < s.size() && static_cast<unsigned char>(s[start]) <= ' ') ++start;
  if (start < s.size() && (s[start] == '"' || s[start] == '\'' || s[start] == '{')) {
    size_t after = QuotedValueEnd(s, start, s[start] == '{' ? '}' : s[start]);
    // An unclosed mark makes the value run to the end of the string, which is how the rest of the
    // string gets hidden.
    if (after == std::string_view::npos) return s.size();
    from = after;
  }
  // Searching from the end of the closing mark lets a quoted value contain ';'. Text after the
  // mark, up to the next ';', still belongs to the value.
  size_t semi = s.find(';', from);
  return semi == std::string_view::npos ? s.size() : semi;
}

bool IsPasswordItem(std::string_view name) {
  name = TrimView(name);
  // Compares the trimmed item name, so "password" and " PWD " both match.
  return SameText(name, "Password") || SameText(name, "Pwd");
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void Line(std::string& out, int depth, std::string_view text) {
  // Two spaces for each level of depth.
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += text;
  out += '\n';
}

void ItemLines(std::string& out, int depth, const TEvidenceItem& item) {
  Line(out, depth, "Evidence item " + Quoted(item.EvidenceName) + (item.IsShown() ? "" : " (hidden)"));
  const auto& params = item.ParamDefs();
  for (int i = 0; i < params.Count(); ++i) Line(out, depth + 1, "Parameter " + Quoted(params.Items(i).ParamName));
  const auto& pages = item.DetailPages();
  for (int i = 0; i < pages.Count(); ++i)
    Line(out, depth + 1, "Detail page " + Quoted(pages.Items(i).EvidenceDetailName));
  const auto& switches = item.DetailPageSwitches();
  for (int i = 0; i < switches.Count(); ++i)
    Line(out, depth + 1, "Detail switch " + Quoted(switches.Items(i).EvidenceDetailSwitchName));
  const auto& actions = item.Actions();
  for (int i = 0; i < actions.Count(); ++i)
    Line(out, depth + 1, "Action " + Quoted(actions.Items(i).EvidenceActionName));
}

void RoleLines(std::string& out, int depth, const TApplicationRole& role, std::string_view suffix = {}) {
  Line(out, depth, "Role " + Quoted(role.RoleName) + std::string(suffix));
  const auto& items = role.EvidenceItems();
  for (int i = 0; i < items.Count(); ++i) ItemLines(out, depth + 1, items.Items(i));
}

void DefinitionLines(std::string& out, const TInetMgrModel& model) {
  const auto& types = model.ApplicationTypes();
  for (int i = 0; i < types.Count(); ++i) {
    const TApplicationType& type = types.Items(i);
    std::string catalog = type.DefaultCatalog.empty() ? "" : ", default catalog " + Quoted(type.DefaultCatalog);
    Line(out, 0, "Application type " + Quoted(type.TypeName) + catalog);
    for (int r = 0; r < type.ApplicationRoles().Count(); ++r) RoleLines(out, 1, type.ApplicationRoles().Items(r));
  }
  // Roles whose type is missing would otherwise vanish from the summary.
  const auto& roles = model.ApplicationRoles();
  for (int i = 0; i < roles.Count(); ++i)
    if (!roles.Items(i).ApplicationType()) RoleLines(out, 0, roles.Items(i), " (no application type)");
}

void AccountLines(std::string& out, const TInetMgrModel& model) {
  const auto& accounts = model.UserAccounts();
  Line(out, 0, accounts.Count() == 0 ? "Accounts: none" : "Accounts:");
  for (int i = 0; i < accounts.Count(); ++i) {
    const TUserAccount& account = accounts.Items(i);
    const TApplicationRole* role = account.Role();
    Line(out, 1,
         "Account " + Quoted(account.AccountName) + ", user " + Quoted(account.Username) + ", role " +
             (role ? Quoted(role->RoleName) : std::string("(none)")));
  }
}

std::string ConnectionText(const std::string& text) {
  // An empty string shows as (none), so a line never ends with an empty value.
  return text.empty() ? std::string("(none)") : MaskConnectionPasswords(text);
}

void ConnectionLines(std::string& out, const TInetMgrModel& model) {
  const TConnectionManager& definition = model.DefinitionConnection();
  const TConnectionManager& user = model.UserConnection();
  Line(out, 0, "Connections:");
  Line(out, 1, "Definition, read/write: " + ConnectionText(definition.RW_ConnectionString));
  Line(out, 1, "Definition, read-only: " + ConnectionText(definition.R_ConnectionString));
  Line(out, 1, "User, read/write: " + ConnectionText(user.RW_ConnectionString));
  Line(out, 1, "User, read-only: " + ConnectionText(user.R_ConnectionString));
}

}  // namespace

std::string MaskConnectionPasswords(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t eq = s.find_first_of("=;", i);
    // An item with no '=' before the next ';' is copied with its ';', and so is a tail with no '='
    // at all.
    if (eq == std::string_view::npos || s[eq] == ';') {  // an item without a value
      size_t end = eq == std::string_view::npos ? s.size() : eq + 1;
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    out.append(s.substr(i, eq + 1 - i));
    // Example: "Pwd = 'a;b';User=x" becomes "Pwd =***;User=x". The name "Pwd " trims to Pwd, and
    // the value " 'a;b'" runs to the ';' after the closing quote and is replaced whole, with its
    // leading blank.
    size_t end = ValueEnd(s, eq + 1);
    std::string_view value = s.substr(eq + 1, end - eq - 1);
    // Only a non-blank value is masked, so "Pwd=;" stays as it is.
    if (IsPasswordItem(s.substr(i, eq - i)) && !TrimView(value).empty())
      out += "***";
    else
      out.append(value);
    // The ';' is written back only when one ended the value, so a string without a trailing ';'
    // gains none. i then steps past that ';'.
    if (end < s.size()) out += ';';
    i = end + 1;
  }
  return out;
}

std::string ModelSummary(const TInetMgrModel& model) {
  std::string out;
  // The counts come from the model's top-level lists rather than from walking the nesting below.
  Line(out, 0,
       "Application types: " + std::to_string(model.ApplicationTypes().Count()) +
           ", roles: " + std::to_string(model.ApplicationRoles().Count()) +
           ", evidence items: " + std::to_string(model.EvidenceItems().Count()) +
           ", accounts: " + std::to_string(model.UserAccounts().Count()));
  DefinitionLines(out, model);
  AccountLines(out, model);
  ConnectionLines(out, model);
  return out;
}

}  // namespace vorlin
