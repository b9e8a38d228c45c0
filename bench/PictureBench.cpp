// A stored picture sent to the browser: decode, fit into the box, write as
// JPEG; whole decoding against the decoder's reduced-size decoding.
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include "platform/image/PictureImpl.h"
#include "server/pages/GrphUtil.h"

namespace vorlin {
namespace {

// A photograph-like JPEG: shapes under noise, so the encoder has detail to
// keep.
std::string PhotoJpeg(unsigned width, unsigned height) {
  EnsurePictureLibrary();
  Magick::Image image(Magick::Geometry(width, height), Magick::Color("#2060C0"));
  image.fillColor(Magick::Color("#E0A040"));
  image.draw(Magick::DrawableCircle(width / 2.0, height / 2.0, width / 2.0, height / 5.0));
  image.addNoise(Magick::GaussianNoise);
  image.magick("JPEG");
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

const std::string& Photo(int megapixels) {
  static const std::string one = PhotoJpeg(1000, 1000);
  static const std::string twelve = PhotoJpeg(4000, 3000);
  return megapixels == 1 ? one : twelve;
}

// Arguments: megapixels, box side, reduced decoding (0 or 1).
void BM_DecodeFitEncode(benchmark::State& state) {
  const std::string& jpeg = Photo(static_cast<int>(state.range(0)));
  const int box = static_cast<int>(state.range(1));
  const int hint = state.range(2) ? box : 0;
  for (auto _ : state) {
    auto picture = TJpegPicture::Decode(jpeg, hint, hint);
    FitPicture(*picture, box, box, false);
    benchmark::DoNotOptimize(picture->JpegBytes());
  }
}
BENCHMARK(BM_DecodeFitEncode)
    ->ArgNames({"MP", "box", "reduced"})
    ->ArgsProduct({{1, 12}, {40, 400}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlin
