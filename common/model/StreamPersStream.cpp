/*
 * Implements the positioned byte streams: TStream's Remaining and ReadBuffer work on top of the
 * virtual Read, Size and Position that each stream supplies, and TMemoryStream keeps its bytes in
 * a vector with a separate position.
 */
#include "common/model/StreamPersStream.h"

#include <algorithm>
#include <cstring>

namespace vorlin {

const char* const kStreamReadError = "Stream read error: the data ends too early";

uint64_t TStream::Remaining() const {
  uint64_t size = Size(), position = Position();
  return position < size ? size - position : 0;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  // Remaining is checked first, so a short stream raises without consuming any of its bytes.
  if (count > Remaining() || Read(buffer, count) != count) throw EReadError(kStreamReadError);
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= bytes_.size()) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - position_));
  if (n) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  uint64_t end = position_ + count;
  // A position past the end grows the vector, and resize fills the gap with zeros.
  if (end > bytes_.size()) bytes_.resize(static_cast<size_t>(end));
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = end;
}

void TMemoryStream::SetSize(uint64_t size) {
  bytes_.resize(static_cast<size_t>(size));
  if (position_ > size) position_ = size;
}

}  // namespace vorlin
