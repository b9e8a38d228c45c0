#include <gtest/gtest.h>

#include "server/pages/GrphUtil.h"

namespace vorlin {
namespace {

struct FitCase {
  int width, height, maxWidth;
  bool enlarge;
  int maxHeight;
  int newWidth, newHeight;
  bool changed;
};

class FitPictureSizeCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPictureSizeCases, GivesTheFittedSize) {
  const FitCase& c = GetParam();
  int newWidth = -1, newHeight = -1;
  EXPECT_EQ(FitPictureSize(c.width, c.height, c.maxWidth, c.enlarge, c.maxHeight, newWidth, newHeight), c.changed);
  EXPECT_EQ(newWidth, c.newWidth);
  EXPECT_EQ(newHeight, c.newHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FitPictureSizeCases,
    ::testing::Values(
        FitCase{400, 300, 200, false, 0, 200, 150, true},    // narrowed, height follows
        FitCase{400, 300, 0, false, 0, 400, 300, false},     // no limits
        FitCase{400, 300, 400, false, 300, 400, 300, false}, // limits equal to the size
        FitCase{100, 400, 200, false, 100, 25, 100, true},   // never widened; the height limit narrows
        FitCase{100, 50, 200, true, 0, 200, 100, true},      // widened to the limit
        FitCase{100, 400, 200, true, 100, 25, 100, true},    // widened, then the height limit wins
        FitCase{100, 50, 200, true, 80, 160, 80, true},
        FitCase{100, 50, 0, true, 0, 100, 50, false},        // enlarging needs a width limit
        FitCase{4, 5, 2, false, 0, 2, 2, true},              // 2.5 rounds to even: 2
        FitCase{4, 7, 2, false, 0, 2, 4, true},              // 3.5 rounds to even: 4
        FitCase{5, 4, 0, false, 2, 2, 2, true},              // 2.5 → 2 on the width
        FitCase{7, 4, 0, false, 2, 4, 2, true},              // 3.5 → 4 on the width
        FitCase{1000, 1, 10, false, 0, 10, 0, true}));       // a sliver rounds to nothing

TEST(FitPicture, ResizesThePictureOnlyWhenTheSizeChanges) {
  auto picture = TJpegPicture::Blank(400, 300);
  EXPECT_FALSE(FitPicture(*picture, 400, 0, false));
  EXPECT_EQ(picture->Width(), 400);
  EXPECT_TRUE(FitPicture(*picture, 200, 0, false));
  EXPECT_EQ(picture->Width(), 200);
  EXPECT_EQ(picture->Height(), 150);
  EXPECT_TRUE(FitPicture(*picture, 300, 0, true));
  EXPECT_EQ(picture->Width(), 300);
  EXPECT_EQ(picture->Height(), 225);
}

TEST(ResizePicture, StretchesWithoutKeepingTheAspectAndKeepsAtLeastOnePixel) {
  auto picture = TJpegPicture::Blank(400, 300);
  ResizePicture(*picture, 50, 200);
  EXPECT_EQ(picture->Width(), 50);
  EXPECT_EQ(picture->Height(), 200);
  ResizePicture(*picture, 10, 0);
  EXPECT_EQ(picture->Width(), 10);
  EXPECT_EQ(picture->Height(), 1);
}

}  // namespace
}  // namespace vorlin
