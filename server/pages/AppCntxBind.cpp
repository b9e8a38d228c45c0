// Parameter binding of the evidence pages: every value a statement needs
// from the request, the session, the model or the account travels as a
// bound parameter, never as text of the statement.
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/html/acgiLow.h"
#include "common/model/ObjModel.h"
#include "common/model/UserObjects.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Command.h"
#include "server/pages/AppCntx.h"

namespace vorlin {

namespace {

const char* const kParamWithoutType = "Unexpected. Param %s has not assigned type in the definition list";
const char* const kUnknownParamValue = "Unknown value for param %s";
const char* const kUploadTooLarge =
    "Uploadovaný soubor je příliš velký (%s ,%d kb). Maximální povolená velikost souboru je %d kb";
// The date form users type whatever the server's short date format is.
const char* const kCzechDateFormat = "d.m.yyyy";

// Fills the "%s" and "%d" places of a message in order.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
        value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Browsers may send a file's full client path, with either separator.
size_t NameStart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}
std::string FileNameOnly(std::string_view path) { return std::string(path.substr(NameStart(path))); }
std::string FileDirectory(std::string_view path) {
  const size_t start = NameStart(path);
  return start == 0 ? std::string() : std::string(path.substr(0, start - 1));
}
std::string FileExtension(std::string_view path) {
  const std::string name = FileNameOnly(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool IsIntegerType(TFieldType type) {
  using T = TFieldType;
  return type == T::ftSmallint || type == T::ftInteger || type == T::ftWord || type == T::ftAutoInc;
}

TDbValue NumberValue(const TNumberValue& number) {
  return number.IsInteger ? TDbValue(number.Integer) : TDbValue(number.Float);
}

// A parameter back to what the statement's text alone says of it.
void ResetParam(TParameter& param, TFieldType suffixType) {
  param.DataType = suffixType;
  if (param.Direction != TParameterDirection::pdOutput) param.Value = TDbValue();
}

// Binds the parameters of one statement for an evidence context.
class TEvidenceParamBinder {
 public:
  explicit TEvidenceParamBinder(TVorlinEvidenceContext& context) : context_(context) {}

  void Bind(TParameter& param) {
    // The data layer takes a ":NAME.Type" suffix off the name and makes
    // it the parameter's type.
    const TFieldType suffixType = param.DataType;
    const std::string& base = param.Name;
    if (SameText(base, "PID") && BindKey(param, context_.GetPID(), suffixType)) return;
    if (SameText(base, "PID2") && BindKey(param, context_.GetPID2(), suffixType)) return;
    if (BindIdentity(param)) return;
    const TParamDef* definition = context_.EvidenceItem ? context_.EvidenceItem->FindParamDef(base) : nullptr;
    if (definition) return BindDefinition(param, *definition, suffixType);
    ResetParam(param, suffixType);
    if (BindUploads(param)) return;
    BindRequestValue(param);
  }

  // SESSID, EVIDENCEID and DETAILID stand where a quoted identity could be
  // written: their text goes with no type of its own, so the database takes
  // the type from where it stands, as it does for a quoted text (a text
  // column compares it as text, a uuid column as an identity).
  bool BindIdentity(TParameter& param) {
    std::string id;
    if (SameText(param.Name, "SESSID")) id = context_.SessionID();
    else if (SameText(param.Name, "EVIDENCEID")) id = context_.EvidenceItem ? context_.EvidenceItem->InstanceID() : "";
    else if (SameText(param.Name, "DETAILID")) id = context_.DetailPage ? context_.DetailPage->InstanceID() : "";
    else return false;
    param.DataType = TFieldType::ftUnknown;
    param.Value = id.empty() ? TDbValue() : TDbValue(id);
    return true;
  }

 private:
  bool BindKey(TParameter& param, const std::string& key, TFieldType suffixType) {
    if (key.empty()) return false;
    if (suffixType == TFieldType::ftUnknown) {
      if (StrIsNumber(key)) param.DataType = TFieldType::ftInteger;
      else if (IsGUIDString(key)) param.DataType = TFieldType::ftGuid;
    }
    param.Value = key;
    return true;
  }

  void BindDefinition(TParameter& param, const TParamDef& definition, TFieldType suffixType) {
    const TParamTypeDef* type = definition.ParamType();
    if (!type) throw std::runtime_error(FormatMessage(kParamWithoutType, {param.Name}));
    param.DataType = definition.ParamDataType;
    if (type->IsHtmlFilterParam) {
      TVorlinEvidenceContext::SetParamFromText(param, context_.FilterValue(*type, param.Name), suffixType);
      return;
    }
    const TAccountParameter* value =
        context_.Account ? context_.Account->ParameterValues.FindParam(param.Name) : nullptr;
    if (!value) throw std::runtime_error(FormatMessage(kUnknownParamValue, {param.Name}));
    param.DataType = value->DataType;
    param.Size = value->Size;
    param.Precision = value->Precision;
    param.Direction = value->Direction;
    if (value->Value.empty()) param.Value = TDbValue();
    else TVorlinEvidenceContext::SetParamFromText(param, value->Value, suffixType);
  }

  // True when a file of the request supplied the parameter.
  bool BindUploads(TParameter& param) {
    bool matched = false;
    for (const TWebRequestFile& file : context_.Request.Files()) {
      if (param.Name == file.FieldName) {
        BindFileContent(param, file);
        return true;
      }
      if (BindFileProperty(param, file)) matched = true;
    }
    return matched;
  }

  void BindFileContent(TParameter& param, const TWebRequestFile& file) {
    if (param.DataType == TFieldType::ftUnknown) param.DataType = TFieldType::ftBlob;
    if (file.FileName.empty()) return;
    const int64_t limit = context_.VorlinOptions().UploadStreamSizeLimit;
    const int64_t size = static_cast<int64_t>(file.Bytes.size());
    if (limit > 0 && size > limit * 1024)
      throw std::runtime_error(
          FormatMessage(kUploadTooLarge, {file.FileName, std::to_string(size / 1024), std::to_string(limit)}));
    param.Value = TBytes{file.Bytes};
  }

  static bool BindFileProperty(TParameter& param, const TWebRequestFile& file) {
    const std::string& name = param.Name;
    std::string value;
    if (name == "File_Filename_" + file.FieldName) value = FileNameOnly(file.FileName);
    else if (name == "File_Fileext_" + file.FieldName) value = FileExtension(file.FileName);
    else if (name == "File_Filepath_" + file.FieldName) value = file.FileName;
    else if (name == "File_Filedir_" + file.FieldName) value = FileDirectory(file.FileName);
    else if (name == "File_ContentType_" + file.FieldName) value = file.ContentType;
    else return false;
    param.Value = value;
    if (param.DataType == TFieldType::ftUnknown) param.DataType = TFieldType::ftString;
    return true;
  }

  void BindRequestValue(TParameter& param) {
    const std::string text = context_.RequestFields().Values(param.Name);
    if (text.empty()) {
      if (param.DataType == TFieldType::ftBoolean) param.Value = false;
      return;
    }
    TNumberValue number;
    if (isNumericDataType(param.DataType)) {
      param.Value = NumberFromString(text, number) ? NumberValue(number) : TDbValue(text);
    } else if (IsTemporalDataType(param.DataType)) {
      param.Value = DateValue(text);
    } else if (param.DataType != TFieldType::ftUnknown) {
      param.Value = text;
    } else if (NumberFromString(text, number)) {
      param.Value = NumberValue(number);
    } else {
      if (IsGUIDString(text)) param.DataType = TFieldType::ftGuid;
      param.Value = text;
    }
  }

  static TDbValue DateValue(const std::string& text) {
    TDateTime date = DateFromFormat(FormatSettings().ShortDateFormat, text);
    if (date == 0) date = DateFromFormat(kCzechDateFormat, text);
    return date == 0 ? TDbValue(text) : TDbValue(TDateValue{date});
  }

  TVorlinEvidenceContext& context_;
};

double FloatFromText(std::string_view text) {
  const std::string trimmed = Trim(text);
  double value = 0;
  if (TryTextToFloat(trimmed, value, '.')) return value;
  return StrToFloat(trimmed);
}

}  // namespace

void TVorlinEvidenceContext::BindParameters(TADOCommand& command) {
  TEvidenceParamBinder binder(*this);
  for (TParameter& param : command.Parameters().Items()) binder.Bind(param);
}

bool TVorlinEvidenceContext::BindIdentityParameter(TParameter& param) {
  return TEvidenceParamBinder(*this).BindIdentity(param);
}

std::string TVorlinEvidenceContext::FilterValue(const TParamTypeDef& type, std::string_view name) {
  std::string value = RequestFields().Values(name);
  if (!value.empty()) return value;
  return type.DefaultFilterValue(name, TStringList());
}

void TVorlinEvidenceContext::SetParamFromText(TParameter& param, std::string_view text, TFieldType suffixType) {
  using T = TFieldType;
  if (text.empty()) {
    // The null keeps its type: PostgreSQL refuses "(:stav is null or ...)"
    // when it cannot tell the type of a bare null.
    if (param.DataType == T::ftBoolean) param.Value = false;
    else ResetParam(param, suffixType == T::ftUnknown ? param.DataType : suffixType);
    return;
  }
  if (IsIntegerType(param.DataType)) {
    param.Value = StrToInt(text);
  } else if (param.DataType == T::ftBoolean) {
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    param.Value = (first >= '1' && first <= '9') || first == 'A' || first == 'T' || first == 'Y';
  } else if (param.DataType == T::ftFloat || param.DataType == T::ftCurrency || param.DataType == T::ftBCD) {
    param.Value = FloatFromText(text);
  } else if (param.DataType == T::ftDate || param.DataType == T::ftDateTime) {
    // Accounts keep their dates as ISO 8601 (the account import writes
    // them so); people type them in the regional form.
    TDateTime date = 0;
    param.Value = TDateValue{ParseIsoDateTime(text, date) ? date : StrToDateTime(text)};
  } else {
    param.Value = std::string(text);
  }
}

}  // namespace vorlin
