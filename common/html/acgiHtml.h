// HTML helpers of every page: the encoder that puts data into HTML, field
// texts, small element builders with fixed output texts, the page navigator,
// table attributes from tag parameters, template path resolution and the
// nested template expansions (include files, row templates, banners).
//
// enc(x) below stands for ZMQHTMLEncode(x) with both options off; every other
// value is inserted into the builders' texts unchanged, so callers pass only
// trusted or already encoded text there.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/StringList.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/FieldTypes.h"
#include "platform/web/PageProducer.h"
#include "platform/web/TableAttributes.h"

namespace vorlin {

// ---- encoding ----

// "&" "<" ">" and the double quote become entities; a blank becomes "&nbsp;"
// when spacesAsNbsp; CR becomes "<br>" when newlinesAsBr (an LF right after
// it is dropped); a lone LF, the apostrophe and bytes above 127 stay. The
// text ends at its first NUL.
std::string ZMQHTMLEncode(std::string_view text, bool spacesAsNbsp = false, bool newlinesAsBr = false);

// value: the field's value as a string; nullopt for a null value (or no
// field). Empty for null, else ZMQHTMLEncode of the value.
std::string HtmlMemoText(std::optional<std::string_view> value, bool spacesAsNbsp, bool newlinesAsBr);

// displayText: the field's display text; nullopt for a null value or no
// field (gives empty). Mode 1: the text unencoded; mode 0: encoded with both
// options on; other modes: encoded with both off. For modes other than 1 a
// leading "-" of a numeric field type becomes "&minus;".
std::string HtmlFieldText(std::optional<std::string_view> displayText, TFieldType dataType, int mode);

// The same for a data set's field in its current record; a missing field
// (nullptr) reads like a null value.
std::string HtmlMemoText(const TField* field, bool spacesAsNbsp, bool newlinesAsBr);
std::string HtmlFieldText(const TField* field, int mode);

// ---- element builders ----

// "</" + the tag without its first character: "<TITLE>" gives "</TITLE>".
std::string HtmlCloseTag(std::string_view openingTag);
inline std::string IfThenStr(bool condition, std::string_view a, std::string_view b) {
  return std::string(condition ? a : b);
}
// name="value" (after one blank when leadingBlank); empty when either is empty.
std::string HtmlAttribute(std::string_view name, std::string_view value, bool leadingBlank);
// size and maxLength are written when 0 or more.
std::string HtmlTextInput(std::string_view name, std::string_view value, int size, int maxLength,
                          std::string_view extra);
std::string HtmlCheckBox(std::string_view name, std::string_view value, std::string_view caption, bool checked,
                         std::string_view extra);
// items: key=text lines (both HTML-encoded: a key may come from the
// request); the key that equals selectedKey (case ignored) is selected. extra follows the name's closing quote directly.
std::string HtmlSelect(std::string_view name, const TStringList& items, std::string_view selectedKey,
                       std::string_view extra);
// Name and value are HTML-encoded: request fields come back this way.
std::string HtmlHiddenInput(std::string_view name, std::string_view value);
// Every byte but letters, digits and "-_.~" as "%" and two upper-case
// hexadecimal digits: a name or value that can travel in a URL's query.
std::string URLEncode(std::string_view text);
// extra and target become attributes after the href: with extra `class="x"`
// and target T the start tag is <A HREF="url" class="x" target="T">.
std::string HtmlAnchor(std::string_view url, std::string_view text, std::string_view target, std::string_view extra);
// border is written when 0 or more; width and height when both are non-zero.
std::string HtmlImage(std::string_view src, std::string_view alt, int border, std::string_view extra, int width,
                      int height);
// width and height are each written when non-zero.
std::string HtmlEmbed(std::string_view src, std::string_view type, std::string_view extra, int width, int height);
// Pages are sent in UTF-8, so the head states utf-8; the language is "cs",
// or "en-us" when english.
std::string HtmlHead(std::string_view title, bool english);
std::string HtmlPage(std::string_view title, std::string_view message, bool english);
std::string HtmlInvalidRequestPage(bool czech);
// The exception's message is encoded: it may quote request values.
std::string HtmlErrorPage(bool czech, const std::exception& error);
// By the lower-cased extension; a name without extension counts as an image.
bool IsImageFileName(std::string_view fileName);

// ---- tables and paging ----

// Resets the attributes (border, padding, spacing, width 0, default alignment,
// no colour, no custom text), then, when params is given, applies BORDER,
// CELLPADDING, CELLSPACING, WIDTH (integers; other text keeps the value),
// ALIGN (Left, Right, Center, Default; unknown ignored), MAXROWS (a decimal
// number sets maxRows), BGCOLOR (as given) and class (adds class=VALUE to the
// custom attributes). Enclosing double quotes are removed from each value.
void ApplyTableTagParams(const TStringList* params, THTMLTableAttributes& attributes, int& maxRows);

// The paging block of a list page: a form with the request's fields as
// hidden inputs, a table with the counts, first/previous/next/last links and
// a "go to item" input. Empty when recordCount is 0 or less. tagParams
// (may be nullptr) may set WIDTH, ALIGN, BORDER, IBORDER, IBORDERCOLOR and
// BORDERCOLOR of the frame. The links carry the fields URL-encoded, and
// every URL is HTML-encoded where it stands in an attribute.
std::string HtmlNavigator(std::string_view baseURL, const TStringList& requestFields, int rows, int firstItem,
                          int recordCount, const TStringList* tagParams);

// The pieces of a paging block, for pages that lay the block out their own
// way: the request's fields (without the paging fields) as hidden inputs
// followed by CR LF, the number of the last record shown, and the links to
// the first, previous, next and last page ("&nbsp;" where there is none),
// with the texts given in that order.
struct THtmlNavigatorParts {
  std::string hidden;
  int lastShown = 0;
  std::string first, previous, next, last;
};
using TNavigatorLinkTexts = std::array<std::string_view, 4>;
THtmlNavigatorParts HtmlNavigatorParts(std::string_view baseURL, const TStringList& requestFields, int rows,
                                       int firstItem, int recordCount, const TNavigatorLinkTexts& linkTexts);

// ---- template files ----

// A name is absolute when it begins with "/" (a "\" in a stored name counts
// as "/"). A relative name is put under templatesDir; when the result is
// still relative (the directory was empty or relative), under the program's
// folder. An absolute name is returned as it is.
std::string ResolveTemplatePath(std::string_view name, std::string_view templatesDir);

class ETemplatePathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// For template names that come from a request: the name must be relative,
// without ".." parts, and the file it names must lie inside the templates
// folder also after following symbolic links. Throws ETemplatePathError
// ("Template name \"<name>\" is not allowed: <reason>") otherwise.
std::string ResolveRequestTemplatePath(std::string_view name, std::string_view templatesDir);

// ---- nested expansions ----

// Raises a template depth counter for its lifetime (also when an exception
// leaves the scope). Depth 0 is the page template itself.
class TTemplateDepthScope {
 public:
  explicit TTemplateDepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~TTemplateDepthScope() { --depth_; }
  TTemplateDepthScope(const TTemplateDepthScope&) = delete;
  TTemplateDepthScope& operator=(const TTemplateDepthScope&) = delete;

 private:
  int& depth_;
};

// How a nested producer's content is taken; by default producer.Content().
using TProduceContent = std::function<std::string(TPageProducer& producer)>;

// Binds a data set to record-mode producers and the row-template loop. The
// data set is open for as long as it exists.
class TDataSetTemplateSource : public TProducerDataSet {
 public:
  explicit TDataSetTemplateSource(TDataSet& dataSet) : dataSet_(dataSet) {}
  bool Active() const override { return true; }
  void Open() override {}
  bool Eof() const override { return dataSet_.Eof(); }
  void Next() override { dataSet_.Next(); }
  bool FieldDisplayText(std::string_view fieldName, std::string& text) const override;

 private:
  TDataSet& dataSet_;
};

// Expands the lines in place with a fresh producer (record mode when dataSet
// is given), templateDepth raised for the duration.
void ExpandTemplateLines(TStringList& lines, TProducerDataSet* dataSet, int& templateDepth,
                         const THTMLTagEvent& onTag, const TProduceContent& produce = {});

// As ExpandTemplateLines for a template parsed from lines already (see
// LoadTemplateLinesFile); returns the expanded lines' text.
std::string ExpandParsedTemplateLines(std::shared_ptr<const TParsedTemplate> parsed, TProducerDataSet* dataSet,
                                      int& templateDepth, const THTMLTagEvent& onTag,
                                      const TProduceContent& produce = {});

// Every "<#CellNo>" (case ignored) replaced by the row number.
std::string ReplaceCellNo(std::string_view rowTemplate, int rowNo);

// The row-template loop: from the data set's current record, at most maxRows
// records: CellNo replaced by the row number (from 1), the text expanded in
// record mode bound to dataSet, then CR LF and the expanded text appended to
// the result; then the next record.
std::string ExpandRowTemplate(const TStringList& rowTemplate, TProducerDataSet& dataSet, int maxRows,
                              int& templateDepth, const THTMLTagEvent& onTag, const TProduceContent& produce = {});
// The same loop over the text of the template's lines (each ended by CR LF).
std::string ExpandRowTemplateText(std::string_view text, TProducerDataSet& dataSet, int maxRows, int& templateDepth,
                                  const THTMLTagEvent& onTag, const TProduceContent& produce = {});

}  // namespace vorlin
