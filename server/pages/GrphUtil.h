// Picture routines of the pages: fitting a picture into a box, resizing,
// the picture of a database field and the security-code picture.
#pragma once

#include <memory>
#include <string>

#include "platform/image/JpegPicture.h"

namespace vorlin {

class TField;

// Fits width × height into maxWidth × maxHeight (0 or less: no limit on that
// side), keeping the aspect ratio; with enlarge a picture narrower than
// maxWidth is first widened to it. Returns whether the size changed.
bool FitPictureSize(int width, int height, int maxWidth, bool enlarge, int maxHeight, int& newWidth,
                    int& newHeight);
// Stretches the picture to newWidth × newHeight.
void ResizePicture(TJpegPicture& picture, int newWidth, int newHeight);
// FitPictureSize on the picture's size, then ResizePicture when it changed.
bool FitPicture(TJpegPicture& picture, int maxWidth, int maxHeight, bool enlarge);

// The picture stored in a BLOB field, fitted (never enlarged) into
// maxWidth × maxHeight; none for no field, a null field or a format that is
// not decoded.
std::unique_ptr<TJpegPicture> PictureFromField(const TField* field, int maxWidth, int maxHeight);

// The picture of a security code: its characters in random colours, sizes
// and angles.
std::unique_ptr<TJpegPicture> SecurityCodePicture(const std::string& text);

}  // namespace vorlin
