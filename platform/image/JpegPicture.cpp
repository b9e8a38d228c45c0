#include "platform/image/JpegPicture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "platform/image/PictureImpl.h"

namespace vorlin {

namespace {

std::mutex& LimitsMutex() {
  static std::mutex mutex;
  return mutex;
}

TPictureLimits& CurrentLimits() {
  static TPictureLimits limits;
  return limits;
}

// The decoder reports progress through one process-wide handler; each thread
// keeps the deadline of its own decode, so a slow hostile picture is cut off
// without touching the decodes of other threads.
thread_local std::chrono::steady_clock::time_point decodeDeadline = std::chrono::steady_clock::time_point::max();

unsigned int StopPastDeadline(const char*, const MagickLib::magick_int64_t, const MagickLib::magick_uint64_t,
                              MagickLib::ExceptionInfo* exception) {
  if (std::chrono::steady_clock::now() <= decodeDeadline) return MagickPass;
  MagickLib::ThrowException(exception, MagickLib::ResourceLimitError, "time limit exceeded", nullptr);
  return MagickFail;
}

class TDecodeDeadline {
 public:
  explicit TDecodeDeadline(int seconds) {
    decodeDeadline = seconds > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(seconds)
                                 : std::chrono::steady_clock::time_point::max();
  }
  ~TDecodeDeadline() { decodeDeadline = std::chrono::steady_clock::time_point::max(); }
  TDecodeDeadline(const TDecodeDeadline&) = delete;
  TDecodeDeadline& operator=(const TDecodeDeadline&) = delete;
};

void ApplyLimits(const TPictureLimits& limits) {
  using MagickLib::SetMagickResourceLimit;
  SetMagickResourceLimit(MagickLib::PixelsResource, static_cast<MagickLib::magick_int64_t>(limits.MaxPixels));
  const auto memory = static_cast<MagickLib::magick_int64_t>(limits.MaxMemoryBytes);
  SetMagickResourceLimit(MagickLib::MemoryResource, memory);
  // Past its memory the library would move pixels into mapped or disk files;
  // those count against the same budget, or the limit would not hold.
  SetMagickResourceLimit(MagickLib::MapResource, memory);
  SetMagickResourceLimit(MagickLib::DiskResource, 0);
  SetMagickResourceLimit(MagickLib::WidthResource, limits.MaxDimension);
  SetMagickResourceLimit(MagickLib::HeightResource, limits.MaxDimension);
}

// The library can run external programs and fetch URLs on behalf of a
// picture; a stored picture must never make the server do either.
unsigned int RefuseProgramsAndUrls(const MagickLib::ConfirmAccessMode mode, const char*, MagickLib::ExceptionInfo*) {
  switch (mode) {
    case MagickLib::FileExecuteConfirmAccessMode:
    case MagickLib::URLGetFTPConfirmAccessMode:
    case MagickLib::URLGetFileConfirmAccessMode:
    case MagickLib::URLGetHTTPConfirmAccessMode:
      return MagickFail;
    default:
      return MagickPass;
  }
}

// The library picks a reader by the content it is given, even against the
// format asked for; only the readers of the formats served (PNG for icons
// that embed one) and the plain colour source of new pictures stay
// registered, so no other reader ever sees the bytes.
void KeepOnlyServedFormats() {
  static const std::set<std::string, std::less<>> kept = {"JPEG", "JPG", "GIF",  "GIF87", "BMP", "BMP2",
                                                          "BMP3", "ICO", "ICODIB", "PNG",   "XC"};
  MagickLib::ExceptionInfo exception;
  MagickLib::GetExceptionInfo(&exception);
  MagickLib::MagickInfo** formats = MagickLib::GetMagickInfoArray(&exception);
  std::vector<std::string> dropped;
  for (size_t i = 0; formats && formats[i]; ++i)
    if (!kept.contains(formats[i]->name)) dropped.emplace_back(formats[i]->name);
  MagickLib::MagickFree(formats);
  MagickLib::DestroyExceptionInfo(&exception);
  for (const std::string& name : dropped) MagickLib::UnregisterMagickInfo(name.c_str());
}

std::once_flag libraryStarted;

// Only the raster formats the server serves are handed to the decoder, each
// to its own coder: the library also knows formats that read other files or
// run drawing scripts, and it must never guess one of those from content.
const char* CoderFor(std::string_view bytes) {
  auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (startsWith("\xFF\xD8\xFF")) return "JPEG";
  if (startsWith("GIF8")) return "GIF";
  if (startsWith("BM")) return "BMP";
  if (startsWith(std::string_view("\0\0\1\0", 4))) return "ICO";
  return nullptr;
}

// Reads the declared size only, so an oversized picture is refused before any
// pixel memory is taken.
Magick::Image PingWithinLimits(const Magick::Blob& blob, const char* coder, const TPictureLimits& limits) {
  Magick::Image header;
  header.quiet(true);
  header.magick(coder);
  header.ping(blob);
  const uint64_t width = header.columns(), height = header.rows();
  if (width == 0 || height == 0) throw EPictureError("picture without pixels");
  if (width > static_cast<uint64_t>(limits.MaxDimension) || height > static_cast<uint64_t>(limits.MaxDimension) ||
      width * height > limits.MaxPixels)
    throw EPictureError("picture beyond the size limits: " + std::to_string(width) + " x " + std::to_string(height));
  return header;
}

// The largest reduction the JPEG decoder offers (1/2, 1/4, 1/8) that still
// leaves at least hintWidth × hintHeight; a side without hint does not limit.
// Only reductions that divide both sides evenly are taken: the reduced
// picture then has exactly the aspect of the whole one, so fitting it gives
// the same size as fitting the whole picture would.
int JpegReduction(uint64_t width, uint64_t height, int hintWidth, int hintHeight) {
  if (hintWidth <= 0 && hintHeight <= 0) return 1;
  int reduction = 1;
  for (int next : {2, 4, 8}) {
    bool wideEnough = hintWidth <= 0 || width / next >= static_cast<uint64_t>(hintWidth);
    bool highEnough = hintHeight <= 0 || height / next >= static_cast<uint64_t>(hintHeight);
    if (!wideEnough || !highEnough || width % next != 0 || height % next != 0) break;
    reduction = next;
  }
  return reduction;
}

}  // namespace

void EnsurePictureLibrary() {
  std::call_once(libraryStarted, [] {
    Magick::InitializeMagick(nullptr);
    MagickLib::MagickSetConfirmAccessHandler(&RefuseProgramsAndUrls);
    KeepOnlyServedFormats();
    MagickLib::SetMonitorHandler(&StopPastDeadline);
    std::lock_guard lock(LimitsMutex());
    ApplyLimits(CurrentLimits());
  });
}

void SetPictureLimits(const TPictureLimits& limits) {
  EnsurePictureLibrary();
  std::lock_guard lock(LimitsMutex());
  CurrentLimits() = limits;
  ApplyLimits(limits);
}

const TPictureLimits& PictureLimits() {
  std::lock_guard lock(LimitsMutex());
  return CurrentLimits();
}

Magick::Color ColourOf(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
  return Magick::Color(text);
}

TJpegPicture::TJpegPicture(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}
TJpegPicture::~TJpegPicture() = default;

std::unique_ptr<TJpegPicture> TJpegPicture::Blank(int width, int height, uint32_t rgb) {
  if (width <= 0 || height <= 0)
    throw EPictureError("picture size " + std::to_string(width) + " x " + std::to_string(height));
  EnsurePictureLibrary();
  try {
    Magick::Image image(Magick::Geometry(static_cast<unsigned>(width), static_cast<unsigned>(height)), ColourOf(rgb));
    image.type(Magick::TrueColorType);
    auto impl = std::make_unique<TImpl>();
    impl->Image = std::move(image);
    return std::unique_ptr<TJpegPicture>(new TJpegPicture(std::move(impl)));
  } catch (const Magick::Exception& e) {
    throw EPictureError(e.what());
  }
}

std::unique_ptr<TJpegPicture> TJpegPicture::Decode(std::string_view bytes, int hintWidth, int hintHeight) {
  EnsurePictureLibrary();
  const char* coder = CoderFor(bytes);
  if (!coder) throw EPictureError(bytes.empty() ? "empty picture" : "unknown picture format");
  const TPictureLimits limits = PictureLimits();
  try {
    TDecodeDeadline deadline(limits.MaxSeconds);
    Magick::Blob blob(bytes.data(), bytes.size());
    Magick::Image header = PingWithinLimits(blob, coder, limits);
    Magick::Image image;
    image.quiet(true);  // a damaged tail still gives the pixels read so far
    image.magick(coder);
    // GIF animations and icon files hold several pictures; the first is the one shown.
    image.subImage(0);
    image.subRange(1);
    int reduction = header.magick() == "JPEG" ? JpegReduction(header.columns(), header.rows(), hintWidth, hintHeight) : 1;
    if (reduction > 1)
      image.read(blob, Magick::Geometry(header.columns() / reduction, header.rows() / reduction));
    else
      image.read(blob);
    if (image.columns() == 0 || image.rows() == 0) throw EPictureError("picture without pixels");
    if (image.magick() != header.magick()) throw EPictureError("picture read as " + image.magick());
    image.type(Magick::TrueColorType);
    auto impl = std::make_unique<TImpl>();
    impl->Image = std::move(image);
    return std::unique_ptr<TJpegPicture>(new TJpegPicture(std::move(impl)));
  } catch (const Magick::Exception& e) {
    throw EPictureError(std::string("picture not decodable: ") + e.what());
  }
}

std::unique_ptr<TJpegPicture> TJpegPicture::LoadFromFile(const std::string& path, int hintWidth, int hintHeight) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EPictureError("cannot open picture file " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EPictureError("cannot read picture file " + path);
  return Decode(bytes, hintWidth, hintHeight);
}

int TJpegPicture::Width() const { return static_cast<int>(impl_->Image.columns()); }
int TJpegPicture::Height() const { return static_cast<int>(impl_->Image.rows()); }

std::string TJpegPicture::JpegBytes() const {
  try {
    Magick::Image copy = impl_->Image;
    copy.magick("JPEG");
    Magick::Blob blob;
    copy.write(&blob);
    return std::string(static_cast<const char*>(blob.data()), blob.length());
  } catch (const Magick::Exception& e) {
    throw EPictureError(std::string("picture not encodable: ") + e.what());
  }
}

}  // namespace vorlin
