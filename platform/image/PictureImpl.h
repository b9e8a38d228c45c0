// The pixels behind a TJpegPicture, for the routines that resize and draw on
// a picture (the pages' picture routines). Only sources that link
// GraphicsMagick include this header.
#pragma once

#include <Magick++.h>

#include "platform/image/JpegPicture.h"

namespace vorlin {

struct TJpegPicture::TImpl {
  Magick::Image Image;
};

// Starts GraphicsMagick once per process (any thread may be first) and
// applies the picture limits. Every entry point of the picture layer calls it.
void EnsurePictureLibrary();

// The library's colour for 0xRRGGBB.
Magick::Color ColourOf(uint32_t rgb);

}  // namespace vorlin
