// Reads arbitrary bytes as a model file (header, then a zlib stream or a
// stored body) and as the body of a memory image made of an element section
// and a list section. Reading may fail only with the container's errors;
// after a failure no image is left; after success, writing the sections read
// and reading them back gives the very same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/model/ObjModelFiles.h"
#include "tests/modelfiles/ModelFileFixtures.h"

namespace {

using namespace vorlin;

// Small enough that a "zip bomb" input reaches it quickly.
constexpr uint64_t kFuzzBodyLimit = 1 << 20;

std::vector<uint8_t> WriteSections(const TMfModel& model) {
  TMemoryStream body;
  WriteElementSection(body, model.Settings);
  WriteListSection(body, model.Items());
  return {body.Bytes().begin(), body.Bytes().end()};
}

// Reads the sections of image into a new model; true when they were read.
bool ReadSections(TMemoryStream& image, TMfModel& model) {
  try {
    ReadModelImage(image, TModelFileHalf::Definition, [&](TStream& body, uint16_t) {
      T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
      ReadElementSection(body, &model, model.Settings);
      ReadListSection(body, model.Items());
    });
    return true;
  } catch (const EModelFileError&) {
    return false;
  }
}

void CheckStable(const TMfModel& model) {
  std::vector<uint8_t> first = WriteSections(model);
  TMemoryStream image;
  BuildModelImage(image, [&](TStream& body) { body.WriteBuffer(first.data(), first.size()); });
  TMfModel again;
  if (!ReadSections(image, again) || WriteSections(again) != first) std::abort();
}

void ReadAsSections(const uint8_t* data, size_t size) {
  TMemoryStream image;
  BuildModelImage(image, [&](TStream& body) { body.WriteBuffer(data, size); });
  TMfModel model;
  if (ReadSections(image, model)) CheckStable(model);
}

void ReadAsFile(const uint8_t* data, size_t size) {
  int fd = memfd_create("model", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  TMemoryStream image;
  bool read = false;
  try {
    read = ReadModelFile(path, TModelFileHalf::User, image, kFuzzBodyLimit);
  } catch (const EModelFileError&) {
    if (image.Size() != 0) std::abort();
  }
  close(fd);
  if (!read) return;
  if (image.Size() < kModelFileHeaderSize || image.Size() - kModelFileHeaderSize > kFuzzBodyLimit) std::abort();
  if (image.Bytes()[6] != 0 || image.Bytes()[7] != 0) std::abort();
  TMfModel model;
  if (ReadSections(image, model)) CheckStable(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAsFile(data, size);
  ReadAsSections(data, size);
  return 0;
}
