// A field of a data set: the definition of one column and access to its value
// in the data set's current record.
#pragma once

#include <string>

#include "platform/db/Backend.h"
#include "platform/db/DbValue.h"
#include "platform/db/FieldTypes.h"

namespace vorlin {

class TDataSet;

class TField {
 public:
  TField(TDataSet& owner, TColumnDef def, int index) : owner_(owner), def_(std::move(def)), index_(index) {}
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }
  int Precision() const { return def_.Precision; }
  int Scale() const { return def_.Scale; }
  int Index() const { return index_; }
  // The data set whose column this is, for the other fields of the record.
  TDataSet& DataSet() const { return owner_; }
  bool IsBlob() const;
  bool IsNumeric() const;

  // Display settings. DisplayFormat: a FormatFloat format for numbers, a
  // FormatDateTime format for dates. DisplayValues: "true text;false text"
  // of a Boolean field.
  std::string DisplayFormat;
  std::string DisplayValues;

  // The value in the current record; Null when the data set has no record.
  const TDbValue& Value() const;
  bool IsNull() const { return Value().IsNull(); }
  std::string AsString() const { return Value().AsString(); }
  int64_t AsInteger() const { return Value().AsInteger(); }
  double AsFloat() const { return Value().AsFloat(); }
  bool AsBoolean() const { return Value().AsBoolean(); }
  TDateTime AsDateTime() const { return Value().AsDateTime(); }
  // The text shown to users, by the process's format settings: numbers with
  // the decimal separator (or DisplayFormat), dates in the short date format,
  // times in the long time format, a Boolean by DisplayValues ("True;False"
  // when empty), memo text in full, a binary BLOB as "(BLOB)". Null shows "".
  std::string DisplayText() const;

  // Sets the value in the record being appended (TDataSet::Append).
  void SetValue(TDbValue value);

 private:
  TDataSet& owner_;
  TColumnDef def_;
  int index_;
};

}  // namespace vorlin
