// Arbitrary bytes as a stored picture: format detection, decoding under
// tight limits, fitting into a box and writing out as JPEG. Decoding may
// fail with EPictureError only; a decoded picture must fit its box and
// write out as a JPEG that decodes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/pages/GrphUtil.h"
#include "server/pages/ZMQDBImg.h"

namespace {

using namespace vorlin;

void Check(bool condition) {
  if (!condition) std::abort();
}

void FitAndWrite(TJpegPicture& picture, int box) {
  Check(picture.Width() > 0 && picture.Height() > 0);
  FitPicture(picture, box, box, false);
  if (box > 0) Check(picture.Width() <= box && picture.Height() <= box);
  const std::string jpeg = picture.JpegBytes();
  Check(DetectPictureFormat(jpeg) == TPictureFormat::pfJpeg);
  auto again = TJpegPicture::Decode(jpeg);
  Check(again->Width() == picture.Width() && again->Height() == picture.Height());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Small enough that no input can exhaust the fuzzer's memory or time.
  TPictureLimits limits;
  limits.MaxPixels = 4'000'000;
  limits.MaxMemoryBytes = 64u << 20;
  limits.MaxDimension = 4000;
  limits.MaxSeconds = 2;
  SetPictureLimits(limits);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The box varies with the input's length, so the mutations reach both
  // whole and reduced decoding.
  const int box = static_cast<int>(size % 97);
  TZMQDBImage decoder(box, box);
  decoder.LoadFromBytes(bytes);
  if (auto picture = decoder.TakePicture()) FitAndWrite(*picture, box);
  // The layer alone takes formats the stored-picture table does not (a JPEG
  // without JFIF or Exif mark).
  try {
    auto picture = TJpegPicture::Decode(bytes, box, box);
    FitAndWrite(*picture, box);
  } catch (const EPictureError&) {
  }
  return 0;
}
