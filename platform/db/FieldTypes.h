// The field type enumeration of the data-access layer. The ordinals are
// stored in model files, so the order never changes.
#pragma once

#include "platform/core/Persistent.h"

namespace vorlin {

// ftUnknown is ordinal 0, the value of a value-initialized TFieldType. Each name's position in
// this list is its stored ordinal.
enum class TFieldType : int {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
  ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
  ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
  ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};

// Names lists the enumerators in the same order, so Names[i] is the text of ordinal i. A name
// added to the enum needs the same position here.
template <>
inline const TEnumTypeInfo& EnumTypeInfoOf<TFieldType>() {
  // The function-local static is built once, on the first call.
  static const TEnumTypeInfo info{
      "TFieldType",
      {"ftUnknown",    "ftString",   "ftSmallint", "ftInteger",    "ftWord",      "ftBoolean",   "ftFloat",
       "ftCurrency",   "ftBCD",      "ftDate",     "ftTime",       "ftDateTime",  "ftBytes",     "ftVarBytes",
       "ftAutoInc",    "ftBlob",     "ftMemo",     "ftGraphic",    "ftFmtMemo",   "ftParadoxOle", "ftDBaseOle",
       "ftTypedBinary", "ftCursor",  "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",       "ftArray",
       "ftReference",  "ftDataSet",  "ftOraBlob",  "ftOraClob",    "ftVariant",   "ftInterface", "ftIDispatch",
       "ftGuid",       "ftTimeStamp", "ftFMTBcd"}};
  // The reference stays valid for the rest of the program.
  return info;
}

}  // namespace vorlin
