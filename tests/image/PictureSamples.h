// Small pictures made on the spot for the picture tests, and a BLOB field to
// hold them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/image/JpegPicture.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

// A width × height picture of one colour (0xRRGGBB) in the encoder's format
// ("JPEG", "BMP", "GIF", "PNG", "TIFF").
std::string SamplePicture(const std::string& format, int width, int height, uint32_t rgb = 0xC03020);
// A GIF of two frames: the first width × height in firstRgb, the second
// larger and in another colour.
std::string TwoFrameGif(int width, int height, uint32_t firstRgb);
// An icon file holding one 32-bit width × height picture in rgb.
std::string SampleIcon(int width, int height, uint32_t rgb);
// A JPEG whose first segment is an Exif block instead of JFIF.
std::string ExifJpeg(int width, int height);
// Headers that declare a huge picture and carry almost no pixels.
std::string HugeBmpHeader(int width, int height);
std::string HugeGifHeader(int width, int height);

// The colour of one pixel of a picture as 0xRRGGBB.
uint32_t PixelAt(const TJpegPicture& picture, int x, int y);

// A one-row SQLite table with a BLOB column "pic".
class BlobRow {
 public:
  // A null value when bytes is absent.
  explicit BlobRow(const std::string* bytes);
  TField& Field() { return data_->FieldByName("pic"); }

 private:
  TempDir dir_;
  TADOConnection connection_;
  std::unique_ptr<TDataSet> data_;
};

}  // namespace vorlin::testing
