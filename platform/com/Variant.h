// Variant: the one value type that crosses an interface. Its layout is fixed
// here (a 16-bit type tag, padding, then 16 bytes of payload) and every
// operation is inline, so both sides of a library boundary agree on it.
// Text is UTF-8; owned memory (text, bytes, array items) comes from malloc.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin {

// Both sides of a library boundary read this 16-bit tag to pick the payload member; Array is the
// only tag whose block holds Variants instead of raw bytes.
enum class VariantType : uint16_t {
  Empty = 0,
  Null = 1,
  Int32 = 3,
  Double = 5,
  Text = 8,
  Boolean = 11,
  Int64 = 20,
  Bytes = 17,
  Array = 0x200C
};

// Each Variant owns its malloc block alone: copying duplicates the block (and each array item),
// and moving hands the block over and leaves the source Empty.
class Variant {
 public:
  Variant() = default;
  Variant(int32_t value) : type_(VariantType::Int32) { payload_.int32 = value; }
  Variant(int64_t value) : type_(VariantType::Int64) { payload_.int64 = value; }
  Variant(double value) : type_(VariantType::Double) { payload_.real = value; }
  // True is stored as -1 and false as 0, so AsInt32 reads true as -1.
  Variant(bool value) : type_(VariantType::Boolean) { payload_.boolean = value ? -1 : 0; }
  // The text is copied into a new block whose size is kept as 32 bits.
  Variant(std::string_view text) { SetBlock(VariantType::Text, text.data(), text.size()); }
  Variant(const char* text) : Variant(std::string_view(text)) {}
  Variant(const std::string& text) : Variant(std::string_view(text)) {}
  Variant(const std::vector<Variant>& items) { SetItems(items.data(), items.size()); }

  static Variant Null() {
    Variant value;
    value.type_ = VariantType::Null;
    return value;
  }
  static Variant FromBytes(const void* data, size_t size) {
    Variant value;
    value.SetBlock(VariantType::Bytes, data, size);
    return value;
  }

  Variant(const Variant& other) { CopyFrom(other); }
  // The payload is copied bit for bit, so the block pointer changes owner; marking the source
  // Empty keeps its destructor from freeing it.
  Variant(Variant&& other) noexcept : type_(other.type_), payload_(other.payload_) { other.type_ = VariantType::Empty; }
  Variant& operator=(const Variant& other) {
    if (this != &other) {
      // The copy is built before *this is cleared, so a failed allocation leaves *this unchanged.
      Variant copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      Clear();
      type_ = std::exchange(other.type_, VariantType::Empty);
      payload_ = other.payload_;
    }
    return *this;
  }
  ~Variant() { Clear(); }

  void Clear() {
    if (type_ == VariantType::Array) {
      // Items are destroyed before their array block is freed, because each may own a block of its
      // own.
      for (uint32_t i = 0; i < payload_.block.size; ++i) ItemsData()[i].~Variant();
    }
    if (OwnsBlock()) std::free(payload_.block.data);
    type_ = VariantType::Empty;
    // Zeroing the payload makes a second Clear, and the destructor after a Clear, do nothing.
    payload_ = {};
  }

  VariantType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VariantType::Empty; }
  bool IsNull() const { return type_ == VariantType::Null; }

  // The value as text: Empty and Null read as ""; numbers in their plain
  // decimal form; Boolean as "True"/"False"; bytes as they are. An array has
  // no text and raises std::invalid_argument.
  std::string AsText() const {
    switch (type_) {
      case VariantType::Empty:
      case VariantType::Null:
        return {};
      case VariantType::Int32:
        return std::to_string(payload_.int32);
      case VariantType::Int64:
        return std::to_string(payload_.int64);
      case VariantType::Double:
        // Up to 15 significant digits with trailing zeros dropped: 0.1 gives "0.1", 1e20 gives
        // "1e+20".
        return DoubleText(payload_.real);
      case VariantType::Boolean:
        return payload_.boolean ? "True" : "False";
      case VariantType::Text:
      case VariantType::Bytes:
        return std::string(static_cast<const char*>(payload_.block.data), payload_.block.size);
      case VariantType::Array:
        break;
    }
    throw std::invalid_argument("A variant array cannot be read as text");
  }
  // Int32, Int64 in range, Boolean (-1/0) and decimal text read as a 32-bit
  // integer; anything else raises std::invalid_argument.
  int32_t AsInt32() const {
    switch (type_) {
      case VariantType::Int32:
        return payload_.int32;
      case VariantType::Boolean:
        return payload_.boolean;
      case VariantType::Int64:
        // An Int64 of 3000000000 is out of range, falls through and throws.
        if (payload_.int64 >= INT32_MIN && payload_.int64 <= INT32_MAX) return static_cast<int32_t>(payload_.int64);
        break;
      case VariantType::Text:
        return TextAsInt32();
      default:
        break;
    }
    throw std::invalid_argument("Could not convert variant to Integer");
  }
  // A byte array's (or text's) bytes.
  std::string_view AsBytes() const {
    // Text and Bytes both pass this check, so text can be read as bytes too.
    if (!OwnsBlock() || type_ == VariantType::Array) throw std::invalid_argument("The variant holds no bytes");
    return {static_cast<const char*>(payload_.block.data), payload_.block.size};
  }

  // A one-dimensional array, indexed from 0.
  size_t Count() const { return type_ == VariantType::Array ? payload_.block.size : 0; }
  const Variant& operator[](size_t index) const {
    if (index >= Count()) throw std::out_of_range("Variant array index out of bounds");
    return ItemsData()[index];
  }

 private:
  bool OwnsBlock() const {
    return type_ == VariantType::Text || type_ == VariantType::Bytes || type_ == VariantType::Array;
  }
  Variant* ItemsData() const { return static_cast<Variant*>(payload_.block.data); }

  void* Allocate(size_t size) {
    // A zero size still asks for one byte, so an empty text or byte block has a real pointer that
    // Clear frees.
    void* data = std::malloc(size == 0 ? 1 : size);
    if (data == nullptr) throw std::bad_alloc();
    return data;
  }
  void SetBlock(VariantType type, const void* data, size_t size) {
    payload_.block.data = Allocate(size);
    if (size) std::memcpy(payload_.block.data, data, size);
    payload_.block.size = static_cast<uint32_t>(size);
    type_ = type;
  }
  void SetItems(const Variant* items, size_t count) {
    // The whole array is one allocation of count times 24 bytes; items are built in place and, if
    // one copy throws, the ones already built are destroyed and the block freed.
    auto* target = static_cast<Variant*>(Allocate(count * sizeof(Variant)));
    size_t made = 0;
    try {
      for (; made < count; ++made) new (&target[made]) Variant(items[made]);
    } catch (...) {
      while (made > 0) target[--made].~Variant();
      std::free(target);
      throw;
    }
    payload_.block.data = target;
    payload_.block.size = static_cast<uint32_t>(count);
    type_ = VariantType::Array;
  }
  void CopyFrom(const Variant& other) {
    if (other.type_ == VariantType::Array) {
      SetItems(other.ItemsData(), other.payload_.block.size);
    } else if (other.OwnsBlock()) {
      SetBlock(other.type_, other.payload_.block.data, other.payload_.block.size);
    } else {
      type_ = other.type_;
      payload_ = other.payload_;
    }
  }
  static std::string DoubleText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
  }
  int32_t TextAsInt32() const {
    std::string text = AsText();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // "42" gives 42, and strtoll also takes leading spaces and a sign, so " -5" gives -5; ""
    // fails, "4x" fails because end stops before the terminator, and "3000000000" fails the range
    // check.
    if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
      throw std::invalid_argument("Could not convert variant of type (String) into type (Integer)");
    }
    return static_cast<int32_t>(value);
  }

  // The tag takes 2 bytes and reserved_ fills 6 more, so the 8-byte-aligned payload starts at
  // offset 8.
  VariantType type_ = VariantType::Empty;
  uint16_t reserved_[3] = {};
  union Payload {
    int32_t int32;
    int64_t int64;
    double real;
    int16_t boolean;
    // A pointer plus a 32-bit size, padded to 16 bytes, which makes block the widest union member.
    struct {
      void* data;
      uint32_t size;
    } block;
  } payload_{};
};

static_assert(sizeof(Variant) == 24, "Variant layout is part of the plug-in interface");

}  // namespace vorlin
