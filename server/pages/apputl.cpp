/*
 * Prepares page statements for the data layer. RemoveBlockComments and Trim normalise the text,
 * and the constructor sorts it into a select or an execute command and fixes its cursor type. Open
 * or OpenWindow then runs the command, whose parameters the caller binds in between.
 */
#include "server/pages/apputl.h"

#include <stdexcept>

#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {

constexpr std::string_view kSelectWord = "select";
constexpr std::string_view kExecuteWord = "execute";

// Begins with word (case ignored) and is longer than it.
bool BeginsWithWord(std::string_view text, std::string_view word) {
  // The strict length test rejects the bare word, so "select" on its own is an unknown statement.
  return text.size() > word.size() && StartsText(word, text);
}

}  // namespace

TCursorType EffectiveCursorType(TCursorLocation location, TCursorType type) {
  return location == TCursorLocation::clUseServer && type == TCursorType::ctOpenForwardOnly
             ? TCursorType::ctOpenForwardOnly
             : TCursorType::ctStatic;
}

std::string RemoveBlockComments(std::string_view text) {
  if (text.size() < 3) return std::string(text);
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find("/*", pos);
    if (open == std::string_view::npos) {
      result.append(text.substr(pos));
      break;
    }
    result.append(text.substr(pos, open - pos));
    const size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    pos = close + 2;
  }
  return result;
}

tVorlinPreparedAdodatasetObject::tVorlinPreparedAdodatasetObject(TADOConnection& connection, std::string_view sql,
                                                                 TCursorType cursorType)
    : kind_(TStatementKind::skSelect), cursorType_(cursorType), command_(connection) {
  const std::string statement = Trim(RemoveBlockComments(sql));
  if (BeginsWithWord(statement, kSelectWord)) {
    command_.SetCommandText(statement);
  } else if (BeginsWithWord(statement, kExecuteWord)) {
    kind_ = TStatementKind::skExecute;
    cursorType_ = TCursorType::ctStatic;
    // Drops the seven letters of the word, then trims: "EXECUTE  p 1" becomes the command "p 1".
    command_.SetCommandText(Trim(std::string_view(statement).substr(kExecuteWord.size())));
  } else {
    // A statement that is empty after trimming also ends here.
    throw std::runtime_error("unknown SQL type ");
  }
}

std::unique_ptr<TDataSet> tVorlinPreparedAdodatasetObject::OpenWindow(const TPageOfCount& pageOf) {
  if (kind_ != TStatementKind::skSelect || cursorType_ != TCursorType::ctStatic || MaxRecords > 0) return nullptr;
  return command_.OpenWindow(pageOf);
}

std::unique_ptr<TDataSet> tVorlinPreparedAdodatasetObject::Open(const TRowWindowChoice& chooseWindow) {
  // An execute statement always gets a default window choice, whatever the caller passes.
  return command_.Open(cursorType_, MaxRecords, kind_ == TStatementKind::skSelect ? chooseWindow : TRowWindowChoice());
}

}  // namespace vorlin
