// What every action plug-in needs of its surroundings: its own folder (where
// its templates lie), the request's database connection and its session.
#pragma once

#include <string>

#include "platform/db/Command.h"
#include "platform/core/StringList.h"
#include "platform/db/ConnectionPool.h"
#include "plugins/contract/IActionsBase.h"
#include "plugins/contract/IActionsClass.h"

namespace vorlin {

// The folder of the library this code is linked into, with a trailing "/".
std::string PluginFolder();

// The full path of a template file in the plug-in's folder.
std::string PluginTemplatePath(const std::string& fileName);

// The path of an existing template file; raises "Soubor s templátem
// nenalezen (<path>)" when it is missing.
std::string RequirePluginTemplate(const std::string& fileName);

// A plug-in page's template cut at its lines containing TEMPLATEDIVIDER
// (which are dropped) into the part before the rows, the part repeated for
// each row and the part after them. Raises "Soubor s templátem nenalezen
// (<path>)" when the file cannot be read.
struct TTemplateSections {
  std::string head, row, foot;
};
TTemplateSections ReadTemplateSections(const std::string& path);

// A read-write connection made from the request's connection string, default
// catalog and command time-out. Raises "Akce nemá připojení k databázi" when
// the request has no connection string, and when the context refuses one of
// them or the database cannot be reached.
TPooledConnection OpenContextConnection(IVorlinRegisteredRequestContext& context);

// The request's session identifier.
std::string ContextSessionID(IVorlinRegisteredRequestContext& context);

// The session code of the day serial (days since 30 December 1899).
int32_t ContextSessionCode(IVorlinRegisteredRequestContext& context, int32_t daySerial);

// Raises "Security code verification failed" unless the request field code
// is the session's code of today or of yesterday.
void CheckSecurityCode(IVorlinRegisteredRequestContext& context, const TActionStrings& requestFields);

// An input parameter of a command, bound by name.
TParameter InputParameter(std::string name, TFieldType type, TDbValue value);
// Sets type and value of each named parameter of the command's text.
void BindParameters(TADOCommand& command, std::vector<TParameter> values);

// The rows of a text with its named parameters bound.
std::unique_ptr<TDataSet> OpenBound(TADOConnection& connection, const std::string& sql,
                                    std::vector<TParameter> parameters);
// Runs a text with its named parameters bound; returns the rows it touched.
int64_t ExecuteBound(TADOConnection& connection, const std::string& sql, std::vector<TParameter> parameters);

// Float and BCD columns shown as "###,##0.00", as every plug-in page shows
// money and hours.
void SetDecimalDisplayFormat(TDataSet& rows);

// A column's tag on a plug-in page: a memo column with blanks as
// non-breaking spaces unless the tag's softspaces is "1" and line breaks as
// <br> unless its softreturns is "1"; any other column as its display text;
// both HTML-encoded.
std::string ColumnTagText(const TField& field, const TStringList& tagParams);

// A status of one of the context's calls that is a failure raises an error
// naming the call.
void CheckContextCall(HRESULT status, const char* call);

}  // namespace vorlin
