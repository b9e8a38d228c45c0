// An expression whose identifiers are the fields of a data set.
//
// Every field of a number, Boolean, date, time or text type becomes a
// zero-operand operation named after the field (blanks replaced by "_",
// upper case) in the group "Fields of <name> dataset", searched before the
// built-in library. Its type: number for integer, float, currency, BCD and
// auto-increment fields, Boolean for Boolean fields, date for date, time and
// date-time fields, string otherwise. Its value, read once per evaluation,
// is the field's value in the data set's current record; null when the data
// set is closed (detached) or the field is missing from the data set bound.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/model/Expression.h"
#include "common/model/ExpressionLibrary.h"
#include "platform/db/DataSet.h"

namespace vorlin {

class tDatasetExpression : public TExpression {
 public:
  // dataSet may be null (no field identifiers). groupName replaces the
  // default group "Fields of <dataSetName> dataset" when not empty.
  tDatasetExpression(TDataSet* dataSet, std::string_view dataSetName, std::string_view groupName = {});

  // Binds the identifiers to the fields of the same names in dataSet; null
  // closes it (every field identifier is then null). The data set must
  // outlive the binding.
  void SetDataSet(TDataSet* dataSet);
  TDataSet* DataSet() const { return dataSet_; }

  // The identifier of a field name: blanks become "_", upper case.
  static std::string IdentifierOf(std::string_view fieldName);
  // The expression type of a field type; etNone for types that give no identifier.
  static TExprType TypeOfField(TFieldType type);

 private:
  TExprValue FieldValue(size_t index) const;

  TOperationTable fields_;
  std::vector<std::string> fieldNames_;  // per identifier, as the data set names the field
  std::vector<TExprType> fieldTypes_;
  std::vector<const TField*> bound_;     // per identifier, in the bound data set
  TDataSet* dataSet_ = nullptr;
};

}  // namespace vorlin
