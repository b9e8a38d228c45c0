// The values of component records: a type byte followed by its data.
//
// TValueWriter and TValueReader move single values between a TStream and
// the program; the record layer (StreamPers.h) builds component records
// from them. Text is UTF-8 in the program. On disk a string is code page
// 1250 when code page 1250 can hold it, else a wide string (UTF-16 LE).
// Numbers are little-endian; an integer takes the smallest of the 8, 16 and
// 32-bit forms that holds it, else the 64-bit form; a float is the 10-byte
// extended form.
//
// The reader trusts nothing: every length is checked against what the
// stream still holds before anything is allocated or read, and a byte that
// is no value type raises EReadError.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/StreamPersStream.h"

namespace vorlin {

enum class TValueType : uint8_t {
  Null = 0,        // end of a list
  List = 1,        // values up to a Null
  Int8 = 2,
  Int16 = 3,
  Int32 = 4,
  Extended = 5,    // 10 bytes: 64-bit mantissa, 15-bit exponent, sign
  String = 6,      // length byte, code page 1250 characters
  Ident = 7,       // length byte, characters: enumeration value names
  False = 8,
  True = 9,
  Binary = 10,     // int32 length, bytes
  Set = 11,        // names as length-prefixed strings, ending with an empty one
  LString = 12,    // int32 length, code page 1250 characters
  Nil = 13,
  Collection = 14, // items up to a Null
  Single = 15,     // 4-byte float
  Currency = 16,   // int64 in units of 1/10000
  Date = 17,       // 8-byte double
  WString = 18,    // int32 length in UTF-16 code units, UTF-16 LE
  Int64 = 19,
};
constexpr uint8_t kLastValueType = 19;

// The record signature.
inline constexpr std::string_view kComponentRecordSignature = "TPF0";

// Messages of malformed records (beside kStreamReadError for data that ends
// too early).
extern const char* const kBadSignature;         // "Invalid component record: bad signature"
// "Invalid component record: unknown value type <n>"
std::string UnknownValueTypeMessage(unsigned typeByte);
// "Invalid component record: negative length <n>"
std::string NegativeLengthMessage(int64_t length);

// 80-bit extended <-> double. Every double converts exactly; an extended
// value outside the double range becomes an infinity or zero, extra mantissa
// bits are rounded to nearest.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

// UTF-8 <-> UTF-16. Malformed input (invalid UTF-8, lone surrogates)
// becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The code page 1250 form of a UTF-8 text; false when code page 1250 cannot
// hold it exactly (or it is no valid UTF-8).
bool TryUtf8ToCp1250(std::string_view utf8, std::string& out);

class TValueWriter {
 public:
  explicit TValueWriter(TStream& stream) : stream_(stream) {}

  void WriteSignature();
  void WriteValueType(TValueType type);
  // A length byte and the bytes; EWriteError beyond 255 bytes.
  void WriteShortStr(std::string_view bytes);

  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);
  void WriteFloat(double value);  // Extended
  void WriteSingle(float value);
  void WriteCurrency(int64_t units);  // units of 1/10000
  void WriteDate(double value);
  // String (up to 255 bytes) or LString in code page 1250; WString when
  // code page 1250 cannot hold the text.
  void WriteString(std::string_view utf8);
  void WriteWideString(std::string_view utf8);  // always WString
  void WriteWideString(std::u16string_view utf16);
  void WriteIdent(std::string_view name);
  void WriteBinary(std::span<const uint8_t> bytes);
  void WriteSet(const std::vector<std::string>& names);
  void WriteNil() { WriteValueType(TValueType::Nil); }
  void WriteListBegin() { WriteValueType(TValueType::List); }
  void WriteListEnd() { WriteValueType(TValueType::Null); }
  void WriteCollectionBegin() { WriteValueType(TValueType::Collection); }

 private:
  void WriteBytes(const void* data, size_t count) { stream_.WriteBuffer(data, count); }
  void WriteUInt(uint64_t value, int bytes);
  void WriteLength(size_t length);

  TStream& stream_;
};

class TValueReader {
 public:
  explicit TValueReader(TStream& stream) : stream_(stream) {}

  // Raises EReadError (kBadSignature) unless the next four bytes are "TPF0".
  void ReadSignature();
  // The next type byte; raises on a byte that is no value type.
  TValueType ReadValueType();
  // The next type byte without consuming it.
  TValueType NextValueType();
  // True when the next byte ends a list (Null); the byte stays unread.
  bool EndOfList();
  // Consumes the Null that ends a list; raises when something else follows.
  void ReadListEnd();
  uint8_t ReadByte();
  // A length byte and that many bytes, as they stand.
  std::string ReadShortStr();

  // The data of a value whose type byte has just been read.
  int64_t ReadIntegerData(TValueType type);  // Int8, Int16, Int32, Int64
  double ReadExtendedData();
  float ReadSingleData();
  int64_t ReadCurrencyData();
  double ReadDateData();
  // String, LString (code page 1250) or WString, as UTF-8.
  std::string ReadStringData(TValueType type);
  std::u16string ReadWideStringData();
  // The bytes of a String or LString as they stand.
  std::string ReadRawStringData(TValueType type);
  std::vector<uint8_t> ReadBinaryData();
  std::vector<std::string> ReadSetData();

  // Whole values, type byte included; raise EReadError on another type.
  int64_t ReadInteger();
  bool ReadBoolean();
  double ReadFloat();  // any number type
  std::string ReadString();
  std::string ReadIdent();

  TStream& Stream() { return stream_; }

 private:
  uint64_t ReadUInt(int bytes);
  // An int32 length, checked against the bytes left (each item unitSize bytes).
  size_t ReadLength(size_t unitSize);
  [[noreturn]] void Unexpected(TValueType type);

  TStream& stream_;
};

// True for Int8, Int16, Int32 and Int64.
bool IsIntegerValueType(TValueType type);
// True for String, LString and WString.
bool IsStringValueType(TValueType type);

}  // namespace vorlin
