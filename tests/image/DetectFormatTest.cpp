/*
 * Checks that DetectPictureFormat names a picture format from the first bytes of a string or of a
 * stream. The parameterised suite runs each head against its expected format. It reports the case
 * name on failure and reuses it, with unsafe characters replaced, as the gtest case name. The
 * stream tests require detection to put the read position back where it stood, and to leave a
 * stream shorter than the bytes it inspects still good.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "server/pages/ZMQDBImg.h"

namespace vorlin {
namespace {

using namespace std::string_literals;

// head uses the s suffix wherever it holds zero bytes, so they stay part of the string instead of
// ending it; name serves both the failure message and the generated test name.
struct DetectCase {
  const char* name;
  std::string head;
  TPictureFormat format;
};

class DetectPictureFormatCases : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectPictureFormatCases, NamesTheFormat) {
  EXPECT_EQ(DetectPictureFormat(GetParam().head), GetParam().format) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Heads, DetectPictureFormatCases,
    ::testing::Values(
        DetectCase{"bitmap", "BM\x36\0\0\0\0\0\0\0"s, TPictureFormat::pfBitmap},
        DetectCase{"bitmap, two bytes only", "BM", TPictureFormat::pfBitmap},
        DetectCase{"bitmap before JFIF", "BM\0\0\0\0JFIF"s, TPictureFormat::pfBitmap},
        DetectCase{"TIFF little-endian", "II*\0\0\0JFIF"s, TPictureFormat::pfTiff},
        DetectCase{"TIFF big-endian as files have it", "MM\0*\0\0\0\0"s, TPictureFormat::pfUnknown},
        DetectCase{"TIFF big-endian mark", "MM*\0\0\0\0\0"s, TPictureFormat::pfTiff},
        DetectCase{"JFIF", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, TPictureFormat::pfJpeg},
        DetectCase{"JFIF mark alone", "\0\0\0\0\0\0JFIF"s, TPictureFormat::pfJpeg},
        DetectCase{"Exif", "\xFF\xD8\xFF\xE1\0\x08" "Exif\0\0"s, TPictureFormat::pfJpeg},
        DetectCase{"Exif mark outside APP1", "\xFF\xD8\xFF\xE2\0\x08" "Exif"s, TPictureFormat::pfUnknown},
        DetectCase{"JPEG without JFIF or Exif", "\xFF\xD8\xFF\xDB\0\x43\0\0\0\0"s, TPictureFormat::pfUnknown},
        DetectCase{"PNG", "\x89PNG\r\n\x1A\n\0\0"s, TPictureFormat::pfPng},
        DetectCase{"PNG with a broken mark", "\x89PNG\r\n\x1A\0\0\0"s, TPictureFormat::pfUnknown},
        DetectCase{"code 5", "\xB1\x68\xDE\x3A"s, TPictureFormat::pfDcx},
        DetectCase{"code 6", "\x0AGIF"s, TPictureFormat::pfPcx},
        DetectCase{"placeable metafile", "\xD7\xCD\xC6\x9A\0\0"s, TPictureFormat::pfMetafile},
        DetectCase{"enhanced metafile", "\x01\0\0\0\x6C\0\0\0"s, TPictureFormat::pfMetafile},
        DetectCase{"GIF", "GIF89a\x01\0\x01\0"s, TPictureFormat::pfGif},
        DetectCase{"GIF, three bytes", "GIF", TPictureFormat::pfGif},
        DetectCase{"icon", "\0\0\x01\0\x01\0"s, TPictureFormat::pfIcon},
        DetectCase{"cursor", "\0\0\x02\0\x01\0"s, TPictureFormat::pfUnknown},
        DetectCase{"text", "hello, world", TPictureFormat::pfUnknown},
        DetectCase{"nothing", "", TPictureFormat::pfUnknown}),
    [](const auto& info) {
      std::string name;
      // gtest names allow only letters, digits and underscores, so every other character becomes
      // an underscore: "bitmap, two bytes only" gives bitmap__two_bytes_only. The cast to unsigned
      // char keeps isalnum defined for bytes above 0x7F.
      for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(DetectPictureFormatStream, PutsTheStreamBackWhereItWas) {
  std::istringstream in("xyzGIF89a.....");
  // Starting at offset 3 shows that detection works from the current position, not from the
  // stream's start.
  in.seekg(3);
  EXPECT_EQ(DetectPictureFormat(in), TPictureFormat::pfGif);
  EXPECT_EQ(in.tellg(), 3);
  // With no whitespace in the rest, >> takes all of it, which shows that detection consumed no
  // bytes.
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "GIF89a.....");
}

TEST(DetectPictureFormatStream, AShortStreamStaysReadable) {
  std::istringstream in("BM");
  EXPECT_EQ(DetectPictureFormat(in), TPictureFormat::pfBitmap);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), 'B');
}

}  // namespace
}  // namespace vorlin
