// Byte streams that component records are written to and read from.
//
// TStream is the positioned byte stream that persistence code works on;
// TMemoryStream keeps its bytes in memory (the in-memory images of the model
// files, the scratch stream of a copy between objects).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlin {

// Raised when a stream or a component record cannot be read: too few bytes
// left, or bytes that do not form what the reader expects.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when something cannot be written in the record format (a name longer
// than 255 characters, a stream that refuses bytes).
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStream {
 public:
  virtual ~TStream() = default;

  // Copies up to count bytes from the current position; returns how many.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes at the current position, growing the stream as needed.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual uint64_t Position() const = 0;
  // A position past the end is allowed; a write there fills the gap with zeros.
  virtual void SetPosition(uint64_t position) = 0;
  virtual uint64_t Size() const = 0;
  // Cuts or extends (with zeros) the stream; the position stays within it.
  virtual void SetSize(uint64_t size) = 0;

  // Bytes between the position and the end.
  uint64_t Remaining() const;
  // Reads exactly count bytes; raises EReadError (kStreamReadError) when the
  // stream ends first. No more than Remaining() bytes are touched.
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count) { Write(buffer, count); }
};

extern const char* const kStreamReadError;  // "Stream read error: the data ends too early"

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Position() const override { return position_; }
  void SetPosition(uint64_t position) override { position_ = position; }
  uint64_t Size() const override { return bytes_.size(); }
  void SetSize(uint64_t size) override;

  std::span<const uint8_t> Bytes() const { return bytes_; }
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};

}  // namespace vorlin
