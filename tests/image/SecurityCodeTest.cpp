#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "server/pages/GrphUtil.h"
#include "tests/image/PictureSamples.h"

namespace vorlin {
namespace {

using testing::PixelAt;

// Hands out the given numbers in turn, over and over.
std::function<double()> Sequence(std::vector<double> numbers) {
  auto next = std::make_shared<size_t>(0);
  return [numbers, next] { return numbers[(*next)++ % numbers.size()]; };
}

struct TInk {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int topX = 0, bottomX = 0;  // where the topmost and bottommost rows of ink lie
};

// The box of the pixels that are clearly not the white background.
TInk InkOf(const TJpegPicture& picture) {
  TInk ink;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      uint32_t rgb = PixelAt(picture, x, y);
      if ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF) > 3 * 128) continue;
      if (y < ink.top) ink.top = y, ink.topX = x;
      if (y >= ink.bottom) ink.bottom = y, ink.bottomX = x;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
    }
  return ink;
}

struct CodeCase {
  const char* name;
  std::string text;
  std::vector<double> numbers;  // per character: colour, height, angle, sign
  std::vector<int> heights;     // the heights these numbers choose
};

class SecurityCodeLayout : public ::testing::TestWithParam<CodeCase> {};

// The picture is as wide as the last character's place plus its extent, and
// twice the text height high.
TEST_P(SecurityCodeLayout, FollowsTheLayoutRules) {
  const CodeCase& c = GetParam();
  const TTextExtent whole = TextExtent(kSecurityCodeFontFile, 40, c.text);
  EXPECT_EQ(whole.Height, 40);
  int x = whole.Height / 2, previousExtent = 0;
  for (size_t i = 0; i < c.text.size(); ++i) {
    x += (previousExtent + c.heights[i]) / 2;
    const TTextExtent one = TextExtent(kSecurityCodeFontFile, c.heights[i], c.text.substr(i, 1));
    previousExtent = std::min(static_cast<int>(std::lround(std::hypot(one.Width, one.Height))), 2 * whole.Width);
  }
  auto picture = SecurityCodePicture(c.text, Sequence(c.numbers));
  EXPECT_EQ(picture->Height(), 2 * whole.Height);
  EXPECT_EQ(picture->Width(), x + previousExtent);
  const TInk ink = InkOf(*picture);
  EXPECT_GE(ink.left, 0);
  EXPECT_LT(ink.right, picture->Width());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SecurityCodeLayout,
    ::testing::Values(CodeCase{"smallest_upright", "1234", {0.0}, {22, 22, 22, 22}},
                      CodeCase{"largest_steepest", "9999", {0.99}, {40, 40, 40, 40}},
                      CodeCase{"mixed", "4071",
                               {0.1, 0.3, 0.5, 0.7, 0.9, 0.1, 0.3, 0.2, 0.5, 0.75, 0.99, 0.6, 0.2, 0.45, 0.0, 0.4},
                               {25, 22, 35, 30}},
                      CodeCase{"one_character", "7", {0.5, 0.5, 0.5, 0.5}, {30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecurityCodePicture, DrawsEachCharacterInTheChosenColour) {
  const uint32_t colours[] = {0x000000, 0x008000, 0xFF0000, 0x0000FF, 0x800000};
  for (int chosen = 0; chosen < 5; ++chosen) {
    auto picture = SecurityCodePicture("88", Sequence({(chosen + 0.5) / 5, 0.99, 0.0, 0.0}));
    int found[5] = {};
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x)
        for (int k = 0; k < 5; ++k) found[k] += PixelAt(*picture, x, y) == colours[k];
    for (int k = 0; k < 5; ++k) EXPECT_EQ(found[k] > 0, k == chosen) << "colour " << k << " chosen " << chosen;
  }
}

TEST(SecurityCodePicture, IsAJpegPictureWithRandomChoices) {
  auto picture = SecurityCodePicture("2718");
  EXPECT_EQ(picture->Height(), 80);
  EXPECT_EQ(testing::SamplePicture("JPEG", 1, 1).substr(0, 3), picture->JpegBytes().substr(0, 3));
  EXPECT_THROW(SecurityCodePicture(""), EPictureError);
}

TEST(DrawRotatedChar, PlacesTheUprightCellAboutXAndY) {
  auto canvas = TJpegPicture::Blank(200, 200);
  const TTextExtent cell = TextExtent(kSecurityCodeFontFile, 60, "H");
  const int extent = DrawRotatedChar(0, "H", 60, 0x000000, kSecurityCodeFontFile, *canvas, 100, 100);
  EXPECT_EQ(extent, std::lround(std::hypot(cell.Width, cell.Height)));
  const TInk ink = InkOf(*canvas);
  // Centred on x within the side bearings; inside the cell, which begins
  // half the cell height with its internal leading above y.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
  const int cellTop = 100 - (cell.Height + cell.InternalLeading) / 2;
  EXPECT_GE(ink.top, cellTop);
  EXPECT_LE(ink.bottom, cellTop + cell.Height);
  EXPECT_GT(ink.bottom - ink.top, cell.Height / 2);
}

TEST(DrawRotatedChar, TurnsCounterClockwiseForAPositiveAngle) {
  for (int angle : {45, -45}) {
    auto canvas = TJpegPicture::Blank(200, 200);
    DrawRotatedChar(angle, "I", 60, 0x000000, kSecurityCodeFontFile, *canvas, 100, 100);
    const TInk ink = InkOf(*canvas);
    // A counter-clockwise turn carries the top of an upright bar to the left.
    if (angle > 0)
      EXPECT_LT(ink.topX + 10, ink.bottomX);
    else
      EXPECT_GT(ink.topX, ink.bottomX + 10);
  }
}

TEST(DrawRotatedChar, AMissingFontIsAFontError) {
  auto canvas = TJpegPicture::Blank(50, 50);
  try {
    DrawRotatedChar(0, "A", 30, 0, "/nonexistent/font.ttf", *canvas, 25, 25);
    ADD_FAILURE();
  } catch (const EPictureError& e) {
    EXPECT_STREQ(e.what(), "FONT");
  }
}

}  // namespace
}  // namespace vorlin
