/*
 * Recognises a stored picture by a fixed table of leading-byte signatures and, for the formats
 * IsDecoded admits, decodes it into a TJpegPicture that TZMQDBImage owns. DetectPictureFormat
 * reads the first kSignatureLength bytes of a view or a stream. LoadFromBytes resets the state,
 * records the format it detects, then decodes, keeping either a picture or the decoder's error
 * message.
 */
#include "server/pages/ZMQDBImg.h"

#include <array>

#include "platform/db/Field.h"

namespace vorlin {

namespace {

constexpr size_t kSignatureLength = 10;

// Compares mark with b from index at. Callers keep at plus the mark's length within
// kSignatureLength; the furthest reach is index 9, from a four-byte mark at 6.
bool HasBytes(const std::array<unsigned char, kSignatureLength>& b, size_t at, std::initializer_list<unsigned char> mark) {
  size_t i = at;
  for (unsigned char m : mark)
    if (b[i++] != m) return false;
  return true;
}

bool IsDecoded(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::pfBitmap:
    case TPictureFormat::pfJpeg:
    case TPictureFormat::pfGif:
    case TPictureFormat::pfIcon:
      return true;
    default:
      // Metafiles are recognised but have no decoder here.
      return false;
  }
}

}  // namespace

TPictureFormat DetectPictureFormat(std::string_view bytes) {
  std::array<unsigned char, kSignatureLength> b{};
  // Bytes past the end of the input stay zero, so a short view is padded rather than read past. An
  // empty view matches no signature and yields pfUnknown.
  for (size_t i = 0; i < b.size() && i < bytes.size(); ++i) b[i] = static_cast<unsigned char>(bytes[i]);
  if (HasBytes(b, 0, {'B', 'M'})) return TPictureFormat::pfBitmap;
  if (HasBytes(b, 0, {0x49, 0x49, 0x2A, 0x00}) || HasBytes(b, 0, {0x4D, 0x4D, 0x2A, 0x00})) return TPictureFormat::pfTiff;
  if (HasBytes(b, 6, {'J', 'F', 'I', 'F'}) ||
      (HasBytes(b, 0, {0xFF, 0xD8, 0xFF, 0xE1}) && HasBytes(b, 6, {0x45, 0x78, 0x69, 0x66})))
    return TPictureFormat::pfJpeg;
  if (HasBytes(b, 0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return TPictureFormat::pfPng;
  if (HasBytes(b, 0, {0xB1, 0x68, 0xDE, 0x3A})) return TPictureFormat::pfDcx;
  if (b[0] == 0x0A) return TPictureFormat::pfPcx;
  if (HasBytes(b, 0, {0xD7, 0xCD, 0xC6, 0x9A}) || HasBytes(b, 0, {0x01, 0x00, 0x00, 0x00})) return TPictureFormat::pfMetafile;
  if (HasBytes(b, 0, {'G', 'I', 'F'})) return TPictureFormat::pfGif;
  if (HasBytes(b, 0, {0x00, 0x00, 0x01, 0x00})) return TPictureFormat::pfIcon;
  return TPictureFormat::pfUnknown;
}

TPictureFormat DetectPictureFormat(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  char head[kSignatureLength] = {};
  in.read(head, sizeof head);
  const auto got = static_cast<size_t>(in.gcount());
  // Reading past the end sets eofbit and failbit. They are cleared so that seekg can put the
  // stream back at start.
  in.clear();
  in.seekg(start);
  return DetectPictureFormat(std::string_view(head, got));
}

void TZMQDBImage::Clear() {
  format_ = TPictureFormat::pfUnknown;
  picture_.reset();
  error_.clear();
}

void TZMQDBImage::LoadFromField(const TField& field) {
  if (field.IsNull()) {
    Clear();
    return;
  }
  LoadFromBytes(field.Value().AsBytes());
}

void TZMQDBImage::LoadFromBytes(std::string_view bytes) {
  // Clearing first means a load that fails or is not decoded never keeps the previous picture or
  // error.
  Clear();
  format_ = DetectPictureFormat(bytes);
  // A recognised format without a decoder keeps its format code but leaves no picture and an empty
  // error.
  if (!IsDecoded(format_)) return;
  try {
    picture_ = TJpegPicture::Decode(bytes, hintWidth_, hintHeight_);
  } catch (const EPictureError& e) {
    // Only EPictureError is caught, and picture_ then stays null. Any other exception propagates
    // with format_ already set.
    error_ = e.what();
  }
}

}  // namespace vorlin
