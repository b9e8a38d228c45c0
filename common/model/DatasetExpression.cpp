/*
 * Exposes a dataset's fields to formula expressions. The constructor registers one cached function
 * per field of a supported type, named by the uppercased field name with spaces turned into
 * underscores. Each function's routine reads the current record through a field pointer that
 * SetDataSet binds. Field names and types are fixed at construction; SetDataSet can rebind the
 * same names to another dataset, and fields it cannot find evaluate to the empty value.
 */
#include "common/model/DatasetExpression.h"

#include "common/model/ExprText.h"
#include "platform/db/DbError.h"

namespace vorlin {

tDatasetExpression::tDatasetExpression(TDataSet* dataSet, std::string_view dataSetName, std::string_view groupName)
    : TExpression(BuiltInOperations()), fields_(&BuiltInOperations()) {
  BindTable(fields_);
  // With no group name given, dataset "Orders" yields the group "Fields of Orders dataset".
  const std::string group =
      groupName.empty() ? "Fields of " + std::string(dataSetName) + " dataset" : std::string(groupName);
  // A null dataset registers no fields.
  for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
    const TField& field = dataSet->Fields(i);
    const TExprType type = TypeOfField(field.DataType());
    // Skipped fields take no index, so an index numbers the kept fields in fieldNames_,
    // fieldTypes_ and bound_, not the dataset's field positions.
    if (type == etNone) continue;
    const size_t index = fieldNames_.size();
    fieldNames_.push_back(field.FieldName());
    fieldTypes_.push_back(type);
    TOperationDef def;
    def.Name = IdentifierOf(field.FieldName());
    def.Kind = okFunction | okCached;
    // The routine ignores its arguments and reads the current record through the captured index.
    def.Routine = [this, index](std::span<const TExprValue>) { return FieldValue(index); };
    def.Group = group;
    def.ResultType = type;
    fields_.Add(std::move(def));
  }
  SetDataSet(dataSet);
}

void tDatasetExpression::SetDataSet(TDataSet* dataSet) {
  dataSet_ = dataSet;
  // Resets every binding to null first, so names left unbound by a null or different dataset read
  // as empty.
  bound_.assign(fieldNames_.size(), nullptr);
  if (!dataSet) return;
  // Binding is by name, so a dataset lacking a field leaves its entry null.
  for (size_t i = 0; i < fieldNames_.size(); ++i) bound_[i] = dataSet->FindField(fieldNames_[i]);
}

std::string tDatasetExpression::IdentifierOf(std::string_view fieldName) {
  // For example, "Unit price" becomes "UNIT PRICE" and then "UNIT_PRICE"; only spaces are
  // replaced.
  std::string name = Utf8UpperCase(fieldName);
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

TExprType tDatasetExpression::TypeOfField(TFieldType type) {
  using T = TFieldType;
  switch (type) {
    case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftFloat: case T::ftCurrency: case T::ftBCD:
    case T::ftAutoInc: case T::ftLargeint: case T::ftFMTBcd:
      return etNumber;
    case T::ftBoolean:
      return etBoolean;
    case T::ftDate: case T::ftTime: case T::ftDateTime: case T::ftTimeStamp:
      return etDate;
    // Text columns of an embedded database come as memo fields; they are
    // strings to a formula as much as fixed-length ones.
    case T::ftString: case T::ftFixedChar: case T::ftWideString: case T::ftGuid: case T::ftMemo: case T::ftFmtMemo:
      return etString;
    default:
      return etNone;
  }
}

TExprValue tDatasetExpression::FieldValue(size_t index) const {
  const TField* field = bound_[index];
  // A missing binding and a NULL value both yield the default TExprValue.
  if (!field) return {};
  const TDbValue& value = field->Value();
  if (value.IsNull()) return {};
  try {
    switch (fieldTypes_[index]) {
      case etNumber: return TExprValue::Number(value.AsFloat());
      case etBoolean: return TExprValue::Boolean(value.AsBoolean());
      case etDate: return TExprValue::Date(value.AsDateTime());
      default: return TExprValue::String(value.AsString());
    }
  } catch (const EDatabaseError&) {
    // A stored value that does not convert (an embedded database keeps any
    // value in any column).
    throw EExprEvalError(kExprConvertError);
  }
}

}  // namespace vorlin
