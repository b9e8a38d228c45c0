// A field or parameter value: Null or one of the few shapes every backend
// delivers. Exact numerics (BCD) and GUIDs travel as text so nothing is lost.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/core/DateTime.h"

namespace vorlin {

struct TBytes {
  std::string data;
  bool operator==(const TBytes&) const = default;
};

struct TDateValue {
  TDateTime value = 0;
  bool operator==(const TDateValue&) const = default;
};

class TDbValue {
 public:
  TDbValue() = default;
  TDbValue(bool v) : v_(v) {}
  TDbValue(int v) : v_(static_cast<int64_t>(v)) {}
  TDbValue(int64_t v) : v_(v) {}
  TDbValue(double v) : v_(v) {}
  TDbValue(std::string v) : v_(std::move(v)) {}
  TDbValue(const char* v) : v_(std::string(v)) {}
  TDbValue(TBytes v) : v_(std::move(v)) {}
  TDbValue(TDateValue v) : v_(v) {}

  bool IsNull() const { return v_.index() == 0; }
  bool IsBool() const { return std::holds_alternative<bool>(v_); }
  bool IsInteger() const { return std::holds_alternative<int64_t>(v_); }
  bool IsFloat() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsBytes() const { return std::holds_alternative<TBytes>(v_); }
  bool IsDate() const { return std::holds_alternative<TDateValue>(v_); }

  // Conversions; Null gives false, 0, 0.0 or "". A text that does not
  // convert throws EDatabaseError.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  // Text of the value in a locale-free form: numbers with '.', dates as
  // ISO 8601 ("yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss[.zzz]").
  std::string AsString() const;
  // The raw bytes of a BLOB; other values give AsString().
  std::string AsBytes() const;
  const TBytes* BytesOrNull() const { return std::get_if<TBytes>(&v_); }

  bool operator==(const TDbValue&) const = default;
  // Orders Null first, then by value; values of different shapes compare as
  // numbers when both are numeric, otherwise as text.
  int Compare(const TDbValue& other) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, TBytes, TDateValue> v_;
};

// Parses the ISO 8601 texts of platform/core/DateTime.h (date, time, or both
// separated by ' ' or 'T', with optional fraction of a second).
bool ParseIsoDateTime(std::string_view text, TDateTime& out);

}  // namespace vorlin
