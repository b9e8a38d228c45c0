/*
 * Turns data into HTML text and builds small elements, the paging navigator and table attributes
 * from tag parameters. Most of this passes through one encoder, which picks one of four byte
 * tables fixed at compile time. Template names become file paths; names that come from a request
 * must also stay inside the templates folder. Nested expansions run a fresh producer inside a
 * depth scope. The row-template loop numbers, expands and then advances past each record in turn.
 */
#include "common/html/acgiHtml.h"

#include <cstring>
#include <optional>
#include <memory>

#include "common/html/acgiLow.h"
#include "common/html/tagConsts.h"
#include "platform/core/AppPaths.h"
#include "platform/core/PathUtil.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

// ---- encoding ----

namespace {

// The output of every byte, for one combination of options: up to six bytes
// of text, stored in eight so that each byte is written with one fixed-size
// copy and no branch on its class.
struct EncodeTable {
  // Each row holds a byte's replacement padded to eight bytes; the padding stays zero from
  // value-initialisation and is overwritten by the next write or cut off by the final length.
  char text[256][8];
  unsigned char length[256];
  // True only for bytes whose output differs from the byte itself; the encoder's prefix scan stops
  // at the first of these.
  bool special[256];
};

// Starts from the identity mapping (each byte to itself, length 1, not special) and overrides only
// the entity bytes, plus blank and CR when their option is on.
constexpr EncodeTable MakeEncodeTable(bool spaces, bool newlines) {
  EncodeTable t{};
  for (int c = 0; c < 256; ++c) {
    t.text[c][0] = static_cast<char>(c);
    t.length[c] = 1;
  }
  auto set = [&t](unsigned char c, std::string_view s) {
    for (size_t k = 0; k < s.size(); ++k) t.text[c][k] = s[k];
    t.length[c] = static_cast<unsigned char>(s.size());
    t.special[c] = true;
  };
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('"', "&quot;");
  if (spaces) set(' ', "&nbsp;");
  if (newlines) set('\r', "<br>");
  return t;
}

// Indexed by two times spaces plus newlines, the same order ZMQHTMLEncode uses to pick one.
constexpr EncodeTable kEncodeTables[4] = {MakeEncodeTable(false, false), MakeEncodeTable(false, true),
                                          MakeEncodeTable(true, false), MakeEncodeTable(true, true)};

// The longest replacement ("&nbsp;", "&quot;") is six bytes; each write
// stores eight.
constexpr size_t kMaxExpansion = 6;
// The last eight-byte copy can reach two bytes past the worst-case text end; this slack keeps it
// inside the buffer.
constexpr size_t kWriteSlack = 8;

}  // namespace

std::string ZMQHTMLEncode(std::string_view text, bool spacesAsNbsp, bool newlinesAsBr) {
  if (text.empty()) return {};  // an empty view may carry no buffer at all, which memchr must not see
  const char* in = text.data();
  size_t n = text.size();
  if (const void* nul = std::memchr(in, '\0', n)) n = static_cast<size_t>(static_cast<const char*>(nul) - in);
  const EncodeTable& table = kEncodeTables[(spacesAsNbsp ? 2 : 0) + (newlinesAsBr ? 1 : 0)];

  size_t i = 0;
  while (i < n && !table.special[static_cast<unsigned char>(in[i])]) ++i;
  // With no special byte the text is returned as one copy, without allocating the oversized
  // buffer.
  if (i == n) return std::string(in, n);

  // Sized once for the worst case and written in one pass.
  auto buffer = std::make_unique_for_overwrite<char[]>(i + (n - i) * kMaxExpansion + kWriteSlack);
  // Example with no options and "a<b": the scan stops at 1, the buffer holds 1 + 2*6 + 8 = 21
  // bytes, "<" writes eight bytes but advances four, giving "a&lt;b".
  char* out = buffer.get();
  std::memcpy(out, in, i);
  out += i;
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    std::memcpy(out, table.text[c], 8);
    out += table.length[c];
    // A CR written as <br> takes the LF that follows it along.
    if (c == '\r' && newlinesAsBr && i + 1 < n && in[i + 1] == '\n') ++i;
  }
  return std::string(buffer.get(), static_cast<size_t>(out - buffer.get()));
}

std::string HtmlMemoText(std::optional<std::string_view> value, bool spacesAsNbsp, bool newlinesAsBr) {
  if (!value) return {};
  return ZMQHTMLEncode(*value, spacesAsNbsp, newlinesAsBr);
}

std::string HtmlFieldText(std::optional<std::string_view> displayText, TFieldType dataType, int mode) {
  if (!displayText) return {};
  if (mode == 1) return std::string(*displayText);
  std::string r = mode == 0 ? ZMQHTMLEncode(*displayText, true, true) : ZMQHTMLEncode(*displayText);
  // The minus test runs on the encoded text; an entity always starts with "&", so only a real
  // leading minus matches. Example: "-12.5" of a numeric field becomes "&minus;12.5".
  if (!r.empty() && r[0] == '-' && isNumericDataType(dataType)) r.replace(0, 1, "&minus;");
  return r;
}

std::string HtmlMemoText(const TField* field, bool spacesAsNbsp, bool newlinesAsBr) {
  if (!field || field->IsNull()) return {};
  return ZMQHTMLEncode(field->AsString(), spacesAsNbsp, newlinesAsBr);
}

std::string HtmlFieldText(const TField* field, int mode) {
  if (!field || field->IsNull()) return {};
  return HtmlFieldText(std::optional<std::string_view>(field->DisplayText()), field->DataType(), mode);
}

// ---- element builders ----

std::string HtmlCloseTag(std::string_view openingTag) {
  std::string r = "</";
  if (!openingTag.empty()) r.append(openingTag.substr(1));
  return r;
}

std::string HtmlAttribute(std::string_view name, std::string_view value, bool leadingBlank) {
  if (name.empty() || value.empty()) return {};
  std::string r = leadingBlank ? " " : "";
  r.append(name).append("=\"").append(value).append("\"");
  return r;
}

std::string HtmlTextInput(std::string_view name, std::string_view value, int size, int maxLength,
                          std::string_view extra) {
  std::string r = "<input type=text name=\"";
  r.append(name).append("\"");
  // Only the value is encoded; name and extra are written as given, and an empty value writes no
  // value attribute.
  if (!value.empty()) r.append(" value=\"").append(ZMQHTMLEncode(value)).append("\"");
  if (size >= 0) r.append(" size=\"").append(std::to_string(size)).append("\"");
  if (maxLength >= 0) r.append(" maxlength=\"").append(std::to_string(maxLength)).append("\"");
  if (!extra.empty()) r.append(" ").append(extra);
  r.append(">");
  return r;
}

std::string HtmlCheckBox(std::string_view name, std::string_view value, std::string_view caption, bool checked,
                         std::string_view extra) {
  std::string r = "<input type=checkbox name=\"";
  r.append(name).append("\" ").append(extra).append(" value=\"").append(value).append("\"");
  if (checked) r.append(" checked");
  r.append(">").append(ZMQHTMLEncode(caption));
  return r;
}

std::string HtmlSelect(std::string_view name, const TStringList& items, std::string_view selectedKey,
                       std::string_view extra) {
  std::string r = "<select name=\"";
  r.append(name).append("\"").append(extra).append(">\r\n");
  for (int i = 0; i < items.Count(); ++i) {
    // The key is compared with selectedKey before it is encoded, so selectedKey is given
    // unencoded.
    std::string key = items.Names(i);
    r.append("<option value=\"").append(ZMQHTMLEncode(key)).append("\"");
    if (SameText(key, selectedKey)) r.append(" selected");
    r.append(">").append(ZMQHTMLEncode(items.Values(key))).append("</option>\r\n");
  }
  r.append("</select>");
  return r;
}

std::string HtmlHiddenInput(std::string_view name, std::string_view value) {
  std::string r = "<input type=hidden name=\"";
  r.append(ZMQHTMLEncode(name)).append("\" value=\"").append(ZMQHTMLEncode(value)).append("\">");
  return r;
}

std::string URLEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Iterating as unsigned char keeps bytes above 127 positive, so both shifts index kHex within
  // its 16 digits.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Example: a blank (0x20) becomes "%20": the high four bits pick "2" and the low four bits
      // "0" from kHex.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HtmlAnchor(std::string_view url, std::string_view text, std::string_view target,
                       std::string_view extra) {
  std::string href(url);
  if (!extra.empty()) {
    // Closing the href value here turns extra into attributes of the tag; a trailing quote of
    // extra is dropped because the quote that ends href is still appended after the whole text.
    href.append("\" ").append(TrimView(extra));
    if (!href.empty() && href.back() == '"') href.pop_back();
  }
  if (!target.empty()) href.append("\" target=\"").append(target);
  std::string r = "<A HREF=\"";
  r.append(href).append("\">").append(text).append("</A>");
  return r;
}

std::string HtmlImage(std::string_view src, std::string_view alt, int border, std::string_view extra, int width,
                      int height) {
  std::string r = "<img src=\"";
  r.append(src).append("\" ");
  if (!alt.empty()) r.append("alt=\"").append(alt).append("\" ");
  if (border >= 0) r.append("border=\"").append(std::to_string(border)).append("\" ");
  if (!extra.empty()) r.append(" ").append(extra);
  if (width != 0 && height != 0)
    r.append(" width=\"").append(std::to_string(width)).append("\" height=\"").append(std::to_string(height)).append(
        "\"");
  r.append(">");
  return r;
}

std::string HtmlEmbed(std::string_view src, std::string_view type, std::string_view extra, int width, int height) {
  std::string r = "<embed src=\"";
  r.append(src).append("\" autostart=false play=false ");
  if (!type.empty()) r.append("type=\"").append(type).append("\" ");
  if (!extra.empty()) r.append(" ").append(extra);
  if (width != 0) r.append(" width=\"").append(std::to_string(width)).append("\"");
  if (height != 0) r.append(" height=\"").append(std::to_string(height)).append("\"");
  r.append("/>");
  return r;
}

std::string HtmlHead(std::string_view title, bool english) {
  std::string r = "<HEAD><meta http-equiv=\"Content-Language\" content=\"";
  r.append(english ? "en-us" : "cs")
      .append("\">\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><TITLE>")
      .append(title)
      .append("</TITLE>  </HEAD>");
  return r;
}

std::string HtmlPage(std::string_view title, std::string_view message, bool english) {
  std::string r = "<HTML>";
  r.append(HtmlHead(title, english)).append("<BODY><P>").append(message).append("</BODY></HTML>");
  return r;
}

std::string HtmlInvalidRequestPage(bool czech) {
  return czech ? HtmlPage("Chyba", "Neplatný požadavek", false) : HtmlPage("Error", "Invalid request", true);
}

std::string HtmlErrorPage(bool czech, const std::exception& error) {
  return HtmlPage(czech ? "Chyba" : "Error", ZMQHTMLEncode(error.what()), !czech);
}

bool IsImageFileName(std::string_view fileName) {
  static constexpr std::string_view kImageExtensions =
      ".bmp.gif.jpg.jpeg.jpe.pict.png.svg.tif.rf.rp.ico.art.pntg.qtif.sgi.targa.xbm.psd.pnm.pbm.pgm.ppm.rgb.xbm.xpm."
      "xwd.";
  // Taking the last of ".", "/", "\" and ":" keeps a dot in a folder or drive part from counting:
  // for "pics.v2/readme" the last hit is "/", so no extension is taken.
  size_t dot = fileName.find_last_of("./\\:");
  std::string ext;
  if (dot != std::string_view::npos && fileName[dot] == '.') ext = LowerCase(fileName.substr(dot));
  // The appended "." lets only whole extensions match: "a.PNG" gives ".png.", which is found,
  // while "a.jp" gives ".jp.", which is not.
  ext += '.';
  return kImageExtensions.find(ext) != std::string_view::npos;
}

// ---- tables and paging ----

namespace {

void SetIntIfNumber(const TStringList& params, std::string_view name, int& target) {
  // Text that does not parse as an integer leaves target as it was, so the reset value 0 stays.
  if (auto v = ParseInt(UnquoteString(params.Values(name)))) target = *v;
}

}  // namespace

void ApplyTableTagParams(const TStringList* params, THTMLTableAttributes& attributes, int& maxRows) {
  // Every attribute is reset first, so values from an earlier tag never carry over, even when
  // params is nullptr.
  attributes.Border = 0;
  attributes.CellPadding = 0;
  attributes.CellSpacing = 0;
  attributes.Width = 0;
  attributes.Align = THTMLAlign::haDefault;
  attributes.BgColor.clear();
  attributes.Custom.clear();
  if (!params) return;

  SetIntIfNumber(*params, "BORDER", attributes.Border);
  SetIntIfNumber(*params, "CELLPADDING", attributes.CellPadding);
  SetIntIfNumber(*params, "CELLSPACING", attributes.CellSpacing);
  SetIntIfNumber(*params, "WIDTH", attributes.Width);

  static constexpr struct {
    std::string_view name;
    THTMLAlign align;
  } kAligns[] = {{"haDefault", THTMLAlign::haDefault},
                 {"haLeft", THTMLAlign::haLeft},
                 {"haRight", THTMLAlign::haRight},
                 {"haCenter", THTMLAlign::haCenter}};
  // The "ha" prefix lets the tag value match the enum names: ALIGN=center gives "hacenter", equal
  // to "haCenter" with case ignored; an empty or unknown value matches nothing and keeps
  // haDefault.
  std::string align = "ha" + UnquoteString(params->Values("ALIGN"));
  for (const auto& a : kAligns)
    if (SameText(align, a.name)) attributes.Align = a.align;

  std::string rowsText = UnquoteString(params->Values("MAXROWS"));
  if (StrIsNumber(rowsText)) maxRows = *ParseInt(rowsText);

  attributes.BgColor = UnquoteString(params->Values("BGCOLOR"));

  std::string cls = UnquoteString(params->Values("class"));
  if (!cls.empty()) {
    if (!attributes.Custom.empty()) attributes.Custom += ' ';
    attributes.Custom += "class=" + cls;
  }
}

namespace {

// Fields left out of the carried request: rows and item_no are written by the navigator itself,
// and page_no, actionresult and btn_ fields are dropped along with them.
bool IsPagingField(std::string_view name) {
  return SameText(name, "rows") || SameText(name, "item_no") || SameText(name, "page_no") ||
         SameText(name, "actionresult") || StartsText("btn_", name);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again and the loop ends.
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

std::string NavigatorLink(const std::string& pattern, int rows, int item, std::string_view text) {
  std::string url = pattern;
  url.append("rows=").append(std::to_string(rows)).append("&item_no=").append(std::to_string(item));
  // The whole URL is HTML-encoded because it stands in an href attribute: each "&" between query
  // parts becomes "&amp;".
  return HtmlAnchor(ZMQHTMLEncode(url), text, "", "");
}

// Frame attributes of the navigator table, held as the text written into the tag; the defaults
// apply where a tag parameter is missing or empty.
struct NavigatorFrame {
  std::string align = "center";
  std::string border = "1";
  std::string borderColor;
  std::string cellPadding = "1";
  std::string width = "90%";
  std::string background = "#FFFFFF";

  void Apply(const TStringList* params) {
    if (!params) return;
    // A value is wrapped in prefix and suffix only when non-empty: WIDTH=80 gives "80%",
    // BORDERCOLOR=red gives "bordercolor=red", a whole attribute that is empty by default; IBORDER
    // sets the cell padding and IBORDERCOLOR the background.
    auto set = [&](std::string_view name, std::string& target, std::string_view prefix, std::string_view suffix) {
      std::string v = UnquoteString(params->Values(name));
      if (!v.empty()) target = std::string(prefix) + v + std::string(suffix);
    };
    set("WIDTH", width, "", "%");
    set("ALIGN", align, "", "");
    set("BORDER", border, "", "");
    set("IBORDER", cellPadding, "", "");
    set("IBORDERCOLOR", background, "", "");
    set("BORDERCOLOR", borderColor, "bordercolor=", "");
  }
};

}  // namespace

THtmlNavigatorParts HtmlNavigatorParts(std::string_view baseURL, const TStringList& requestFields, int rows,
                                       int firstItem, int recordCount, const TNavigatorLinkTexts& linkTexts) {
  THtmlNavigatorParts parts;
  std::string query;
  for (int i = 0; i < requestFields.Count(); ++i) {
    std::string name = requestFields.Names(i);
    std::string value = requestFields.ValueFromIndex(i);
    // Empty values and paging fields are skipped; each kept field goes both into the hidden
    // inputs, separated by CR LF, and into the query, separated by "&".
    if (value.empty() || IsPagingField(name)) continue;
    if (!parts.hidden.empty()) parts.hidden += "\r\n";
    parts.hidden += HtmlHiddenInput(name, value);
    if (!query.empty()) query += '&';
    query.append(URLEncode(name)).append("=").append(URLEncode(value));
  }
  // The final CR LF is added even when no field was kept, so hidden is never empty.
  parts.hidden += "\r\n";

  // Example with rows 10, firstItem 21 and 45 records: lastShown is min(30, 45) = 30, previous
  // points to 11, next to 31 and last to ((45 - 1) / 10) * 10 + 1 = 41.
  parts.lastShown = std::min(firstItem + rows - 1, recordCount);
  std::string pattern(baseURL);
  pattern += '?';
  // The pattern ends in "?" or "&" so NavigatorLink can append rows and item_no directly.
  if (!query.empty()) pattern.append(query).append("&");

  parts.first = parts.previous = parts.next = parts.last = "&nbsp;";
  if (firstItem > 1) {
    parts.first = NavigatorLink(pattern, rows, 1, linkTexts[0]);
    int back = firstItem - rows;
    // Near the start the previous page is clamped to item 1: firstItem 5 with rows 10 gives -5, so
    // 1.
    parts.previous = NavigatorLink(pattern, rows, back > 0 ? back : 1, linkTexts[1]);
  }
  // Next and last exist only while records remain after the last one shown; otherwise they stay
  // "&nbsp;", as first and previous do when firstItem is 1 or less.
  if (parts.lastShown < recordCount) {
    parts.next = NavigatorLink(pattern, rows, parts.lastShown + 1, linkTexts[2]);
    parts.last = NavigatorLink(pattern, rows, ((recordCount - 1) / rows) * rows + 1, linkTexts[3]);
  }
  return parts;
}

std::string HtmlNavigator(std::string_view baseURL, const TStringList& requestFields, int rows, int firstItem,
                          int recordCount, const TStringList* tagParams) {
  if (recordCount <= 0) return {};
  const THtmlNavigatorParts parts = HtmlNavigatorParts(baseURL, requestFields, rows, firstItem, recordCount,
                                                       {"první", "předchozí", "další", "poslední"});
  const std::string& hidden = parts.hidden;
  const int lastShown = parts.lastShown;

  std::string row = "<tr>\r\n<td width=\"50@PERCENT@\" CLASS=navigator>Nalezeno ";
  row.append(std::to_string(recordCount))
      .append(" položek. Položky ")
      .append(std::to_string(firstItem))
      .append(" až ")
      .append(std::to_string(lastShown))
      .append(" jsou zobrazeny.</td>\r\n");
  // Each of the four links, or its "&nbsp;", takes its own navigator cell, in first, previous,
  // next, last order.
  for (const std::string* link : {&parts.first, &parts.previous, &parts.next, &parts.last})
    row.append("<td width=\"5@PERCENT@\" CLASS=navigator>").append(*link).append("</td>\r\n");
  // The item_no input and the submit button send the chosen item back through the frm_goto form by
  // GET, with rows carried by the hidden input written below.
  row.append(
      "<td align=\"right\" width=\"10@PERCENT@\" CLASS=navigator>Položka č.</td>\r\n"
      "<td width=\"10@PERCENT@\" CLASS=navigator><input type=\"text\" size=\"8\" name=\"item_no\"></td>\r\n"
      "<td width=\"10@PERCENT@\" CLASS=navigator><input type=\"submit\" name=\".button\"\r\n"
      "value=\"jdi na\"></td>\r\n"
      "</tr>\r\n");
  row = ReplaceAll(std::move(row), "@PERCENT@", "%");

  NavigatorFrame frame;
  frame.Apply(tagParams);
  std::string r = "<form action=\"";
  r.append(ZMQHTMLEncode(baseURL)).append("\" method=\"get\" name=\"frm_goto\">\r\n");
  r.append(hidden).append("\r\n");
  r.append("<input type=hidden name=\"rows\" value=\"").append(std::to_string(rows)).append("\">\r\n");
  r.append("<table align=\"").append(frame.align).append("\" border=\"").append(frame.border).append("\" ");
  r.append(frame.borderColor).append(" cellpadding=\"").append(frame.cellPadding);
  r.append("\" cellspacing=\"0\" width=\"").append(frame.width).append("\" bgcolor=\"").append(frame.background);
  r.append("\">\r\n<tr><td>\r\n<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width=\"100%\">");
  r.append(row).append("</table></td></tr></table>\r\n");
  r.append("</form>\r\n");
  return r;
}

// ---- template files ----

namespace {

std::string ForwardSlashes(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

bool IsAbsoluteName(std::string_view name) { return !name.empty() && name[0] == '/'; }

[[noreturn]] void RefuseTemplateName(std::string_view name, std::string_view reason) {
  throw ETemplatePathError("Template name \"" + std::string(name) + "\" is not allowed: " + std::string(reason));
}

bool HasParentStep(std::string_view name) {
  size_t begin = 0;
  // Checks each "/"-separated part for exactly "..": "a/../b" and "../x" match, "a..b" and "..x"
  // do not; the loop ends once begin passes the size.
  while (begin <= name.size()) {
    size_t end = name.find('/', begin);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(begin, end - begin) == "..") return true;
    begin = end + 1;
  }
  return false;
}

}  // namespace

std::string ResolveTemplatePath(std::string_view name, std::string_view templatesDir) {
  std::string file = ForwardSlashes(name);
  if (IsAbsoluteName(file)) return file;
  std::string path = AddTrailingBackslash(ForwardSlashes(templatesDir)) + file;
  if (!IsAbsoluteName(path)) path = ProgramFolder() + "/" + path;
  return path;
}

std::string ResolveRequestTemplatePath(std::string_view name, std::string_view templatesDir) {
  std::string file = ForwardSlashes(name);
  // Each check gives its own reason in the message: empty, then absolute, then a ".." part, before
  // the file system is consulted.
  if (file.empty()) RefuseTemplateName(name, "the name is empty");
  if (IsAbsoluteName(file)) RefuseTemplateName(name, "absolute names are refused");
  if (HasParentStep(file)) RefuseTemplateName(name, "it climbs out of the templates folder");
  // Resolving the empty name gives the templates folder itself, which ResolveInsideFolder uses as
  // the root the file must stay under; nullopt means the path leads outside it.
  std::optional<std::string> path = ResolveInsideFolder(ResolveTemplatePath("", templatesDir), file);
  if (!path) RefuseTemplateName(name, "it leads out of the templates folder");
  return *path;
}

// ---- nested expansions ----

bool TDataSetTemplateSource::FieldDisplayText(std::string_view fieldName, std::string& text) const {
  TField* field = dataSet_.FindField(fieldName);
  if (!field) return false;
  text = field->DisplayText();
  return true;
}

namespace {

// A fresh producer (record mode when dataSet is given) expanding its source
// one template level deeper.
std::string ExpandWithProducer(const std::function<void(TPageProducer&)>& setSource, TProducerDataSet* dataSet,
                               int& templateDepth, const THTMLTagEvent& onTag, const TProduceContent& produce) {
  std::unique_ptr<TPageProducer> producer;
  if (dataSet) {
    auto recordProducer = std::make_unique<TDataSetPageProducer>();
    recordProducer->SetDataSet(dataSet);
    producer = std::move(recordProducer);
  } else {
    producer = std::make_unique<TPageProducer>();
  }
  // The scope is entered before the source is set and content produced, so nested tag handlers see
  // the raised depth; it is lowered again when the function returns or throws.
  TTemplateDepthScope depth(templateDepth);
  producer->SetOnHTMLTag(onTag);
  setSource(*producer);
  return produce ? produce(*producer) : producer->Content();
}

}  // namespace

void ExpandTemplateLines(TStringList& lines, TProducerDataSet* dataSet, int& templateDepth,
                         const THTMLTagEvent& onTag, const TProduceContent& produce) {
  // The lambda copies lines into the producer before SetText runs, since the whole expansion is
  // SetText's argument and finishes first; the lines are then replaced by the result.
  lines.SetText(ExpandWithProducer([&lines](TPageProducer& producer) { producer.HTMLDoc() = lines; }, dataSet,
                                   templateDepth, onTag, produce));
}

std::string ExpandParsedTemplateLines(std::shared_ptr<const TParsedTemplate> parsed, TProducerDataSet* dataSet,
                                      int& templateDepth, const THTMLTagEvent& onTag,
                                      const TProduceContent& produce) {
  TStringList lines;
  // parsed is moved into the producer; the result passes through a string list and is returned as
  // its text.
  lines.SetText(ExpandWithProducer([&parsed](TPageProducer& producer) { producer.SetParsedDoc(std::move(parsed)); },
                                   dataSet, templateDepth, onTag, produce));
  return lines.Text();
}

std::string ReplaceCellNo(std::string_view rowTemplate, int rowNo) {
  static const std::string kTag = "<#" + std::string(kTagCellNo) + ">";
  const std::string number = std::to_string(rowNo);
  std::string r;
  r.reserve(rowTemplate.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = rowTemplate.find("<#", pos);
    // Each "<#" is compared with the whole tag, case ignored; other tags are passed over and
    // copied unchanged. Example: "<#cellno> <#Name>" with row 3 gives "3 <#Name>".
    while (hit != std::string_view::npos && !SameText(rowTemplate.substr(hit, kTag.size()), kTag))
      hit = rowTemplate.find("<#", hit + 2);
    if (hit == std::string_view::npos) break;
    r.append(rowTemplate.substr(pos, hit - pos)).append(number);
    pos = hit + kTag.size();
  }
  r.append(rowTemplate.substr(pos));
  return r;
}

std::string ExpandRowTemplate(const TStringList& rowTemplate, TProducerDataSet& dataSet, int maxRows,
                              int& templateDepth, const THTMLTagEvent& onTag, const TProduceContent& produce) {
  return ExpandRowTemplateText(rowTemplate.Text(), dataSet, maxRows, templateDepth, onTag, produce);
}

std::string ExpandRowTemplateText(std::string_view text, TProducerDataSet& dataSet, int maxRows, int& templateDepth,
                                  const THTMLTagEvent& onTag, const TProduceContent& produce) {
  std::string out;
  // Stops after maxRows rows or at the data set's end; maxRows 0 or less produces nothing and
  // leaves the data set where it was.
  for (int row = 1; row <= maxRows && !dataSet.Eof(); ++row) {
    TStringList lines;
    lines.SetText(ReplaceCellNo(text, row));
    ExpandTemplateLines(lines, &dataSet, templateDepth, onTag, produce);
    out.append("\r\n").append(lines.Text());
    // The data set is advanced after each expanded row, so it ends on the record after the last
    // one used.
    dataSet.Next();
  }
  return out;
}

}  // namespace vorlin
