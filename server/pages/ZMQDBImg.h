// The picture decoder of BLOB fields: recognises a stored picture by its first
// bytes and decodes the formats the server shows.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/JpegPicture.h"

namespace vorlin {

class TField;

// Format codes of a stored picture, in the order they are tested; 7 is never
// produced.
enum class TPictureFormat : int {
  pfUnknown = 0,
  pfBitmap = 1,
  pfTiff = 2,
  pfJpeg = 3,
  pfPng = 4,
  pfDcx = 5,
  pfPcx = 6,
  pfMetafile = 8,
  pfGif = 9,
  pfIcon = 10,
};

// The format named by the first ten bytes of a stored picture (fewer bytes
// count as zeros). A JPEG is recognised only by its JFIF or Exif mark.
TPictureFormat DetectPictureFormat(std::string_view bytes);
// The same for the next ten bytes of a stream, which is left where it was.
TPictureFormat DetectPictureFormat(std::istream& in);

// Decodes the picture of one BLOB value. Bitmaps, JPEGs, GIFs (first frame)
// and icons are decoded; metafiles, TIFF, PNG and every other format are not,
// and neither is damaged data or a picture beyond the picture limits: those
// leave no picture (Error() says why).
class TZMQDBImage {
 public:
  // hintWidth × hintHeight: the smallest size the caller still needs (0: no
  // limit on that side), which lets a large JPEG be decoded reduced.
  explicit TZMQDBImage(int hintWidth = 0, int hintHeight = 0) : hintWidth_(hintWidth), hintHeight_(hintHeight) {}

  // Replaces the picture by the one in the field's bytes; a null field clears it.
  void LoadFromField(const TField& field);
  void LoadFromBytes(std::string_view bytes);
  void Clear();

  TPictureFormat Format() const { return format_; }
  const TJpegPicture* Picture() const { return picture_.get(); }
  std::unique_ptr<TJpegPicture> TakePicture() { return std::move(picture_); }
  // Why the last load left no picture of a recognised format ("" otherwise).
  const std::string& Error() const { return error_; }

 private:
  int hintWidth_;
  int hintHeight_;
  TPictureFormat format_ = TPictureFormat::pfUnknown;
  std::unique_ptr<TJpegPicture> picture_;
  std::string error_;
};

}  // namespace vorlin
