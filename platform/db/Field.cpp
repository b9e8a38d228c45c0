/*
 * Maps a column's declared TFieldType onto kind tests and display text. The value is read and
 * written through the owning TDataSet at this field's index, so each call sees the record the data
 * set currently points at.
 */
#include "platform/db/Field.h"

#include "platform/core/FormatSettings.h"
#include "platform/db/DataSet.h"

namespace vorlin {

bool TField::IsBlob() const {
  using T = TFieldType;
  switch (def_.DataType) {
    // Memo and Oracle character types count as BLOBs too, not only binary ones.
    case T::ftBlob: case T::ftMemo: case T::ftGraphic: case T::ftFmtMemo: case T::ftTypedBinary:
    case T::ftOraBlob: case T::ftOraClob: case T::ftBytes: case T::ftVarBytes:
      return true;
    default:
      return false;
  }
}

bool TField::IsNumeric() const {
  using T = TFieldType;
  switch (def_.DataType) {
    case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftLargeint: case T::ftAutoInc:
    case T::ftFloat: case T::ftCurrency: case T::ftBCD: case T::ftFMTBcd:
      return true;
    default:
      return false;
  }
}

const TDbValue& TField::Value() const { return owner_.CurrentValue(index_); }

void TField::SetValue(TDbValue value) { owner_.SetAppendValue(index_, std::move(value)); }

std::string TField::DisplayText() const {
  const TDbValue& v = Value();
  if (v.IsNull()) return {};
  using T = TFieldType;
  switch (def_.DataType) {
    case T::ftBoolean: {
      // The text is split at its first ';': "Yes;No" shows "Yes" or "No". A text without ';' shows
      // whole for true and as "" for false.
      std::string values = DisplayValues.empty() ? "True;False" : DisplayValues;
      size_t semi = values.find(';');
      if (v.AsBoolean()) return values.substr(0, semi);
      return semi == std::string::npos ? std::string() : values.substr(semi + 1);
    }
    case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftLargeint: case T::ftAutoInc:
      // A plain integer needs no formatting. A formatted integer, or an integer column delivered
      // in another shape, goes through the float path below.
      if (DisplayFormat.empty() && v.IsInteger()) return v.AsString();
      [[fallthrough]];
    case T::ftFloat: case T::ftCurrency: case T::ftBCD: case T::ftFMTBcd:
      // Bool, BLOB and date shapes leave the switch and show AsString.
      if (!v.IsInteger() && !v.IsFloat() && !v.IsText()) break;
      if (v.IsText() && DisplayFormat.empty()) {  // exact numerics keep their digits
        std::string s = v.AsString();
        size_t dot = s.find('.');
        // Only the first '.' is replaced and trailing zeros stay: "12.50" shows as "12,50" with a
        // ',' separator.
        if (dot != std::string::npos) s[dot] = FormatSettings().DecimalSeparator;
        return s;
      }
      return DisplayFormat.empty() ? FloatToStr(v.AsFloat()) : FormatFloat(DisplayFormat, v.AsFloat());
    case T::ftDate:
      if (v.IsDate()) return FormatDateTime(DisplayFormat.empty() ? "ddddd" : DisplayFormat, v.AsDateTime());
      break;
    case T::ftTime:
      if (v.IsDate()) return FormatDateTime(DisplayFormat.empty() ? "tt" : DisplayFormat, v.AsDateTime());
      break;
    case T::ftDateTime: case T::ftTimeStamp:
      if (v.IsDate()) return FormatDateTime(DisplayFormat.empty() ? "c" : DisplayFormat, v.AsDateTime());
      break;
    // Memo types are not listed here and show their full text through AsString below.
    case T::ftBlob: case T::ftGraphic: case T::ftTypedBinary: case T::ftBytes: case T::ftVarBytes:
      return "(BLOB)";
    default:
      break;
  }
  return v.AsString();
}

}  // namespace vorlin
