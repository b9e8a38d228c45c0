// One statement of a data page, prepared for its data set: block comments
// dropped, the kind of statement decided, the command handed out for
// parameter binding, then opened.
//
// The data layer runs every statement as a parameterised command; there is
// no separate data set object that holds a text before it opens. So:
// - a "select" statement becomes the command text as it stands and opens
//   with the cursor type asked for;
// - an "execute" statement runs the text after the word "execute" as its own
//   command (one or more statements separated by ";", run as one unit; the
//   rows of the last one become the data set). Its rows are always fetched
//   completely (a static data set), as a command's record set is.
//
// Connections: CreateADOConnection of the data layer (ConnectionPool.h) is
// the connection of these pages: the given string, default database and
// command time-out, READ COMMITTED isolation (the cursor stability of the
// databases served) and, since data sets fetch on the client, no server-side
// cursor state beyond a forward-only read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/Command.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/DataSet.h"

namespace vorlin {

// Where the rows of a data set are kept while it is read.
enum class TCursorLocation { clUseServer, clUseClient };

// The cursor type of the data layer for a location and type: rows read one
// by one from the server only for a server-side forward-only cursor; any
// other combination fetches the rows to the client (static).
TCursorType EffectiveCursorType(TCursorLocation location, TCursorType type);

// text without its block comments: every run from "/*" to the next "*/"
// (inclusive) is dropped; an unterminated comment runs to the end. Texts
// shorter than three characters come back unchanged.
std::string RemoveBlockComments(std::string_view text);

class tVorlinPreparedAdodatasetObject {
 public:
  enum class TStatementKind { skSelect, skExecute };

  // Prepares sql (comments removed) for a data set on connection. Raises
  // std::runtime_error "unknown SQL type " when the trimmed text neither
  // begins with "select" (and is at least seven characters long) nor with
  // "execute" (at least eight), letters compared without regard to case.
  tVorlinPreparedAdodatasetObject(TADOConnection& connection, std::string_view sql, TCursorType cursorType);

  TStatementKind Kind() const { return kind_; }
  // The command whose parameters are bound before Open.
  TADOCommand& Command() { return command_; }

  // At most this many rows are read; 0 (the start) means no limit.
  int MaxRecords = 0;

  // Runs the statement with its bound parameters and returns its rows. A
  // static data set of a "select" keeps the window that chooseWindow picks
  // (see TRowWindowChoice); an "execute" statement keeps every row, since
  // running it once more for other rows could repeat its changes.
  std::unique_ptr<TDataSet> Open(const TRowWindowChoice& chooseWindow = {});
  // A static data set of a select that TADOCommand::OpenWindow can ask for
  // one page: the rows counted by the database and only the page of pageOf
  // read. nullptr, having run nothing, for any other statement or with
  // MaxRecords set; Open then serves.
  std::unique_ptr<TDataSet> OpenWindow(const TPageOfCount& pageOf);

 private:
  TStatementKind kind_;
  TCursorType cursorType_;
  TADOCommand command_;
};

}  // namespace vorlin
