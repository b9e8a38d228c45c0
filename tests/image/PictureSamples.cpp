/*
 * Builds picture bytes for tests. Most pictures are single-colour images encoded by Magick++ into
 * an in-memory blob, while the icon and the oversized BMP and GIF headers are assembled byte by
 * byte with PutLE. ExifJpeg splices one extra segment into a Magick-made JPEG. PixelAt reads one
 * pixel back through the picture's Magick image. BlobRow stores bytes in a one-row SQLite table so
 * tests can read them as a database field. Each helper that builds an image with Magick calls
 * EnsurePictureLibrary first.
 */
#include "tests/image/PictureSamples.h"

#include <Magick++.h>

#include <cstdio>
#include <list>

#include "platform/db/Command.h"
#include "platform/image/PictureImpl.h"

namespace vorlin::testing {

namespace {

// Copies exactly length() bytes, so zero bytes inside the encoded picture are kept.
std::string BytesOf(const Magick::Blob& blob) {
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// Appends the low bytes of value, least significant first: PutLE(out, 0x0102, 2) appends 0x02 then
// 0x01.
void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string SamplePicture(const std::string& format, int width, int height, uint32_t rgb) {
  EnsurePictureLibrary();
  Magick::Image image(Magick::Geometry(width, height), ColourOf(rgb));
  image.magick(format);
  Magick::Blob blob;
  image.write(&blob);
  return BytesOf(blob);
}

std::string TwoFrameGif(int width, int height, uint32_t firstRgb) {
  EnsurePictureLibrary();
  std::list<Magick::Image> frames{Magick::Image(Magick::Geometry(width, height), ColourOf(firstRgb)),
                                  Magick::Image(Magick::Geometry(width * 2, height * 2), ColourOf(0x0000FF))};
  for (auto& frame : frames) frame.magick("GIF");
  Magick::Blob blob;
  Magick::writeImages(frames.begin(), frames.end(), &blob, true);
  return BytesOf(blob);
}

std::string SampleIcon(int width, int height, uint32_t rgb) {
  const uint32_t pixelBytes = static_cast<uint32_t>(width * height * 4);
  // Each mask row holds one bit per pixel, padded to a multiple of 32 bits: width 40 gives (71 /
  // 32) × 4 = 8 bytes.
  const uint32_t maskRow = static_cast<uint32_t>(((width + 31) / 32) * 4);
  const uint32_t imageBytes = 40 + pixelBytes + maskRow * static_cast<uint32_t>(height);
  std::string out;
  PutLE(out, 0, 2), PutLE(out, 1, 2), PutLE(out, 1, 2);  // icon file, one picture
  out.push_back(static_cast<char>(width)), out.push_back(static_cast<char>(height));
  PutLE(out, 0, 2), PutLE(out, 1, 2), PutLE(out, 32, 2);
  // 22 is where the picture data starts: the 6-byte file header plus the 16-byte directory entry
  // written above.
  PutLE(out, imageBytes, 4), PutLE(out, 22, 4);
  PutLE(out, 40, 4), PutLE(out, width, 4), PutLE(out, height * 2, 4);  // colour and mask rows
  PutLE(out, 1, 2), PutLE(out, 32, 2), PutLE(out, 0, 4), PutLE(out, pixelBytes, 4);
  PutLE(out, 0, 4), PutLE(out, 0, 4), PutLE(out, 0, 4), PutLE(out, 0, 4);
  // Written least significant byte first, 0xFF followed by RRGGBB goes out as blue, green, red,
  // then 0xFF.
  for (int i = 0; i < width * height; ++i) PutLE(out, 0xFF000000u | (rgb & 0xFFFFFFu), 4);  // BGRA
  out.append(maskRow * static_cast<uint32_t>(height), '\0');
  return out;
}

std::string ExifJpeg(int width, int height) {
  const std::string jpeg = SamplePicture("JPEG", width, height);
  // The explicit length keeps the two trailing zero bytes, which a plain literal would drop.
  const std::string exif("Exif\0\0", 6);
  std::string segment = "\xFF\xE1";
  // The segment length is two bytes, high byte first, and counts itself: 6 + 2 = 8.
  segment.push_back(0), segment.push_back(static_cast<char>(exif.size() + 2));
  return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

std::string HugeBmpHeader(int width, int height) {
  std::string out = "BM";
  PutLE(out, 54 + 16, 4), PutLE(out, 0, 4), PutLE(out, 54, 4);
  PutLE(out, 40, 4), PutLE(out, static_cast<uint32_t>(width), 4), PutLE(out, static_cast<uint32_t>(height), 4);
  PutLE(out, 1, 2), PutLE(out, 24, 2), PutLE(out, 0, 4), PutLE(out, 0, 4);
  PutLE(out, 0, 4), PutLE(out, 0, 4), PutLE(out, 0, 4), PutLE(out, 0, 4);
  // Only 16 bytes of pixels follow, matching the declared 54 + 16 file size, however large width
  // and height are.
  out.append(16, '\x7F');
  return out;
}

std::string HugeGifHeader(int width, int height) {
  std::string out = "GIF89a";
  PutLE(out, static_cast<uint32_t>(width), 2), PutLE(out, static_cast<uint32_t>(height), 2);
  out += std::string("\x80\0\0", 3) + std::string(6, '\0');  // two-colour table
  out += std::string("\x2C\0\0\0\0", 5);                        // the image descriptor
  PutLE(out, static_cast<uint32_t>(width), 2), PutLE(out, static_cast<uint32_t>(height), 2);
  out += std::string("\0\x02\x02\x44\x01\0\x3B", 7);
  return out;
}

uint32_t PixelAt(const TJpegPicture& picture, int x, int y) {
  Magick::Color colour = const_cast<Magick::Image&>(picture.Impl().Image).pixelColor(x, y);
  Magick::ColorRGB rgb(colour);
  // Rounds each 0..1 channel to the nearest value in 0..255: 0.5 gives 127.5 + 0.5 = 128.
  auto byte = [](double part) { return static_cast<uint32_t>(part * 255 + 0.5); };
  return byte(rgb.red()) << 16 | byte(rgb.green()) << 8 | byte(rgb.blue());
}

// dir_ is declared before connection_, so it is constructed first and its File path can name the
// database.
BlobRow::BlobRow(const std::string* bytes) : connection_("Provider=SQLite;Create=1;Data Source=" + dir_.File("pictures.db")) {
  connection_.Execute("create table pictures (id integer primary key, pic blob)");
  TADOCommand insert(connection_);
  insert.SetCommandText("insert into pictures (id, pic) values (1, :pic)");
  if (bytes) insert.Parameters().ParamByName("pic").Value = TBytes{*bytes};
  insert.Execute();
  data_ = connection_.Open("select pic from pictures where id = 1");
}

}  // namespace vorlin::testing
