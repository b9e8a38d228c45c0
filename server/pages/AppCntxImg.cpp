// The picture pages and the picture and media cells that link to them.
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "common/html/acgiHtml.h"
#include "platform/core/TextUtil.h"
#include "server/pages/AppCntx.h"
#include "server/pages/GrphUtil.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(TVorlinDBImageContext, TVorlinEvidenceContext,
                        Published<&TVorlinDBImageContext::IMGF>("IMGF"),
                        Published<&TVorlinDBImageContext::IMGH>("IMGH"),
                        Published<&TVorlinDBImageContext::IMGW>("IMGW"),
                        Published<&TVorlinDBImageContext::PID>("PID"))
VORLIN_PUBLISH_ABSTRACT(TVorlinImageContext, TVorlinContext,
                        Published<&TVorlinImageContext::IMGH>("IMGH"),
                        Published<&TVorlinImageContext::IMGW>("IMGW"),
                        Published<&TVorlinImageContext::IMGType>("IMGType"))

namespace {

// WriteImage compares IMGType with these two values: 0 sends the default picture file, 1 sends a
// security-code JPEG, and any other value makes it send nothing.
enum TImageType { itDefaultPicture = 0, itSecurityCode = 1 };

// Only ASCII letters and the underscore are allowed, so the test does not depend on the locale.
bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Accepts a non-empty name of ASCII letters, digits and underscores that does not start with a
// digit; for example "photo_1" passes, while "1photo", "a-b" and "a b" are refused.
bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || !IsIdentifierStart(name.front())) return false;
  for (char c : name)
    if (!IsIdentifierChar(c)) return false;
  return true;
}

// PostgreSQL folds unquoted names to lower case; quoting keeps the case, so
// the name is folded first to mean what it meant unquoted.
std::string QuotedIdentifier(std::string_view name, TDbProvider provider) {
  // For example, "Photo" becomes "\"photo\"" on PostgreSQL and stays "\"Photo\"" elsewhere; its
  // only caller passes names that have already passed IsPlainIdentifier, so no quote can appear
  // inside.
  const std::string folded = provider == TDbProvider::PostgreSQL ? LowerCase(name) : std::string(name);
  return "\"" + folded + "\"";
}

// Only the value is URL-encoded, because every caller passes a fixed literal as the name.
std::string QueryValue(std::string_view name, std::string_view value) {
  return std::string(name) + "=" + URLEncode(value);
}

std::string QueryValue(std::string_view name, int value) { return std::string(name) + "=" + std::to_string(value); }

}  // namespace

// Returns an empty string when no default picture is configured; otherwise the configured name is
// resolved against the template path.
std::string DefaultPictureFile(const TVorlinOptions& options) {
  if (options.default_jpeg_image.empty()) return {};
  return ResolveTemplatePath(options.default_jpeg_image, options.path_to_templates);
}

// ---- cell links ---------------------------------------------------------------------------------

std::string TVorlinEvidenceContext::ImageLink(const std::string& key, const std::string& fieldName, int border,
                                              const std::string& custom, int maxHeight, int maxWidth, int height,
                                              int width, bool fieldIsNull) {
  const TVorlinOptions& options = VorlinOptions();
  std::string url = ScriptURL({}, false);
  // A null field gets a link to ImgPath that carries only the size limits, with no ID, PID or
  // IMGF, so no row or column is named.
  if (fieldIsNull) {
    url += options.ImgPath + "?" + QueryValue("IMGW", maxWidth) + "&" + QueryValue("IMGH", maxHeight);
  } else {
    // The names ID, PID, IMGW, IMGH and IMGF match the properties that TVorlinDBImageContext
    // publishes.
    url += options.ShowImgPath + "?" + QueryValue("ID", ID) + "&" + QueryValue("PID", key) + "&" +
           QueryValue("IMGW", maxWidth) + "&" + QueryValue("IMGH", maxHeight) + "&" + QueryValue("IMGF", fieldName);
  }
  // The query values are already URL-encoded; HTML-encoding the whole URL and the field name lets
  // them sit inside the tag's attributes.
  return HtmlImage(ZMQHTMLEncode(url), ZMQHTMLEncode(fieldName), border, custom, width, height);
}

std::string TVorlinEvidenceContext::MediaLink(const std::string& key, const std::string& fieldName,
                                              const std::string& mimeType, const std::string& custom, int height,
                                              int width, bool fieldIsNull) {
  // A null media field gives an empty paragraph instead of an embed.
  if (fieldIsNull) return "<p></p>";
  // TYPE carries the MIME type; TVorlinDBImageContext::InitContext reads it into contentType_, so
  // WriteImage sends the raw blob under that type instead of going through the picture path.
  const std::string url = ScriptURL({}, false) + VorlinOptions().ShowImgPath + "?" + QueryValue("ID", ID) + "&" +
                          QueryValue("PID", key) + "&" + QueryValue("IMGF", fieldName) + "&" +
                          QueryValue("TYPE", mimeType);
  return HtmlEmbed(ZMQHTMLEncode(url), ZMQHTMLEncode(mimeType), custom, width, height);
}

// The extension is given without a dot and compared case-insensitively, so "MP3" matches "mp3";
// when nothing matches, mimeType is cleared and false is returned.
bool TVorlinEvidenceContext::MimeTypeForExtension(std::string_view extension, std::string& mimeType) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kMediaTypes = {{
      {"mid", "midi/mid"},
      {"wav", "audio/x-wav"},
      {"mp3", "audio/mp3"},
      {"wma", "audio/x-ms-wma"},
      {"avi", "video/x-msvideo"},
      {"mpeg", "video/x-mpeg2a"},
      {"mpg", "video/mpeg"},
      {"mov", "video/quicktime"},
      {"wmv", "video/x-ms-wmv"},
      {"swf", "application/x-shockwave-flash"},
  }};
  // The first matching entry wins.
  for (const auto& [known, type] : kMediaTypes) {
    if (SameText(extension, known)) {
      mimeType = type;
      return true;
    }
  }
  mimeType.clear();
  return false;
}

// ---- database picture ---------------------------------------------------------------------------

TVorlinDBImageContext::~TVorlinDBImageContext() = default;

// Splits at the first dot only, so "t.Photo" on PostgreSQL gives "\"t\".\"photo\"", while "a.b.c"
// leaves "b.c" as the name, which fails IsPlainIdentifier; an empty result means the column is
// refused.
std::string TVorlinDBImageContext::QuotedColumnName(std::string_view column, TDbProvider provider) {
  const size_t dot = column.find('.');
  if (dot == std::string_view::npos)
    return IsPlainIdentifier(column) ? QuotedIdentifier(column, provider) : std::string();
  const std::string_view qualifier = column.substr(0, dot);
  const std::string_view name = column.substr(dot + 1);
  if (!IsPlainIdentifier(qualifier) || !IsPlainIdentifier(name)) return {};
  return QuotedIdentifier(qualifier, provider) + "." + QuotedIdentifier(name, provider);
}

void TVorlinDBImageContext::InitContext() {
  // The base call runs first and decides Initialized; the rest only runs when it succeeded.
  TVorlinEvidenceContext::InitContext();
  if (!Initialized) return;
  const std::string clause = Trim(EvidenceItem->BlobSelectClause.Text());
  // With no blob clause or no IMGF, pictureDataSet_ stays empty and WriteImage sends nothing.
  if (clause.empty() || IMGF.empty()) return;
  TADOConnection& connection = ConnectDatabase(true);
  const std::string column = QuotedColumnName(IMGF, connection.Provider());
  if (column.empty()) {
    // The refusal is remembered so that WriteImage can answer 400 and no statement is run with the
    // requested column.
    refusedColumn_ = true;
    return;
  }
  // Every "%s" of the clause becomes the quoted column; the forward-only server cursor is enough
  // because WriteImage reads only the first field of the current row.
  pictureDataSet_ =
      CreateDataSet(StringReplace(clause, "%s", column, rfReplaceAll), TCursorLocation::clUseServer,
                    TCursorType::ctOpenForwardOnly);
  contentType_ = Request.QueryFields().Values("TYPE");
}

void TVorlinDBImageContext::WriteImage() {
  if (!Initialized) return;
  // This test comes before the data set test, because a refused column never creates a data set.
  if (refusedColumn_) {
    Response.SetStatusCode(400);
    Response.SetContent({});
    return;
  }
  if (!pictureDataSet_ || pictureDataSet_->FieldCount() == 0) return;
  TField& field = pictureDataSet_->Fields(0);
  // When a MIME type was requested, the field must be a blob; any other field type throws instead
  // of being sent.
  if (!contentType_.empty()) {
    if (!field.IsBlob()) throw std::runtime_error("Invalid class typecast");
    SendBlob(&field, Response, contentType_);
    return;
  }
  // Without a MIME type, the field goes to SendPictureOrFile together with the size limits and the
  // default picture file.
  SendPictureOrFile(&field, IMGW, IMGH, DefaultPictureFile(VorlinOptions()), Response);
}

// ---- picture file and security code -------------------------------------------------------------

std::string TVorlinImageContext::SecurityCode() const {
  // The floor of Now() drops the time of day, so the number passed to SessionIDHash, and with it
  // the code, changes only when the date changes.
  return std::to_string(SessionIDHash(static_cast<int32_t>(std::floor(Now()))));
}

void TVorlinImageContext::WriteImage() {
  if (!Initialized) return;
  if (IMGType == itDefaultPicture) {
    // A null field leaves SendPictureOrFile only the default picture file and the size limits.
    SendPictureOrFile(nullptr, IMGW, IMGH, DefaultPictureFile(VorlinOptions()), Response);
  } else if (IMGType == itSecurityCode) {
    // The unique_ptr owns the picture until SendJPEG has written it.
    std::unique_ptr<TJpegPicture> picture = SecurityCodePicture(SecurityCode());
    SendJPEG(picture.get(), IMGW, IMGH, Response);
  }
}

}  // namespace vorlin
