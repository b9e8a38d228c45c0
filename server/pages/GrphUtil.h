// Picture routines of the pages: fitting a picture into a box, resizing,
// the picture of a database field and the security-code picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
// The same with the random numbers (uniform in [0, 1)) taken from random:
// per character the colour, the height, the angle and the angle's sign.
std::unique_ptr<TJpegPicture> SecurityCodePicture(const std::string& text, const std::function<double()>& random);

// The bold face that the security-code picture is drawn in.
extern const char* const kSecurityCodeFontFile;

// Draws one character (UTF-8) of the font file fontFile, its cell fontHeight
// pixels high, in colour (0xRRGGBB), turned angle degrees counter-clockwise
// about the cell's top left corner, which is placed so that the turned cell
// lies about (x, y): half the cell width left of x, half the cell height
// (with internal leading) above y. Returns the diagonal of the character's
// unturned extent. Throws EPictureError "FONT", "METRIC" or
// "Text extent" when the font, its metrics or the extent cannot be had.
int DrawRotatedChar(double angle, std::string_view character, int fontHeight, uint32_t colour,
                    const std::string& fontFile, TJpegPicture& canvas, int x, int y);

}  // namespace vorlin
