/*
 * Encodes and decodes the single values of component records. TValueWriter emits a type byte and
 * then little-endian data; TValueReader reads the type byte and dispatches to the matching
 * Read…Data method. The helpers convert between double and the 10-byte extended form, and between
 * UTF-8, UTF-16 and code page 1250. The reader checks every length against TStream::Remaining
 * before it allocates, so malformed input ends in EReadError.
 */
#include "common/model/StreamPersValues.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/TextUtil.h"

namespace vorlin {

const char* const kBadSignature = "Invalid component record: bad signature";

std::string UnknownValueTypeMessage(unsigned typeByte) {
  return "Invalid component record: unknown value type " + std::to_string(typeByte);
}

std::string NegativeLengthMessage(int64_t length) {
  return "Invalid component record: negative length " + std::to_string(length);
}

namespace {
std::string UnexpectedValueTypeMessage(TValueType type) {
  return "Invalid component record: unexpected value type " + std::to_string(static_cast<unsigned>(type));
}
// The exponent bias of the extended form: a stored exponent of 16383 means a factor of 2^0.
constexpr int kExtendedBias = 16383;
}  // namespace

bool IsIntegerValueType(TValueType t) {
  return t == TValueType::Int8 || t == TValueType::Int16 || t == TValueType::Int32 || t == TValueType::Int64;
}

bool IsStringValueType(TValueType t) {
  return t == TValueType::String || t == TValueType::LString || t == TValueType::WString;
}

// ---- extended floats ---------------------------------------------------------

void DoubleToExtended(double value, uint8_t out[10]) {
  uint64_t mantissa = 0;
  uint16_t exponent = 0;
  // signbit rather than value < 0, so that -0.0 keeps its sign bit and zero is written with
  // mantissa 0 and exponent 0.
  bool negative = std::signbit(value);
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    // NaN uses the exponent field 0x7FFF with a mantissa that is nonzero below the top bit;
    // infinity uses the same exponent with only the top bit set.
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int e = 0;
    double fraction = std::frexp(std::fabs(value), &e);  // [0.5, 1) * 2^e
    // 53 significant bits scaled into [2^63, 2^64): exact.
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    // Example: 1.0 gives fraction 0.5 and e 1, so the mantissa is 2^63 (0x8000000000000000) and
    // the exponent is 1 - 1 + 16383 = 0x3FFF.
    exponent = static_cast<uint16_t>(e - 1 + kExtendedBias);
  }
  // The bytes are the mantissa little-endian in out[0..7], then the sign and exponent
  // little-endian in out[8..9].
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  uint16_t top = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
  out[8] = static_cast<uint8_t>(top);
  out[9] = static_cast<uint8_t>(top >> 8);
}

double ExtendedToDouble(const uint8_t in[10]) {
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= static_cast<uint64_t>(in[i]) << (8 * i);
  unsigned top = in[8] | (static_cast<unsigned>(in[9]) << 8);
  bool negative = (top & 0x8000) != 0;
  int exponent = static_cast<int>(top & 0x7FFF);
  double magnitude;
  if (exponent == 0x7FFF) {
    // Shifting left drops the explicit top bit, so only a mantissa of exactly 0x8000000000000000
    // (or 0) counts as infinity; anything else is NaN.
    magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
  } else if (mantissa == 0) {
    magnitude = 0;
  } else {
    // Denormals (exponent 0) have the same scale as exponent 1.
    int scale = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
    // Example: exponent 0x3FFF and mantissa 2^63 give scale -63, and 2^63 · 2^-63 = 1.0. ldexp
    // produces zero or infinity beyond the double range.
    magnitude = std::ldexp(static_cast<double>(mantissa), scale);
  }
  return negative ? -magnitude : magnitude;
}

// ---- text ----------------------------------------------------------------------

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// The code point at s[i], advancing i; kReplacement (one byte consumed) for
// anything that is not shortest-form UTF-8 of a scalar value.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // n is the number of continuation bytes announced by the lead byte: 1, 2 or 3. A continuation
  // byte or 0xF8 and above as a lead gives 0.
  size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  // The sequence must end inside s, that is i + n <= size - 1; a truncated sequence consumes only
  // its lead byte.
  if (n == 0 || i + n >= s.size()) {
    ++i;
    return kReplacement;
  }
  char32_t cp = n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k <= n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  // This rejects overlong forms (for example 0xC0 0x80 for U+0000 is below the minimum of 0x80),
  // values above U+10FFFF and surrogate code points.
  if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  // Only a valid sequence advances past all n + 1 bytes; every failure above advances one byte, so
  // decoding resumes at the next byte.
  i += n + 1;
  return cp;
}


bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = NextCodePoint(utf8, i);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // Example: U+1F600 leaves 0xF600, giving the high surrogate 0xD800 + 0x3D = 0xD83D and the
      // low surrogate 0xDC00 + 0x200 = 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    // A high surrogate joins the following unit only when that unit is a low surrogate; any
    // surrogate left unpaired becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
    }
    AppendUtf8(out, u);
  }
  return out;
}

bool TryUtf8ToCp1250(std::string_view utf8, std::string& out) {
  // ASCII is identical in code page 1250, so the conversion and its round-trip check are skipped.
  if (IsAscii(utf8)) {
    out.assign(utf8);
    return true;
  }
  // The shared converter marks what it cannot map with "?"; converting back
  // shows whether anything was lost (or the input was no valid UTF-8).
  out = Utf8ToCp1250(utf8);
  return Cp1250ToUtf8(out) == utf8;
}

// ---- writing -------------------------------------------------------------------

void TValueWriter::WriteSignature() { WriteBytes(kComponentRecordSignature.data(), kComponentRecordSignature.size()); }

void TValueWriter::WriteValueType(TValueType type) {
  uint8_t b = static_cast<uint8_t>(type);
  WriteBytes(&b, 1);
}

void TValueWriter::WriteShortStr(std::string_view bytes) {
  if (bytes.size() > 255)
    throw EWriteError("A name longer than 255 characters cannot be written: " + std::string(bytes.substr(0, 64)) +
                      "...");
  // The cast is exact after the check above, so a name of 255 bytes is written and one of 256
  // raises.
  uint8_t n = static_cast<uint8_t>(bytes.size());
  WriteBytes(&n, 1);
  WriteBytes(bytes.data(), bytes.size());
}

void TValueWriter::WriteUInt(uint64_t value, int bytes) {
  uint8_t buffer[8];
  for (int i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteBytes(buffer, static_cast<size_t>(bytes));
}

void TValueWriter::WriteLength(size_t length) {
  // The limit matches the reader, which takes the four bytes as a signed int32 and raises on a
  // negative length.
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EWriteError("A value longer than 2147483647 units cannot be written");
  WriteUInt(length, 4);
}

void TValueWriter::WriteInteger(int64_t v) {
  // Picks the smallest form that holds v. Example: 300 is outside -128..127, so it is written as
  // Int16 with the bytes 0x2C 0x01.
  if (v >= INT8_MIN && v <= INT8_MAX) {
    WriteValueType(TValueType::Int8);
    // The cast to uint64_t keeps the two's-complement bits, and WriteUInt takes the low bytes, so
    // -1 becomes the single byte 0xFF.
    WriteUInt(static_cast<uint64_t>(v), 1);
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    WriteValueType(TValueType::Int16);
    WriteUInt(static_cast<uint64_t>(v), 2);
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    WriteValueType(TValueType::Int32);
    WriteUInt(static_cast<uint64_t>(v), 4);
  } else {
    WriteValueType(TValueType::Int64);
    WriteUInt(static_cast<uint64_t>(v), 8);
  }
}

void TValueWriter::WriteBoolean(bool value) { WriteValueType(value ? TValueType::True : TValueType::False); }

void TValueWriter::WriteFloat(double value) {
  uint8_t bytes[10];
  DoubleToExtended(value, bytes);
  WriteValueType(TValueType::Extended);
  WriteBytes(bytes, sizeof bytes);
}

void TValueWriter::WriteSingle(float value) {
  WriteValueType(TValueType::Single);
  WriteUInt(std::bit_cast<uint32_t>(value), 4);
}

void TValueWriter::WriteCurrency(int64_t units) {
  WriteValueType(TValueType::Currency);
  WriteUInt(static_cast<uint64_t>(units), 8);
}

void TValueWriter::WriteDate(double value) {
  WriteValueType(TValueType::Date);
  WriteUInt(std::bit_cast<uint64_t>(value), 8);
}

void TValueWriter::WriteString(std::string_view utf8) {
  std::string narrow;
  // A text that code page 1250 cannot reproduce exactly falls back to the wide form; WString
  // always holds it.
  if (!TryUtf8ToCp1250(utf8, narrow)) {
    WriteWideString(utf8);
    return;
  }
  // 255 bytes still fits a length byte as String; 256 or more goes to LString with an int32
  // length.
  if (narrow.size() <= 255) {
    WriteValueType(TValueType::String);
    WriteShortStr(narrow);
  } else {
    WriteValueType(TValueType::LString);
    WriteLength(narrow.size());
    WriteBytes(narrow.data(), narrow.size());
  }
}

void TValueWriter::WriteWideString(std::string_view utf8) { WriteWideString(Utf8ToUtf16(utf8)); }

void TValueWriter::WriteWideString(std::u16string_view utf16) {
  WriteValueType(TValueType::WString);
  // The length counts UTF-16 code units, not bytes, so each unit is followed by two bytes, low
  // byte first.
  WriteLength(utf16.size());
  std::string bytes(utf16.size() * 2, '\0');
  for (size_t i = 0; i < utf16.size(); ++i) {
    bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
  }
  WriteBytes(bytes.data(), bytes.size());
}

void TValueWriter::WriteIdent(std::string_view name) {
  WriteValueType(TValueType::Ident);
  WriteShortStr(name);
}

void TValueWriter::WriteBinary(std::span<const uint8_t> bytes) {
  WriteValueType(TValueType::Binary);
  WriteLength(bytes.size());
  WriteBytes(bytes.data(), bytes.size());
}

void TValueWriter::WriteSet(const std::vector<std::string>& names) {
  WriteValueType(TValueType::Set);
  for (const std::string& name : names) {
    // An empty name is the set's terminator and would end the set early on reading.
    if (name.empty()) throw EWriteError("A set element name cannot be empty");
    WriteShortStr(name);
  }
  // The empty name that ends the set.
  WriteShortStr("");
}

// ---- reading -------------------------------------------------------------------

void TValueReader::ReadSignature() {
  char signature[4];
  // Checked before ReadBuffer so that a stream too short for a signature reports a bad signature
  // rather than data that ends too early.
  if (stream_.Remaining() < sizeof signature) throw EReadError(kBadSignature);
  stream_.ReadBuffer(signature, sizeof signature);
  if (std::string_view(signature, sizeof signature) != kComponentRecordSignature) throw EReadError(kBadSignature);
}

uint8_t TValueReader::ReadByte() {
  uint8_t b;
  stream_.ReadBuffer(&b, 1);
  return b;
}

TValueType TValueReader::ReadValueType() {
  uint8_t b = ReadByte();
  if (b > kLastValueType) throw EReadError(UnknownValueTypeMessage(b));
  return static_cast<TValueType>(b);
}

TValueType TValueReader::NextValueType() {
  TValueType type = ReadValueType();
  // Steps back over the byte just read. At the end of the stream ReadByte has already raised, so
  // nothing is peeked there.
  stream_.SetPosition(stream_.Position() - 1);
  return type;
}

bool TValueReader::EndOfList() {
  uint8_t b = ReadByte();
  // The raw byte is compared, not a checked value type, so any byte other than 0 means the list
  // continues.
  stream_.SetPosition(stream_.Position() - 1);
  return b == 0;
}

void TValueReader::ReadListEnd() {
  TValueType type = ReadValueType();
  if (type != TValueType::Null) Unexpected(type);
}

void TValueReader::Unexpected(TValueType type) { throw EReadError(UnexpectedValueTypeMessage(type)); }

std::string TValueReader::ReadShortStr() {
  uint8_t n = ReadByte();
  // A length byte of 0 yields an empty string without reading further.
  std::string s(n, '\0');
  stream_.ReadBuffer(s.data(), n);
  return s;
}

uint64_t TValueReader::ReadUInt(int bytes) {
  uint8_t buffer[8];
  stream_.ReadBuffer(buffer, static_cast<size_t>(bytes));
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(buffer[i]) << (8 * i);
  return v;
}

size_t TValueReader::ReadLength(size_t unitSize) {
  // The four bytes are taken as a signed int32, so a length of 0x80000000 or above is negative and
  // raises.
  int32_t length = static_cast<int32_t>(static_cast<uint32_t>(ReadUInt(4)));
  if (length < 0) throw EReadError(NegativeLengthMessage(length));
  // Checked before anything is allocated: a hostile length must not make the
  // reader reserve memory for data that is not there.
  if (static_cast<uint64_t>(length) * unitSize > stream_.Remaining()) throw EReadError(kStreamReadError);
  return static_cast<size_t>(length);
}

int64_t TValueReader::ReadIntegerData(TValueType type) {
  switch (type) {
    // Sign extension through the narrow signed type: the byte 0xFF reads as -1.
    case TValueType::Int8: return static_cast<int8_t>(ReadUInt(1));
    case TValueType::Int16: return static_cast<int16_t>(ReadUInt(2));
    case TValueType::Int32: return static_cast<int32_t>(ReadUInt(4));
    case TValueType::Int64: return static_cast<int64_t>(ReadUInt(8));
    // Unexpected never returns, so a type other than the four integer forms ends in EReadError.
    default: Unexpected(type);
  }
}

double TValueReader::ReadExtendedData() {
  uint8_t bytes[10];
  stream_.ReadBuffer(bytes, sizeof bytes);
  return ExtendedToDouble(bytes);
}

float TValueReader::ReadSingleData() { return std::bit_cast<float>(static_cast<uint32_t>(ReadUInt(4))); }

int64_t TValueReader::ReadCurrencyData() { return static_cast<int64_t>(ReadUInt(8)); }

double TValueReader::ReadDateData() { return std::bit_cast<double>(ReadUInt(8)); }

std::string TValueReader::ReadRawStringData(TValueType type) {
  if (type == TValueType::String) return ReadShortStr();
  if (type != TValueType::LString) Unexpected(type);
  // ReadLength has already checked that the bytes are there, so this buffer is never larger than
  // what remains.
  std::string s(ReadLength(1), '\0');
  stream_.ReadBuffer(s.data(), s.size());
  return s;
}

std::u16string TValueReader::ReadWideStringData() {
  size_t length = ReadLength(2);
  std::string bytes(length * 2, '\0');
  stream_.ReadBuffer(bytes.data(), bytes.size());
  std::u16string s(length, u'\0');
  for (size_t i = 0; i < length; ++i)
    s[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return s;
}

std::string TValueReader::ReadStringData(TValueType type) {
  if (type == TValueType::WString) return Utf16ToUtf8(ReadWideStringData());
  // String and LString hold code page 1250 bytes, which are converted to UTF-8; any other type
  // raises in ReadRawStringData.
  return Cp1250ToUtf8(ReadRawStringData(type));
}

std::vector<uint8_t> TValueReader::ReadBinaryData() {
  std::vector<uint8_t> bytes(ReadLength(1));
  stream_.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

std::vector<std::string> TValueReader::ReadSetData() {
  std::vector<std::string> names;
  // Collects names until the empty one that ends the set; a stream without that terminator ends in
  // EReadError from ReadShortStr.
  for (std::string name = ReadShortStr(); !name.empty(); name = ReadShortStr()) names.push_back(std::move(name));
  return names;
}

int64_t TValueReader::ReadInteger() { return ReadIntegerData(ReadValueType()); }

bool TValueReader::ReadBoolean() {
  TValueType type = ReadValueType();
  if (type != TValueType::False && type != TValueType::True) Unexpected(type);
  return type == TValueType::True;
}

double TValueReader::ReadFloat() {
  TValueType type = ReadValueType();
  switch (type) {
    case TValueType::Extended: return ReadExtendedData();
    case TValueType::Single: return ReadSingleData();
    // Currency is stored in units of 1/10000, so 12345 reads as 1.2345.
    case TValueType::Currency: return static_cast<double>(ReadCurrencyData()) / 10000.0;
    case TValueType::Date: return ReadDateData();
    // Integer forms are accepted as floats; any other non-numeric type raises in ReadIntegerData.
    default: return static_cast<double>(ReadIntegerData(type));
  }
}

std::string TValueReader::ReadString() {
  TValueType type = ReadValueType();
  if (!IsStringValueType(type)) Unexpected(type);
  return ReadStringData(type);
}

std::string TValueReader::ReadIdent() {
  TValueType type = ReadValueType();
  if (type != TValueType::Ident) Unexpected(type);
  return ReadShortStr();
}

}  // namespace vorlin
