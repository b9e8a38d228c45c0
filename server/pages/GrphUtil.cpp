#include "server/pages/GrphUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <list>
#include <numbers>
#include <random>
#include <vector>

#include "platform/db/Field.h"
#include "platform/image/PictureImpl.h"
#include "server/pages/ZMQDBImg.h"

namespace vorlin {

const char* const kSecurityCodeFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";

namespace {

// Halves go to the even neighbour, as the sizes of these routines always have.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The measures of a text in a font whose cell (ascent + descent) is
// cellHeight pixels high.
struct TTextExtent {
  double PointSize = 0;  // the em size that gives that cell
  int Width = 0;         // advance of the text
  int Height = 0;        // the cell
  int InternalLeading = 0;
  double Ascent = 0;
};

double CellOf(const Magick::TypeMetric& metrics) { return metrics.ascent() - metrics.descent(); }

TTextExtent MeasureText(Magick::Image& canvas, const std::string& fontFile, int cellHeight, const std::string& text) {
  if (!std::filesystem::is_regular_file(fontFile)) throw EPictureError("FONT");
  TTextExtent extent;
  Magick::TypeMetric metrics;
  try {
    canvas.font(fontFile);
    // Heights name the whole cell; the font is sized by its em.
    canvas.fontPointsize(cellHeight);
    canvas.fontTypeMetrics(text, &metrics);
    if (CellOf(metrics) <= 0) throw EPictureError("METRIC");
    extent.PointSize = cellHeight * cellHeight / CellOf(metrics);
    canvas.fontPointsize(extent.PointSize);
    canvas.fontTypeMetrics(text, &metrics);
  } catch (const Magick::Exception&) {
    throw EPictureError("METRIC");
  }
  extent.Width = RoundHalfEven(metrics.textWidth());
  extent.Height = RoundHalfEven(CellOf(metrics));
  extent.InternalLeading = std::max(0, RoundHalfEven(CellOf(metrics) - extent.PointSize));
  extent.Ascent = metrics.ascent();
  if (extent.Height <= 0) throw EPictureError("Text extent");
  return extent;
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
  auto index = static_cast<size_t>(random() * N);
  return choices[std::min(index, N - 1)];
}

double UniformRandom() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

bool FitPictureSize(int width, int height, int maxWidth, bool enlarge, int maxHeight, int& newWidth,
                    int& newHeight) {
  newWidth = width;
  newHeight = height;
  if (enlarge && maxWidth > 0 && width < maxWidth) {
    newWidth = maxWidth;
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
  size.aspect(true);
  try {
    picture.Impl().Image.resize(size);
  } catch (const Magick::Exception& e) {
    throw EPictureError(std::string("picture not resized: ") + e.what());
  }
}

bool FitPicture(TJpegPicture& picture, int maxWidth, int maxHeight, bool enlarge) {
  int newWidth = 0, newHeight = 0;
  if (!FitPictureSize(picture.Width(), picture.Height(), maxWidth, enlarge, maxHeight, newWidth, newHeight))
    return false;
  ResizePicture(picture, newWidth, newHeight);
  return true;
}

std::unique_ptr<TJpegPicture> PictureFromField(const TField* field, int maxWidth, int maxHeight) {
  if (!field || field->IsNull()) return nullptr;
  TZMQDBImage decoder(maxWidth, maxHeight);
  decoder.LoadFromField(*field);
  std::unique_ptr<TJpegPicture> picture = decoder.TakePicture();
  if (!picture) return nullptr;
  if (maxWidth <= 0) maxWidth = picture->Width();
  if (maxHeight <= 0) maxHeight = picture->Height();
  FitPicture(*picture, maxWidth, maxHeight, false);
  return picture;
}

int DrawRotatedChar(double angle, std::string_view character, int fontHeight, uint32_t colour,
                    const std::string& fontFile, TJpegPicture& canvas, int x, int y) {
  Magick::Image& image = canvas.Impl().Image;
  const std::string text(character);
  const TTextExtent extent = MeasureText(image, fontFile, fontHeight, text);
  const double radians = angle * std::numbers::pi / 180;
  const double cellWithLeading = extent.Height + extent.InternalLeading;
  const int left = x - RoundHalfEven(std::sin(radians) * cellWithLeading / 2 + extent.Width / 2.0);
  const int top = y - RoundHalfEven(std::fabs(std::cos(radians)) * cellWithLeading / 2);
  std::list<Magick::Drawable> drawing{
      Magick::DrawableFont(fontFile),
      Magick::DrawablePointSize(extent.PointSize),
      Magick::DrawableFillColor(ColourOf(colour)),
      Magick::DrawableTextAntialias(true),
      Magick::DrawableTranslation(left, top),
      // The picture's y axis points down: a counter-clockwise turn is a negative angle.
      Magick::DrawableRotation(-angle),
      Magick::DrawableText(0, extent.Ascent, text),
  };
  try {
    image.draw(drawing);
  } catch (const Magick::Exception& e) {
    throw EPictureError(std::string("character not drawn: ") + e.what());
  }
  return RoundHalfEven(std::hypot(extent.Width, extent.Height));
}

std::unique_ptr<TJpegPicture> SecurityCodePicture(const std::string& text) {
  return SecurityCodePicture(text, UniformRandom);
}

std::unique_ptr<TJpegPicture> SecurityCodePicture(const std::string& text, const std::function<double()>& random) {
  EnsurePictureLibrary();
  const std::vector<std::string> characters = Characters(text);
  if (characters.empty()) throw EPictureError("security code without characters");
  Magick::Image probe(Magick::Geometry(1, 1), Magick::Color("white"));
  const TTextExtent whole = MeasureText(probe, kSecurityCodeFontFile, kCodeFontHeight, text);
  const int textWidth = whole.Width, textHeight = whole.Height;
  auto canvas = TJpegPicture::Blank(static_cast<int>(characters.size()) * textWidth * 10, 2 * textHeight);
  int x = textHeight / 2;
  const int baseline = textHeight * 12 / 10;
  int previousExtent = 0;
  for (const std::string& character : characters) {
    const uint32_t colour = PickOne(kCodeColours, random);
    const int height = PickOne(kCodeHeights, random);
    int angle = PickOne(kCodeAngles, random);
    if (random() < 0.5) angle = -angle;
    x += (previousExtent + std::abs(height)) / 2;
    const int extent = DrawRotatedChar(angle, character, height, colour, kSecurityCodeFontFile, *canvas, x, baseline);
    previousExtent = std::min(extent, 2 * textWidth);
  }
  Magick::Image& image = canvas->Impl().Image;
  image.crop(Magick::Geometry(static_cast<unsigned>(x + previousExtent), static_cast<unsigned>(2 * textHeight), 0, 0));
  image.page(Magick::Geometry(0, 0, 0, 0));
  return canvas;
}

}  // namespace vorlin
