// A picture in memory, kept as pixels and written out as JPEG: the picture
// type of the server's picture routines. A thin layer over GraphicsMagick.
//
// Decoding obeys process-wide resource limits (pixels, memory, time), set
// once by SetPictureLimits before the first decode; a picture whose declared
// size exceeds them is refused before its pixels are read.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlin {

// A picture that cannot be decoded, encoded or drawn (damaged data, a format
// the decoder does not know, a limit exceeded).
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPictureLimits {
  uint64_t MaxPixels = 50'000'000;       // width × height of one picture
  uint64_t MaxMemoryBytes = 256u << 20;  // pixel memory of the whole process
  int MaxDimension = 20'000;             // either side, in pixels
  int MaxSeconds = 10;                   // time of one decode
};
void SetPictureLimits(const TPictureLimits& limits);
const TPictureLimits& PictureLimits();

class TJpegPicture {
 public:
  ~TJpegPicture();
  TJpegPicture(const TJpegPicture&) = delete;
  TJpegPicture& operator=(const TJpegPicture&) = delete;

  // A width × height picture filled with one colour (0xRRGGBB).
  static std::unique_ptr<TJpegPicture> Blank(int width, int height, uint32_t rgb = 0xFFFFFF);
  // Decodes a whole picture file of any format the decoder knows (JPEG, GIF's
  // first frame, BMP, icons). A hint size above 0 lets a JPEG be decoded at a
  // reduced size that is still at least hintWidth × hintHeight. Throws
  // EPictureError.
  static std::unique_ptr<TJpegPicture> Decode(std::string_view bytes, int hintWidth = 0, int hintHeight = 0);
  // Decode of a file's contents; EPictureError when it cannot be read.
  static std::unique_ptr<TJpegPicture> LoadFromFile(const std::string& path, int hintWidth = 0,
                                                    int hintHeight = 0);

  int Width() const;
  int Height() const;

  // The picture as a JPEG file (the library's default quality).
  std::string JpegBytes() const;
  void SaveToStream(std::ostream& out) const { out << JpegBytes(); }

  // Implementation access for the drawing and resizing routines.
  struct TImpl;
  TImpl& Impl() { return *impl_; }
  const TImpl& Impl() const { return *impl_; }

 private:
  explicit TJpegPicture(std::unique_ptr<TImpl> impl);
  std::unique_ptr<TImpl> impl_;
};

}  // namespace vorlin
