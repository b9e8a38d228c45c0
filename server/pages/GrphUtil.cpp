/*
 * Sizes and resizes pictures through Magick and draws security-code pictures. FitPictureSize
 * computes a box-fitted size, and FitPicture passes it to ResizePicture. MeasureText sizes a font
 * so that its ascent-to-descent cell matches a requested pixel height; TextExtent and
 * DrawRotatedChar both rely on it. SecurityCodePicture splits the text into UTF-8 characters and
 * draws each one on a wide blank canvas with a random colour, height and angle, advancing x by the
 * previous character's diagonal. It then crops the canvas to the width that was drawn.
 */
#include "server/pages/GrphUtil.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

#include "platform/image/PictureImpl.h"

namespace vorlin {

const char* const kSecurityCodeFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";

namespace {

// Halves go to the even neighbour, as the sizes of these routines always have.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// A text's extent with what drawing it needs besides.
struct TMeasuredText {
  TTextExtent Extent;
  double PointSize = 0;  // the em size that gives the cell asked for
  double Ascent = 0;
};

double CellOf(const Magick::TypeMetric& metrics) { return metrics.ascent() - metrics.descent(); }

TMeasuredText MeasureText(Magick::Image& canvas, const std::string& fontFile, int cellHeight, std::string_view text) {
  if (!std::filesystem::is_regular_file(fontFile)) throw EPictureError("FONT");
  TMeasuredText measured;
  Magick::TypeMetric metrics;
  try {
    canvas.font(fontFile);
    // Heights name the whole cell; the font is sized by its em.
    canvas.fontPointsize(cellHeight);
    canvas.fontTypeMetrics(std::string(text), &metrics);
    if (CellOf(metrics) <= 0) throw EPictureError("METRIC");
    // The cell scales with the point size, so scaling by cellHeight / measured cell hits the cell
    // asked for. Example: at 40 points a cell measuring 46 gives 40 × 40 / 46 ≈ 34.78 points,
    // whose cell is about 40.
    measured.PointSize = cellHeight * cellHeight / CellOf(metrics);
    canvas.fontPointsize(measured.PointSize);
    canvas.fontTypeMetrics(std::string(text), &metrics);
  } catch (const Magick::Exception&) {
    throw EPictureError("METRIC");
  }
  measured.Extent.Width = RoundHalfEven(metrics.textWidth());
  measured.Extent.Height = RoundHalfEven(CellOf(metrics));
  // The part of the cell above the em, never negative. Example: a cell of 40 at 34.78 points gives
  // 5.
  measured.Extent.InternalLeading = std::max(0, RoundHalfEven(CellOf(metrics) - measured.PointSize));
  measured.Ascent = metrics.ascent();
  if (measured.Extent.Height <= 0) throw EPictureError("Text extent");
  return measured;
}

// Splits UTF-8 text into its characters.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> result;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
    result.push_back(text.substr(i, length));
    i += length;
  }
  return result;
}

constexpr uint32_t kCodeColours[] = {0x000000, 0x008000, 0xFF0000, 0x0000FF, 0x800000};  // black green red blue maroon
constexpr int kCodeHeights[] = {22, 25, 30, 35, 40};
constexpr int kCodeAngles[] = {0, 15, 30, 45, 60};
constexpr int kCodeFontHeight = 40;

template <typename T, size_t N>
T PickOne(const T (&choices)[N], const std::function<double()>& random) {
  // Random values in [0, 1) map evenly onto the N choices; the min keeps a value of 1.0 or more on
  // the last choice (N = 5: 0.99 gives index 4).
  auto index = static_cast<size_t>(random() * N);
  return choices[std::min(index, N - 1)];
}

double UniformRandom() {
  // Each thread seeds its own generator once and keeps it for later calls.
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

// The width limit uses the original ratio and the height limit the ratio after it. Example:
// 800×600 into 400×200 first becomes 400×300; then the width becomes 400 × 200 / 300 = 266.67,
// rounded to 267, with the height at 200. The call returns true.
bool FitPictureSize(int width, int height, int maxWidth, bool enlarge, int maxHeight, int& newWidth,
                    int& newHeight) {
  newWidth = width;
  newHeight = height;
  if (enlarge && maxWidth > 0 && width < maxWidth) {
    newWidth = maxWidth;
    // With enlarge, 200×100 and maxWidth 400 give 400×200 before the height limit is applied.
    newHeight = RoundHalfEven(static_cast<double>(height) * maxWidth / width);
  }
  if (maxWidth > 0 && maxWidth < newWidth) {
    newWidth = maxWidth;
    newHeight = RoundHalfEven(static_cast<double>(height) * maxWidth / width);
  }
  if (maxHeight > 0 && maxHeight < newHeight) {
    newWidth = RoundHalfEven(static_cast<double>(newWidth) * maxHeight / newHeight);
    newHeight = maxHeight;
  }
  return newWidth != width || newHeight != height;
}

void ResizePicture(TJpegPicture& picture, int newWidth, int newHeight) {
  // A side rounded down to nothing still keeps one row or column of pixels.
  Magick::Geometry size(static_cast<unsigned>(std::max(newWidth, 1)), static_cast<unsigned>(std::max(newHeight, 1)));
  // Makes Magick stretch to exactly this size instead of keeping the picture's ratio.
  size.aspect(true);
  try {
    picture.Impl().Image.resize(size);
  } catch (const Magick::Exception& e) {
    throw EPictureError(std::string("picture not resized: ") + e.what());
  }
}

bool FitPicture(TJpegPicture& picture, int maxWidth, int maxHeight, bool enlarge) {
  int newWidth = 0, newHeight = 0;
  // An unchanged size leaves the picture untouched and returns false.
  if (!FitPictureSize(picture.Width(), picture.Height(), maxWidth, enlarge, maxHeight, newWidth, newHeight))
    return false;
  ResizePicture(picture, newWidth, newHeight);
  return true;
}

TTextExtent TextExtent(const std::string& fontFile, int cellHeight, std::string_view text) {
  EnsurePictureLibrary();
  // The 1×1 image only carries the font settings that the measuring needs.
  Magick::Image probe(Magick::Geometry(1, 1), Magick::Color("white"));
  return MeasureText(probe, fontFile, cellHeight, text).Extent;
}

int DrawRotatedChar(double angle, std::string_view character, int fontHeight, uint32_t colour,
                    const std::string& fontFile, TJpegPicture& canvas, int x, int y) {
  Magick::Image& image = canvas.Impl().Image;
  const TMeasuredText measured = MeasureText(image, fontFile, fontHeight, character);
  const TTextExtent& extent = measured.Extent;
  const double radians = angle * std::numbers::pi / 180;
  // Uses the cell height plus internal leading so the placement includes the space above the em.
  const double cellWithLeading = extent.Height + extent.InternalLeading;
  // At angle 0 the cell sits width/2 left of x and half its height above y; a turn shifts the
  // corner sideways by sin and vertically by |cos| of that half height.
  const int left = x - RoundHalfEven(std::sin(radians) * cellWithLeading / 2 + extent.Width / 2.0);
  const int top = y - RoundHalfEven(std::fabs(std::cos(radians)) * cellWithLeading / 2);
  // The cell turns about its top left corner; the text is placed by its
  // baseline origin, which lies the ascent below that corner in the turned cell.
  const int originX = left + RoundHalfEven(measured.Ascent * std::sin(radians));
  const int originY = top + RoundHalfEven(measured.Ascent * std::cos(radians));
  try {
    image.fillColor(ColourOf(colour));
    image.antiAlias(true);
    // The picture's y axis points down: a counter-clockwise turn is a negative angle.
    image.annotate(std::string(character), Magick::Geometry(0, 0, originX, originY), Magick::NorthWestGravity, -angle);
  } catch (const Magick::Exception& e) {
    throw EPictureError(std::string("character not drawn: ") + e.what());
  }
  // Example: an extent of 30×40 returns 50.
  return RoundHalfEven(std::hypot(extent.Width, extent.Height));
}

std::unique_ptr<TJpegPicture> SecurityCodePicture(const std::string& text) {
  return SecurityCodePicture(text, UniformRandom);
}

std::unique_ptr<TJpegPicture> SecurityCodePicture(const std::string& text, const std::function<double()>& random) {
  const std::vector<std::string> characters = Characters(text);
  if (characters.empty()) throw EPictureError("security code without characters");
  // The whole text measured at the 40-pixel cell sets the canvas: each character gets ten times
  // the whole text's width, and the height is twice the text height.
  const TTextExtent whole = TextExtent(kSecurityCodeFontFile, kCodeFontHeight, text);
  const int textWidth = whole.Width, textHeight = whole.Height;
  auto canvas = TJpegPicture::Blank(static_cast<int>(characters.size()) * textWidth * 10, 2 * textHeight);
  int x = textHeight / 2;
  // Example: a text height of 46 puts the baseline at 55.
  const int baseline = textHeight * 12 / 10;
  int previousExtent = 0;
  for (const std::string& character : characters) {
    // Each character takes four random draws in a fixed order: colour, height, angle and the
    // angle's sign. A random source given for tests must supply them in that order.
    const uint32_t colour = PickOne(kCodeColours, random);
    const int height = PickOne(kCodeHeights, random);
    int angle = PickOne(kCodeAngles, random);
    if (random() < 0.5) angle = -angle;
    // The step is half the previous diagonal plus half this height. For the first character the
    // previous extent is 0, so x starts at textHeight/2 + height/2.
    x += (previousExtent + std::abs(height)) / 2;
    const int extent = DrawRotatedChar(angle, character, height, colour, kSecurityCodeFontFile, *canvas, x, baseline);
    // Capping at twice the text width keeps a long diagonal from pushing the next character too
    // far right.
    previousExtent = std::min(extent, 2 * textWidth);
  }
  Magick::Image& image = canvas->Impl().Image;
  // Cuts the canvas at the last character's x plus its extent and keeps the full height; page()
  // then clears the offset that crop leaves on the picture.
  image.crop(Magick::Geometry(static_cast<unsigned>(x + previousExtent), static_cast<unsigned>(2 * textHeight), 0, 0));
  image.page(Magick::Geometry(0, 0, 0, 0));
  return canvas;
}

}  // namespace vorlin
