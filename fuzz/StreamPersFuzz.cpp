// Reads arbitrary bytes as a component record into an object with every
// property kind, and as a record whose class is created by name. A read may
// fail with EReadError only; whatever it left in the object must then write
// and read back to the very same record.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/model/StreamPers.h"
#include "tests/stream/StreamSamples.h"

namespace {

using namespace vorlin;

std::unique_ptr<TSampleAll> NewTarget() {
  auto target = std::make_unique<TSampleAll>();
  target->FOptional = std::make_unique<TSampleNested>();  // so "Optional.*" can be read
  return target;
}

std::vector<uint8_t> Write(const TComponent& component) {
  TMemoryStream stream;
  WriteComponentRecord(stream, component);
  auto bytes = stream.Bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Writing what was read, reading that back and writing again gives the same bytes.
void CheckStable(const TComponent& read) {
  std::vector<uint8_t> first = Write(read);
  TMemoryStream stream(first);
  std::unique_ptr<TComponent> again = ReadComponentRecord(stream);
  if (stream.Remaining() != 0 || Write(*again) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  {
    TMemoryStream stream(bytes);
    std::unique_ptr<TSampleAll> target = NewTarget();
    try {
      ReadComponentRecord(stream, *target);
    } catch (const EReadError&) {
    }
    if (stream.Position() > stream.Size()) std::abort();
    // The record may hold a component reference; it is never resolved.
    std::vector<uint8_t> written = Write(*target);
    TMemoryStream back(written);
    std::unique_ptr<TSampleAll> copy = NewTarget();
    ReadComponentRecord(back, *copy);
    if (Write(*copy) != written) std::abort();
  }
  {
    TMemoryStream stream(bytes);
    std::unique_ptr<TComponent> created;
    try {
      created = ReadComponentRecord(stream);
    } catch (const EReadError&) {
    }
    if (created) CheckStable(*created);
  }
  return 0;
}
