/*
 * Checks that the process-wide limits set by SetPictureLimits stop decoding when a picture's
 * width, height, pixel count or pixel memory exceeds them. Decoding goes through
 * TJpegPicture::Decode, which throws EPictureError, and through PictureFromField on a BLOB field,
 * which gives null. A second test feeds headers that declare huge pictures with almost no pixel
 * data and expects an error that mentions a limit.
 */
#include <gtest/gtest.h>

#include "server/pages/GrphUtil.h"
#include "tests/image/PictureSamples.h"

namespace vorlin {
namespace {

using testing::SamplePicture;

// The limits are the process's; each case puts the defaults back.
class PictureLimitsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetPictureLimits(TPictureLimits{}); }
};

struct LimitCase {
  const char* name;
  TPictureLimits limits;
  int width, height;
  bool decoded;
};

// Starts from default-constructed limits, so any field not set here keeps its default.
TPictureLimits With(uint64_t pixels, uint64_t memory, int dimension) {
  TPictureLimits limits;
  limits.MaxPixels = pixels;
  limits.MaxMemoryBytes = memory;
  limits.MaxDimension = dimension;
  return limits;
}

TEST_F(PictureLimitsTest, APictureBeyondAnyLimitIsNotDecoded) {
  const TPictureLimits defaults;
  // A picture at a limit decodes and one past it fails: 40 × 25 = 1000 pixels equals MaxPixels,
  // while 40 × 26 = 1040 exceeds it.
  const LimitCase cases[] = {
      {"side at the limit", With(defaults.MaxPixels, defaults.MaxMemoryBytes, 100), 100, 100, true},
      {"width beyond", With(defaults.MaxPixels, defaults.MaxMemoryBytes, 100), 101, 50, false},
      {"height beyond", With(defaults.MaxPixels, defaults.MaxMemoryBytes, 100), 50, 101, false},
      {"pixels at the limit", With(1000, defaults.MaxMemoryBytes, 10000), 40, 25, true},
      {"pixels beyond", With(1000, defaults.MaxMemoryBytes, 10000), 40, 26, false},
      // Within the size limits, but its pixels need more memory than allowed.
      {"memory beyond", With(defaults.MaxPixels, 1u << 20, 10000), 1000, 1000, false},
  };
  for (const LimitCase& c : cases) {
    // The sample is made under the default limits, and only then are the case's limits put in
    // force.
    SetPictureLimits(TPictureLimits{});
    const std::string bmp = SamplePicture("BMP", c.width, c.height);
    SetPictureLimits(c.limits);
    EXPECT_EQ(PictureLimits().MaxDimension, c.limits.MaxDimension);
    if (c.decoded) {
      EXPECT_EQ(TJpegPicture::Decode(bmp)->Width(), c.width) << c.name;
    } else {
      EXPECT_THROW(TJpegPicture::Decode(bmp), EPictureError) << c.name;
      // The same bytes read from a BLOB field must yield no picture rather than throw.
      testing::BlobRow row(&bmp);
      EXPECT_EQ(PictureFromField(&row.Field(), 0, 0), nullptr) << c.name;
    }
  }
}

TEST_F(PictureLimitsTest, AHostileHeaderIsRefusedBeforeItsPixelsAreTaken) {
  // 1 MB of pixel memory: reading these would fail on memory, but the size
  // check of the header comes first.
  SetPictureLimits(With(TPictureLimits{}.MaxPixels, 1u << 20, TPictureLimits{}.MaxDimension));
  for (const std::string& bytes : {testing::HugeBmpHeader(60000, 60000), testing::HugeGifHeader(60000, 60000),
                                   testing::HugeBmpHeader(20000, 20000)}) {
    try {
      TJpegPicture::Decode(bytes);
      ADD_FAILURE() << "decoded";
    } catch (const EPictureError& e) {
      // Only the message is checked: the error must come from a limit, not from the missing pixel
      // data.
      EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorlin
