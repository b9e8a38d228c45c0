// The text that "vorlin_model info" prints about a loaded model, and the
// masking of passwords in connection strings that it relies on.
#pragma once

#include <string>
#include <string_view>

namespace vorlin {

class TInetMgrModel;

// The connection string with the value of every "Password" or "Pwd" item
// (name compared without regard to ASCII case, blanks around it ignored)
// replaced by "***"; an empty value stays empty. A value may be quoted with
// '"' or '\'' (a doubled quote stands for one) or braced with "{...}" ("}}"
// for one '}'), so it may hold ';'. A quote or brace that never closes
// hides the rest of the string: a password is never shown in part.
std::string MaskConnectionPasswords(std::string_view connectionString);

// A summary of a model loaded from both halves: the counts; each
// application type with its roles, each role's evidence items with their
// parameters, detail pages, detail switches and actions; the accounts with
// their roles; the four connection strings with passwords masked. One item
// per line, nested items indented by two spaces, names in double quotes.
std::string ModelSummary(const TInetMgrModel& model);

}  // namespace vorlin
