// The picture and document answers of the picture pages.
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/core/TextUtil.h"
#include "platform/db/Field.h"
#include "server/pages/GrphUtil.h"
#include "server/pages/ReqCntx.h"

namespace vorlin {

namespace {

// Every picture answer carries this type, even one with an empty body, so a missing picture still
// reaches the browser as a JPEG response and not as a page.
constexpr char kJpegContentType[] = "image/jpeg";
constexpr char kOctetStream[] = "application/octet-stream";

// The token characters of HTTP header values.
bool IsTokenChar(char c) {
  // The token characters of the HTTP grammar: ASCII letters, digits and these fifteen marks; a
  // space, quote, slash, semicolon or '=' is none of them.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty part is never a token, so "text/" or "/plain" fails the MIME check.
bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

// Only spaces are trimmed; a tab stays and then fails the token test.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Types that a browser shows as a document of the site, scripts included.
bool IsScriptableMarkup(std::string_view contentType) {
  // The type is the part before any ';', trimmed and lower-cased, so "Text/HTML; charset=utf-8" is
  // compared as "text/html".
  const std::string type = LowerCase(std::string(TrimBlanks(contentType.substr(0, contentType.find(';')))));
  static constexpr std::array<std::string_view, 5> kMarkup = {"text/html", "application/xhtml+xml", "image/svg+xml",
                                                              "text/xml", "application/xml"};
  // Besides the five listed types, any "+xml" suffix counts, for example "application/atom+xml".
  return std::find(kMarkup.begin(), kMarkup.end(), type) != kMarkup.end() || type.ends_with("+xml");
}

void SetContentStream(TWebResponse& response, std::string bytes) {
  response.SetContentStream(std::make_unique<std::istringstream>(std::move(bytes)));
}

// The picture of the field; a picture the decoder refuses (damaged, over
// the picture limits) counts as no picture, so the default one stands in.
std::unique_ptr<TJpegPicture> DecodedPictureOrNone(const TField* field, int maxWidth, int maxHeight) {
  // Only EPictureError becomes "no picture"; any other exception still leaves this function.
  try {
    return PictureFromField(field, maxWidth, maxHeight);
  } catch (const EPictureError&) {
    return nullptr;
  }
}

}  // namespace

bool IsWellFormedMimeType(std::string_view contentType) {
  const size_t semicolon = contentType.find(';');
  const std::string_view type = contentType.substr(0, semicolon);
  const size_t slash = type.find('/');
  if (slash == std::string_view::npos || !IsToken(type.substr(0, slash)) || !IsToken(type.substr(slash + 1)))
    return false;
  if (semicolon == std::string_view::npos) return true;
  // For "text/plain; charset=utf-8" the parameter is "charset=utf-8". A bare "text/plain;" leaves
  // no '=' and fails, and a quoted value or a second parameter fails the token test.
  const std::string_view parameter = TrimBlanks(contentType.substr(semicolon + 1));
  const size_t equals = parameter.find('=');
  return equals != std::string_view::npos && SameText(parameter.substr(0, equals), "charset") &&
         IsToken(parameter.substr(equals + 1));
}

void SendJPEG(TJpegPicture* picture, int maxWidth, int maxHeight, TWebResponse& response) {
  std::string bytes;
  // Without a picture the body stays empty, but the content type below is still set.
  if (picture) {
    FitPicture(*picture, maxWidth, maxHeight, false);
    bytes = picture->JpegBytes();
  }
  response.SetContentType(kJpegContentType);
  SetContentStream(response, std::move(bytes));
}

void SendPictureOrFile(const TField* field, int maxWidth, int maxHeight, const std::string& defaultFile,
                       TWebResponse& response) {
  // A null field skips decoding, so the default file is tried straight away.
  std::unique_ptr<TJpegPicture> picture = field ? DecodedPictureOrNone(field, maxWidth, maxHeight) : nullptr;
  std::error_code error;
  // The error_code overload makes a missing or unreadable default file count as absent instead of
  // throwing.
  if (!picture && !defaultFile.empty() && std::filesystem::is_regular_file(defaultFile, error)) {
    // Negative limits are passed as 0 for loading.
    picture = TJpegPicture::LoadFromFile(defaultFile, std::max(maxWidth, 0), std::max(maxHeight, 0));
    FitPicture(*picture, maxWidth, maxHeight, false);
  }
  // The picture is already fitted, so 0 × 0 asks SendJPEG for no further fitting.
  SendJPEG(picture.get(), 0, 0, response);
}

void SendBlob(const TField* field, TWebResponse& response, const std::string& contentType) {
  std::string bytes;
  // Without a field no content type is set and the body stays empty, but the nosniff header is
  // still added.
  if (field) {
    bytes = field->Value().AsBytes();
    // The markup test below looks at the type actually sent, so a refused type becomes
    // octet-stream and is never marked as an attachment.
    const std::string type = IsWellFormedMimeType(contentType) ? contentType : std::string(kOctetStream);
    response.SetContentType(type);
    if (IsScriptableMarkup(type)) response.CustomHeaders().Add("Content-Disposition=attachment");
  }
  response.CustomHeaders().Add("X-Content-Type-Options=nosniff");
  SetContentStream(response, std::move(bytes));
}

}  // namespace vorlin
