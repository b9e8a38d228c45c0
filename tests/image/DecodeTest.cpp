/*
 * Checks the picture decoders: TZMQDBImage::LoadFromBytes detects a format and gives a picture for
 * the decodable cases, while TJpegPicture::Decode gives a picture or throws EPictureError and can
 * re-encode it as JPEG. Further tests cover damaged and foreign input, size hints, concurrent
 * decoding, loading from a file and PictureFromField, which fits a blob field's picture into a
 * maximum size.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "server/pages/GrphUtil.h"
#include "server/pages/ZMQDBImg.h"
#include "tests/image/PictureSamples.h"

namespace vorlin {
namespace {

using testing::BlobRow;
using testing::PixelAt;
using testing::SamplePicture;

// Colours survive JPEG only approximately.
bool Near(uint32_t a, uint32_t b) {
  // Compares the three low bytes as separate channels and ignores the top byte; 0xC03020 against
  // 0xB83828 differs by 8 in each channel and passes.
  constexpr int tolerance = 24;
  for (int shift : {0, 8, 16}) {
    int pa = static_cast<int>((a >> shift) & 0xFF), pb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(pa - pb) > tolerance) return false;
  }
  return true;
}

// Bytes of one sample with the format it must be detected as and the size and centre colour it
// must decode to.
struct DecodedCase {
  const char* name;
  std::string bytes;
  TPictureFormat format;
  int width, height;
  uint32_t rgb;
};

std::vector<DecodedCase> DecodedCases() {
  return {
      {"JPEG", SamplePicture("JPEG", 40, 30, 0xC03020), TPictureFormat::pfJpeg, 40, 30, 0xC03020},
      {"Exif_JPEG", testing::ExifJpeg(24, 16), TPictureFormat::pfJpeg, 24, 16, 0xC03020},
      {"BMP", SamplePicture("BMP", 33, 17, 0x2040E0), TPictureFormat::pfBitmap, 33, 17, 0x2040E0},
      {"GIF_first_frame", testing::TwoFrameGif(8, 6, 0xFF0000), TPictureFormat::pfGif, 8, 6, 0xFF0000},
      {"icon", testing::SampleIcon(16, 16, 0x00A000), TPictureFormat::pfIcon, 16, 16, 0x00A000},
  };
}

class DecodedFormats : public ::testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedFormats, GiveThePictureAndItsColours) {
  const DecodedCase& c = GetParam();
  TZMQDBImage decoder;
  decoder.LoadFromBytes(c.bytes);
  EXPECT_EQ(decoder.Format(), c.format);
  ASSERT_NE(decoder.Picture(), nullptr) << decoder.Error();
  EXPECT_EQ(decoder.Picture()->Width(), c.width);
  EXPECT_EQ(decoder.Picture()->Height(), c.height);
  EXPECT_PRED2(Near, PixelAt(*decoder.Picture(), c.width / 2, c.height / 2), c.rgb);
}

TEST_P(DecodedFormats, AreWrittenOutAsJpeg) {
  // Decode takes every format in these cases, not only JPEG; decoding the re-encoded output again
  // must keep the width and colour.
  auto picture = TJpegPicture::Decode(GetParam().bytes);
  const std::string jpeg = picture->JpegBytes();
  EXPECT_EQ(DetectPictureFormat(jpeg), TPictureFormat::pfJpeg);
  auto again = TJpegPicture::Decode(jpeg);
  EXPECT_EQ(again->Width(), GetParam().width);
  EXPECT_PRED2(Near, PixelAt(*again, GetParam().width / 2, GetParam().height / 2), GetParam().rgb);
}

// The case name becomes the test name, so names use only letters, digits and underscores as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Pictures, DecodedFormats, ::testing::ValuesIn(DecodedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct UndecodedCase {
  const char* name;
  std::string bytes;
  TPictureFormat format;
};

// Detection can succeed while decoding fails: PNG, TIFF, bitmap and GIF are recognised yet give no
// picture, including headers claiming 60000 by 60000 pixels.
std::vector<UndecodedCase> UndecodedCases() {
  return {
      {"PNG", SamplePicture("PNG", 20, 20), TPictureFormat::pfPng},
      {"TIFF", std::string("II*\0\x08\0\0\0\0\0\0\0", 12), TPictureFormat::pfTiff},
      {"metafile", std::string("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\0\0", 12), TPictureFormat::pfMetafile},
      {"JPEG_without_marks", std::string("\xFF\xD8\xFF\xDB\0\x43", 6) + std::string(80, '\x10'), TPictureFormat::pfUnknown},
      {"empty", "", TPictureFormat::pfUnknown},
      {"BMP_header_only", "BM", TPictureFormat::pfBitmap},
      {"GIF_garbage", "GIF89a" + std::string(40, '\xEE'), TPictureFormat::pfGif},
      {"huge_BMP", testing::HugeBmpHeader(60000, 60000), TPictureFormat::pfBitmap},
      {"huge_GIF", testing::HugeGifHeader(60000, 60000), TPictureFormat::pfGif},
  };
}

class UndecodedFormats : public ::testing::TestWithParam<UndecodedCase> {};

TEST_P(UndecodedFormats, LeaveNoPicture) {
  TZMQDBImage decoder;
  decoder.LoadFromBytes(GetParam().bytes);
  EXPECT_EQ(decoder.Format(), GetParam().format);
  EXPECT_EQ(decoder.Picture(), nullptr);
  // The same bytes stored in a blob field give no picture either.
  BlobRow row(&GetParam().bytes);
  EXPECT_EQ(PictureFromField(&row.Field(), 100, 100), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pictures, UndecodedFormats, ::testing::ValuesIn(UndecodedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, DamagedJpegGivesAPictureOrAnErrorNeverACrash) {
  const std::string jpeg = SamplePicture("JPEG", 64, 48);
  std::string flipped = jpeg;
  // Inverts every seventh byte from the middle on, so the start of the file survives.
  for (size_t i = flipped.size() / 2; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(~flipped[i]);
  for (const std::string& damaged : {jpeg.substr(0, jpeg.size() / 2), jpeg.substr(0, 30), flipped}) {
    try {
      auto picture = TJpegPicture::Decode(damaged);
      EXPECT_EQ(picture->Width(), 64);
      EXPECT_FALSE(picture->JpegBytes().empty());
    } catch (const EPictureError& e) {
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST(Decode, TextAndOtherFormatsAreRefused) {
  for (const std::string& bytes : {std::string(), std::string("push graphic-context\nviewbox 0 0 10 10\n"),
                                   SamplePicture("PNG", 4, 4)})
    EXPECT_THROW(TJpegPicture::Decode(bytes), EPictureError);
}

// A JPEG head whose bytes 8..11 happen to read "ILBM": the library once took
// that for another format and ran an external converter on the data.
TEST(Decode, NoOtherReaderAndNoExternalProgramSeesTheBytes) {
  testing::TempDir bin;
  const std::string marker = bin.File("ran");
  // A script of that name, first on PATH, creates the marker file when run; the marker's absence
  // shows no external program was started.
  const std::string program = bin.Write("ilbmtoppm", "#!/bin/sh\ntouch " + marker + "\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
  // The explicit length keeps the embedded zero bytes.
  const std::string bytes("\xFF\xD8\xFF\xE0\0\x10JFILBM\x01\x01\0\xFF\0\0\0", 19);
  EXPECT_THROW(TJpegPicture::Decode(bytes), EPictureError);
  TZMQDBImage decoder;
  decoder.LoadFromBytes(bytes);
  EXPECT_EQ(decoder.Picture(), nullptr);
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(bin.Exists("ran"));
}

TEST(Decode, AReducedSizeHintShrinksOnlyJpegAndNeverBelowTheHint) {
  const std::string jpeg = SamplePicture("JPEG", 1600, 1200);
  struct {
    int hintWidth, hintHeight, width, height;
  } cases[] = {{0, 0, 1600, 1200}, {100, 100, 200, 150}, {200, 0, 200, 150}, {0, 160, 400, 300},
               {900, 100, 1600, 1200}, {800, 600, 800, 600}, {1600, 1200, 1600, 1200}};
  for (const auto& c : cases) {
    auto picture = TJpegPicture::Decode(jpeg, c.hintWidth, c.hintHeight);
    EXPECT_EQ(picture->Width(), c.width) << c.hintWidth << " x " << c.hintHeight;
    EXPECT_EQ(picture->Height(), c.height) << c.hintWidth << " x " << c.hintHeight;
  }
  // Only an even reduction keeps the exact aspect.
  EXPECT_EQ(TJpegPicture::Decode(SamplePicture("JPEG", 1602, 1200), 100, 100)->Width(), 801);
  EXPECT_EQ(TJpegPicture::Decode(SamplePicture("JPEG", 1601, 1200), 100, 100)->Width(), 1601);
  EXPECT_EQ(TJpegPicture::Decode(SamplePicture("BMP", 800, 600), 100, 100)->Width(), 800);
}

TEST(Decode, ManyThreadsDecodeAtOnce) {
  const std::string jpeg = SamplePicture("JPEG", 320, 240, 0x3060C0);
  const std::string gif = testing::TwoFrameGif(60, 40, 0xFF0000);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Odd threads decode JPEG and even ones GIF, ten times each across eight threads, so all
        // 80 must succeed.
        auto picture = TJpegPicture::Decode(t % 2 ? jpeg : gif, 40, 40);
        FitPicture(*picture, 40, 40, false);
        if (picture->Width() == 40 && DetectPictureFormat(picture->JpegBytes()) == TPictureFormat::pfJpeg) ++good;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, 80);
}

TEST(LoadFromFile, ReadsAFileAndNamesAMissingOne) {
  testing::TempDir dir;
  auto picture = TJpegPicture::LoadFromFile(dir.Write("a.jpg", SamplePicture("JPEG", 12, 8)));
  EXPECT_EQ(picture->Width(), 12);
  try {
    TJpegPicture::LoadFromFile(dir.File("missing.jpg"));
    ADD_FAILURE();
  } catch (const EPictureError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.jpg"), std::string::npos);
  }
}

TEST(PictureFromField, FitsTheStoredPictureAndNeverEnlarges) {
  const std::string jpeg = SamplePicture("JPEG", 400, 300);
  BlobRow row(&jpeg);
  struct {
    int maxWidth, maxHeight, width, height;
  } cases[] = {{200, 0, 200, 150}, {0, 0, 400, 300}, {800, 800, 400, 300}, {0, 30, 40, 30}, {-5, 150, 200, 150}};
  for (const auto& c : cases) {
    auto picture = PictureFromField(&row.Field(), c.maxWidth, c.maxHeight);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), c.width) << c.maxWidth << " x " << c.maxHeight;
    EXPECT_EQ(picture->Height(), c.height) << c.maxWidth << " x " << c.maxHeight;
  }
}

TEST(PictureFromField, NoFieldOrANullFieldGivesNone) {
  EXPECT_EQ(PictureFromField(nullptr, 100, 100), nullptr);
  BlobRow row(nullptr);
  ASSERT_TRUE(row.Field().IsNull());
  EXPECT_EQ(PictureFromField(&row.Field(), 100, 100), nullptr);
}

}  // namespace
}  // namespace vorlin
