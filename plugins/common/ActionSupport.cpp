/*
 * Helpers shared by action plug-ins: finding the plug-in's folder and templates, splitting a
 * template into head, row and foot, binding named parameters to commands, formatting columns for
 * pages, and reaching the request context's connection, session and security code. Every context
 * call goes through CheckContextCall, so a failing status becomes an exception that names the
 * call.
 */
#include "plugins/common/ActionSupport.h"

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "platform/core/DateTime.h"

namespace vorlin {

std::string PluginFolder() {
  // Any address inside this library names the library's file.
  Dl_info info{};
  // The file name from dladdr may be relative, so it is made absolute before its folder is taken.
  if (dladdr(reinterpret_cast<void*>(&PluginFolder), &info) == 0 || info.dli_fname == nullptr) {
    throw std::runtime_error("The plug-in cannot find its own library");
  }
  std::string folder = std::filesystem::absolute(info.dli_fname).parent_path().string();
  // parent_path has no trailing slash except at the root, so "/opt/x/lib.so" gives "/opt/x/" and a
  // library in "/" keeps "/".
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

std::string PluginTemplatePath(const std::string& fileName) { return PluginFolder() + fileName; }

std::string RequirePluginTemplate(const std::string& fileName) {
  std::string path = PluginTemplatePath(fileName);
  std::error_code error;
  // The error_code overload reports an unreachable path as not a regular file instead of throwing,
  // so that case also raises the template message.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw std::runtime_error("Soubor s templátem nenalezen (" + path + ")");
  }
  return path;
}

TTemplateSections ReadTemplateSections(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Soubor s templátem nenalezen (" + path + ")");
  std::array<std::string, 3> sections;
  size_t section = 0;
  std::string line;
  // Binary mode keeps any "\r" at line ends, and each kept line gets "\n". Lines A, divider, B,
  // divider, C, divider, D give head "A\n", row "B\n" and foot "C\nD\n": dividers after the second
  // are dropped and the rest stays in the foot.
  while (std::getline(file, line)) {
    if (line.find("TEMPLATEDIVIDER") != std::string::npos) {
      if (section < 2) ++section;
      continue;
    }
    sections[section] += line + "\n";
  }
  return {sections[0], sections[1], sections[2]};
}

TParameter InputParameter(std::string name, TFieldType type, TDbValue value) {
  return {std::move(name), type, 0, 0, TParameterDirection::pdInput, std::move(value)};
}

void BindParameters(TADOCommand& command, std::vector<TParameter> values) {
  for (TParameter& value : values) {
    // Each value is matched by name to a parameter of the command text and moved into it.
    TParameter& parameter = command.Parameters().ParamByName(value.Name);
    parameter.DataType = value.DataType;
    parameter.Value = std::move(value.Value);
  }
}

std::unique_ptr<TDataSet> OpenBound(TADOConnection& connection, const std::string& sql,
                                    std::vector<TParameter> parameters) {
  TADOCommand command(connection);
  command.SetCommandText(sql);
  BindParameters(command, std::move(parameters));
  return command.Open();
}

int64_t ExecuteBound(TADOConnection& connection, const std::string& sql, std::vector<TParameter> parameters) {
  TADOCommand command(connection);
  command.SetCommandText(sql);
  BindParameters(command, std::move(parameters));
  return command.Execute();
}

void SetDecimalDisplayFormat(TDataSet& rows) {
  for (int i = 0; i < rows.FieldCount(); ++i) {
    TFieldType type = rows.Fields(i).DataType();
    if (type == TFieldType::ftFloat || type == TFieldType::ftCurrency || type == TFieldType::ftBCD ||
        type == TFieldType::ftFMTBcd) {
      // Float, currency and both BCD types get two decimals with thousands grouping; other columns
      // keep their own format.
      rows.Fields(i).DisplayFormat = "###,##0.00";
    }
  }
}

std::string ColumnTagText(const TField& field, const TStringList& tagParams) {
  TFieldType type = field.DataType();
  if (type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo) {
    // softspaces and softreturns are compared with "1" exactly, so a value of "true" still leaves
    // blanks and line breaks converted.
    return HtmlMemoText(&field, tagParams.Values("softspaces") != "1", tagParams.Values("softreturns") != "1");
  }
  return HtmlFieldText(&field, 0);
}

void CheckContextCall(HRESULT status, const char* call) {
  if (Failed(status)) throw std::runtime_error(std::string(call) + " failed with " + HResultText(status));
}

TPooledConnection OpenContextConnection(IVorlinRegisteredRequestContext& context) {
  Variant connectionString;
  // The flag 0 asks for the read-write connection string.
  CheckContextCall(context.ircConnectionString(0, &connectionString), "ircConnectionString");
  // A server without a database for the application hands over nothing.
  if (connectionString.AsText().empty()) throw std::runtime_error("Akce nemá připojení k databázi");
  Variant catalog;
  CheckContextCall(context.ircDefaultCatalog(&catalog), "ircDefaultCatalog");
  int32_t timeout = 0;
  CheckContextCall(context.ircCommandTimeout(&timeout), "ircCommandTimeout");
  return CreateADOConnection(connectionString.AsText(), catalog.AsText(), timeout);
}

std::string ContextSessionID(IVorlinRegisteredRequestContext& context) {
  Variant session;
  CheckContextCall(context.ircSessionID(&session), "ircSessionID");
  return session.AsText();
}

int32_t ContextSessionCode(IVorlinRegisteredRequestContext& context, int32_t daySerial) {
  int32_t code = 0;
  CheckContextCall(context.ircSessionIDHash(daySerial, &code), "ircSessionIDHash");
  return code;
}

void CheckSecurityCode(IVorlinRegisteredRequestContext& context, const TActionStrings& requestFields) {
  std::string typed = requestFields.Value("code");
  // Now() counts days with the time of day as a fraction, so 45000.75 gives today as 45000 and
  // yesterday as 44999. A code issued just before midnight therefore still passes after it.
  auto today = static_cast<int32_t>(std::floor(Now()));
  for (int32_t day : {today, today - 1}) {
    // An empty field never passes, and the match is on exact text, so " 1234" or "01234" fails
    // against the code 1234.
    if (!typed.empty() && typed == std::to_string(ContextSessionCode(context, day))) return;
  }
  throw std::runtime_error("Security code verification failed");
}

}  // namespace vorlin
