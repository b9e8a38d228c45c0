// A read-only stream shaped like the standard COM stream, and a stream over
// bytes that somebody else owns (an uploaded file inside the request), read
// in place without a copy: the bytes must outlive the stream.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/com/ComBase.h"

namespace vorlin {

enum class StreamOrigin : uint32_t { Begin = 0, Current = 1, End = 2 };

class IStream : public IUnknown {
 public:
  static constexpr IID iid{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // Up to size bytes; S_FALSE when fewer than asked were left.
  virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
  // The position relative to origin; positions before the start fail, ones
  // past the end are allowed (reads there deliver nothing).
  virtual HRESULT Seek(int64_t move, StreamOrigin origin, uint64_t* newPosition) = 0;
  virtual HRESULT Stat(uint64_t* size) = 0;

 protected:
  ~IStream() = default;
};

class TMemoryViewStream final : public ComObject<IStream> {
 public:
  explicit TMemoryViewStream(std::string_view bytes) : bytes_(bytes) {}

  HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override {
    if (buffer == nullptr && size > 0) return E_POINTER;
    uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    auto count = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    if (count) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (read) *read = count;
    return count == size ? S_OK : S_FALSE;
  }
  HRESULT Seek(int64_t move, StreamOrigin origin, uint64_t* newPosition) override {
    int64_t base = 0;
    switch (origin) {
      case StreamOrigin::Begin:
        base = 0;
        break;
      case StreamOrigin::Current:
        base = static_cast<int64_t>(position_);
        break;
      case StreamOrigin::End:
        base = static_cast<int64_t>(bytes_.size());
        break;
      default:
        return E_FAIL;
    }
    if (move < 0 && base + move < 0) return E_FAIL;
    position_ = static_cast<uint64_t>(base + move);
    if (newPosition) *newPosition = position_;
    return S_OK;
  }
  HRESULT Stat(uint64_t* size) override {
    if (size == nullptr) return E_POINTER;
    *size = bytes_.size();
    return S_OK;
  }

 private:
  std::string_view bytes_;
  uint64_t position_ = 0;
};

}  // namespace vorlin
