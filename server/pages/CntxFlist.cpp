/*
 * Renders an evidence item's list and body record, or, with DetailPage set, a detail page, from up
 * to three data sets that OpenDataSets opens during InitContext. The summary and list data sets
 * take the list column rules and feed the table delegate. Template expressions and field tags
 * outside rows read the body data set. While it renders rows, the table delegate sets inRows_, so
 * a field tag met there reads the current list row. Every cell, from the table or from a tag,
 * passes through CellContent, which builds a link, checkbox, blob, input or plain-text form.
 * PrepareContext and all tags rely on the data sets and delegates made in InitContext.
 */
#include "server/pages/CntxFlist.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <optional>
#include <utility>

#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "common/html/tagConsts.h"
#include "common/html/validator.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/TextUtil.h"
#include "server/pages/HtmlFilters.h"

namespace vorlin {

VORLIN_PUBLISH_ABSTRACT(TVorlinShowListContext, TVorlinEvidenceContext)

namespace {

constexpr const char* kLinkQueryFormat = "%s%s=%s&%s=%s&%s=%s&%s=%s&%s=%s";

// The scheme that a document link's text begins with ("http" of
// "http://host/a.pdf"), empty when it names none. One letter before the
// colon is a drive ("c:\docs\a.pdf"), not a scheme.
std::string_view LinkScheme(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' ||
                               text[end] == '-' || text[end] == '.'))
    ++end;
  if (end < 2 || end == text.size() || text[end] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
    return {};
  return text.substr(0, end);
}

// Schemes that a link of the database may use: anything else (javascript:,
// data:, vbscript:) could run script in the visitor's session.
bool IsLinkableScheme(std::string_view scheme) {
  return SameText(scheme, "http") || SameText(scheme, "https") || SameText(scheme, "mailto");
}

// A null rule is never a link. A value column counts as a link only when it holds a document URL.
bool IsLinkColumn(const TZMQHTMLTableColumnAttribute* rule) {
  if (!rule) return false;
  const TColumnAttributeKind kind = rule->Kind();
  return kind == TColumnAttributeKind::cakDetailLink || kind == TColumnAttributeKind::cakAction ||
         kind == TColumnAttributeKind::cakScript || (kind == TColumnAttributeKind::cakValue && rule->IsDocumentURL);
}

enum class TBlobKind { bkOther, bkMemo, bkImage, bkMultimedia };

// BlobType is trimmed before the comparison. Any type not listed, including an empty one, is
// bkOther, and BlobCell shows kUnsupportedBlobText for it.
TBlobKind BlobKindOf(const TZMQHTMLTableColumnAttribute& rule) {
  const std::string type = Trim(rule.BlobType);
  if (SameText(type, "memo")) return TBlobKind::bkMemo;
  if (SameText(type, "image")) return TBlobKind::bkImage;
  if (SameText(type, "multimedia")) return TBlobKind::bkMultimedia;
  return TBlobKind::bkOther;
}

struct TPictureCellSize {
  int Width, Height, MaxWidth, MaxHeight, Border;
};

// A whole number of the tag's parameters; fallback when missing or not a number.
int TagInteger(const TStringList& tagParams, std::string_view name, int fallback) {
  // A blank or missing value gives fallback. A text that ParseInt rejects gives 0.
  const std::string text = Trim(tagParams.Values(name));
  if (text.empty()) return fallback;
  return ParseInt(text).value_or(0);
}

TPictureCellSize PictureCellSizeFromTag(const TStringList& tagParams) {
  // A tag that leaves a parameter out gets 0, except Border, which gets -1.
  return {TagInteger(tagParams, "Width", 0), TagInteger(tagParams, "Height", 0), TagInteger(tagParams, "MaxWidth", 0),
          TagInteger(tagParams, "MaxHeight", 0), TagInteger(tagParams, "Border", -1)};
}

// Only blob columns of the image or multimedia kind qualify. FormatDataCell requires a row
// identifier for them, because the picture link is keyed by it.
bool IsPictureColumn(const TZMQHTMLTableColumnAttribute* rule) {
  if (!rule || rule->Kind() != TColumnAttributeKind::cakBlob) return false;
  const TBlobKind kind = BlobKindOf(*rule);
  return kind == TBlobKind::bkImage || kind == TBlobKind::bkMultimedia;
}

// "<CHECKBOX>" or "<CHECKBOX options>": the options as name=value lines.
bool CheckBoxOptions(const TZMQHTMLTableColumnAttribute& rule, TStringList& options) {
  const std::string& format = rule.DisplayFormat;
  // The bare form is a checkbox with no options.
  if (SameText(format, "<CHECKBOX>")) return true;
  // The space belongs to the prefix, so "<CHECKBOXES>" is not a checkbox.
  constexpr std::string_view prefix = "<CHECKBOX ";
  if (!StartsText(prefix, format)) return false;
  std::string rest = format.substr(prefix.size());
  // Only one closing '>' is removed.
  if (!rest.empty() && rest.back() == '>') rest.pop_back();
  size_t start = 0;
  // The rest is split on single spaces, so an option value cannot hold a space, and runs of spaces
  // add no empty lines. For example, "<CHECKBOX disabled=Done  x=1>" gives the lines
  // "disabled=Done" and "x=1".
  while (start < rest.size()) {
    const size_t end = std::min(rest.find(' ', start), rest.size());
    if (end > start) options.Add(rest.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Parses the options into a list that is discarded, only to learn whether the format is a
// checkbox.
bool IsCheckBoxColumn(const TZMQHTMLTableColumnAttribute* rule) {
  TStringList options;
  return rule && CheckBoxOptions(*rule, options);
}

// A field that makes a checkbox read-only: non-zero, true or not null.
bool IsSet(const TField& field) {
  // Integer types count when non-zero and booleans by their value. Any other non-null type counts
  // as set, so a string field holding "0" disables the checkbox.
  if (field.IsNull()) return false;
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
      return field.AsInteger() != 0;
    case TFieldType::ftBoolean:
      return field.AsBoolean();
    default:
      return true;
  }
}

// A missing field and a null field both give empty text.
std::string FieldValueText(const TField* field) { return field && !field->IsNull() ? field->AsString() : std::string(); }

// Field texts land inside script calls: quoted so that no value can end the string.
std::string JsQuoted(std::string_view text) { return JavaScriptString(text); }

// Restores a field's display format when a tag's "format" is done with it.
class TDisplayFormatScope {
 public:
  // A format is applied only when the tag gives a non-empty "format" and the field is numeric or
  // temporal. Otherwise the object holds nothing and the destructor changes nothing.
  TDisplayFormatScope(TField* field, const TStringList* tagParams) {
    if (!field || !tagParams) return;
    const std::string format = tagParams->Values("format");
    if (format.empty() || !(isNumericDataType(field->DataType()) || IsTemporalDataType(field->DataType()))) return;
    field_ = field;
    // The old format is saved and the new one set in one step. Because the field is shared by
    // every cell and tag, one tag's format must not last into the next.
    saved_ = std::exchange(field->DisplayFormat, format);
  }
  ~TDisplayFormatScope() {
    if (field_) field_->DisplayFormat = saved_;
  }
  // Copies are not allowed, so the saved format is restored exactly once.
  TDisplayFormatScope(const TDisplayFormatScope&) = delete;
  TDisplayFormatScope& operator=(const TDisplayFormatScope&) = delete;

 private:
  TField* field_ = nullptr;
  std::string saved_;
};

void ApplyColumnRules(const TZMQHTMLTableColumnAttributes& rules, TDataSet& dataSet) {
  // A rule that names a field missing from the data set is skipped.
  for (int i = 0; i < rules.Count(); ++i)
    if (TField* field = dataSet.FindField(rules[i].FieldName)) rules[i].AssignToField(*field);
}

// All the lines are joined and trimmed. An empty result means the statement is absent, and
// OpenDataSets then opens no data set for it.
std::string SqlText(const TStringList& lines) { return Trim(lines.Text()); }

}  // namespace

// At each position, the entries of the table are tried in order. The first accented letter whose
// text starts there is replaced by its plain letter, and any other character is copied unchanged.
// For example, "Čas" becomes "Cas". CellLink uses this to build FID.
std::string RemoveCzechDiacritics(std::string_view text) {
  static const std::array<std::pair<std::string_view, char>, 30> kLetters = {{
      {"á", 'a'}, {"č", 'c'}, {"ď", 'd'}, {"é", 'e'}, {"ě", 'e'}, {"í", 'i'}, {"ň", 'n'}, {"ó", 'o'},
      {"ř", 'r'}, {"š", 's'}, {"ť", 't'}, {"ú", 'u'}, {"ů", 'u'}, {"ý", 'y'}, {"ž", 'z'}, {"Á", 'A'},
      {"Č", 'C'}, {"Ď", 'D'}, {"É", 'E'}, {"Ě", 'E'}, {"Í", 'I'}, {"Ň", 'N'}, {"Ó", 'O'}, {"Ř", 'R'},
      {"Š", 'S'}, {"Ť", 'T'}, {"Ú", 'U'}, {"Ů", 'U'}, {"Ý", 'Y'}, {"Ž", 'Z'},
  }};
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [accented, plain] : kLetters) {
      if (text.substr(i, accented.size()) == accented) {
        result += plain;
        i += accented.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) result += text[i++];
  }
  return result;
}

// ---- the context ------------------------------------------------------------------------

TVorlinShowListContext::TVorlinShowListContext(TWebRequest& request, TWebAppOptions& options,
                                               TWebResponse& response)
    : TVorlinEvidenceContext(request, options, response) {}

TVorlinShowListContext::~TVorlinShowListContext() {
  // The delegates and expressions point into the data sets.
  table_.reset();
  data_.reset();
  rowTemplateExpression_.reset();
  pageTemplateExpression_.reset();
}

void TVorlinShowListContext::InitContext() {
  TVorlinEvidenceContext::InitContext();
  if (!Initialized) return;
  // A foreign action would run another item's SQL under this item's rights.
  if (!ActionBelongsToItem() || !ResolvePage()) {
    NotLoggedIn = true;
    Initialized = false;
    return;
  }
  OpenDataSets();
}

TEvidenceItemAction* TVorlinShowListContext::ItemAction(const std::string& id) const {
  // Returns null both for an unknown id and for an action of another item. This keeps page actions
  // and action cells inside the item.
  auto* action = static_cast<TEvidenceItemAction*>(Model().EvidenceItemActions().FindByInstanceID(id));
  return action && action->EvidenceItem() == EvidenceItem ? action : nullptr;
}

bool TVorlinShowListContext::ActionBelongsToItem() {
  // An item that names no action passes, and Action is not set.
  if (EvidenceItem->IDAction.empty()) return true;
  Action = ItemAction(EvidenceItem->IDAction);
  return Action != nullptr;
}

const TZMQHTMLTableColumnAttributes& TVorlinShowListContext::ListColumnRules() const {
  return DetailPage ? DetailPage->DetailListColumnAttributes : EvidenceItem->ColumnAttributes;
}

std::string TVorlinShowListContext::ListRowIdentifierField() const {
  return DetailPage ? DetailPage->RowIdentifierField() : EvidenceItem->RowIdentifierField();
}

const TDataSetTableProducer* TVorlinShowListContext::ProducerTemplate() const {
  return DetailPage ? DetailPage->DetailListProducerTemplate.get() : EvidenceItem->ProducerTemplate.get();
}

std::string TVorlinShowListContext::RequestedSort(TDataSet& dataSet) {
  std::string sort;
  // Reads the levels sort_by0 to sort_by9 in order and skips any level that is empty or names no
  // field. The field's own name is used, not the request text. For example, sort_by0=Name with
  // sort_desc0 set, plus sort_by2=Date, gives "Name DESC,Date".
  for (int i = 0; i < 10; ++i) {
    const std::string level = std::to_string(i);
    const std::string fieldName = RequestFields().Values("sort_by" + level);
    TField* field = fieldName.empty() ? nullptr : dataSet.FindField(fieldName);
    if (!field) continue;
    if (!sort.empty()) sort += ",";
    sort += field->FieldName();
    if (!RequestFields().Values("sort_desc" + level).empty()) sort += " DESC";
  }
  return sort;
}

bool TVorlinShowListContext::AsksForSort() {
  // Any non-empty sort_by counts, even one that names no field of the data set. That request loses
  // the counted read in OpenListDataSet, although RequestedSort stays empty.
  for (int i = 0; i < 10; ++i)
    if (!RequestFields().Values("sort_by" + std::to_string(i)).empty()) return true;
  return false;
}

void TVorlinShowListContext::OpenDataSets() {
  const std::string listSQL = SqlText(DetailPage ? DetailPage->DetailListSelectClause : EvidenceItem->ParametrizedSelectClause);
  const std::string summarySQL =
      SqlText(DetailPage ? DetailPage->ListSummaryRowSelectClause : EvidenceItem->SummaryRowSelectClause);
  ConnectDatabase(true);
  const TZMQHTMLTableColumnAttributes& listRules = ListColumnRules();
  // The summary row is formatted by the same column rules as the list rows.
  if (!summarySQL.empty()) {
    summaryDataSet_ = CreateDataSet(summarySQL, TCursorLocation::clUseServer, TCursorType::ctOpenForwardOnly);
    ApplyColumnRules(listRules, *summaryDataSet_);
  }
  if (!listSQL.empty()) {
    // The first read passes INT_MAX because the row count is not yet known. If the rows it kept do
    // not start where PageWindow puts them for the true count, the list is read again with that
    // count. For example, a request for page 5 when the rows fill only 2 pages is read twice.
    listDataSet_ = OpenListDataSet(listSQL, INT_MAX);
    // A page beyond the last shows the last rows, which a read that did not
    // know the count beforehand did not keep.
    const int recordCount = listDataSet_->RecordCount();
    if (listDataSet_->KeepsAWindow() && recordCount > 0 &&
        listDataSet_->FirstKept() != PageWindow(*this, recordCount).First)
      listDataSet_ = OpenListDataSet(listSQL, recordCount);
    ApplyColumnRules(listRules, *listDataSet_);
  }
  // The table delegate is created even when neither data set was opened, so PrepareContext and the
  // table tags always find table_.
  table_ = std::make_unique<TShowListImplementsRequestTableContext>(*this, summaryDataSet_.get(), listDataSet_.get());

  const std::string bodySQL = SqlText(DetailPage ? DetailPage->DetailSelectClause : EvidenceItem->BodySelectClause);
  if (!bodySQL.empty()) {
    bodyDataSet_ = CreateDataSet(bodySQL, TCursorLocation::clUseServer, TCursorType::ctOpenForwardOnly);
    ApplyColumnRules(DetailPage ? DetailPage->DetailColumnAttributes : EvidenceItem->BodyColumnAttributes,
                     *bodyDataSet_);
  }
  // Both expressions work on the body record, and bodyDataSet_ may be null. They are separate
  // objects, so the row template and the page template each compile their own text.
  rowTemplateExpression_ = std::make_unique<tDatasetExpression>(bodyDataSet_.get(), ">> Pole datasetu <<");
  pageTemplateExpression_ = std::make_unique<tDatasetExpression>(bodyDataSet_.get(), ">> Pole datasetu <<");
  data_ = std::make_unique<TShowListImplementsRequestDataContext>(*this, bodyDataSet_.get());
}

std::unique_ptr<TDataSet> TVorlinShowListContext::OpenListDataSet(const std::string& sql, int recordCount) {
  // A list in the order of its SQL keeps only the rows of the page shown,
  // and where its SQL allows, the database counts the rows and reads only
  // that page; a list sorted here needs every row.
  std::string sort;
  // The lambda is called with the opened data set and sets sort as a side effect. A requested sort
  // reads every row, since SetSort orders them here; without one, only the page window is kept. If
  // chooseWindow is never called, sort stays empty and no sort is applied.
  auto chooseWindow = [&](TDataSet& dataSet) -> std::optional<TRowWindow> {
    sort = RequestedSort(dataSet);
    if (!sort.empty()) return std::nullopt;
    return PageWindow(*this, recordCount);
  };
  TPageOfCount pageOf;
  // The count-first path is offered only when no sort is asked for. The count is clamped to
  // INT_MAX before it reaches PageWindow.
  if (!AsksForSort())
    pageOf = [this](size_t count) { return PageWindow(*this, static_cast<int>(std::min<size_t>(count, INT_MAX))); };
  // The flag is set for the whole open, so BindParameters records only the list statement's
  // parameters. The catch clears it again when the open fails.
  bindingList_ = true;
  std::unique_ptr<TDataSet> dataSet;
  try {
    dataSet = CreateDataSet(sql, TCursorLocation::clUseClient, TCursorType::ctStatic, chooseWindow, pageOf);
  } catch (...) {
    bindingList_ = false;
    throw;
  }
  bindingList_ = false;
  if (!sort.empty()) dataSet->SetSort(sort);
  return dataSet;
}

void TVorlinShowListContext::PrepareContext() {
  TVorlinEvidenceContext::PrepareContext();
  // Only list pages, which have no PID, get the paging validation. It needs table_, which
  // OpenDataSets creates.
  if (GetPID().empty()) AddListValidation(*this, table_->PageCount());
}

void TVorlinShowListContext::BindParameters(TADOCommand& command) {
  TVorlinEvidenceContext::BindParameters(command);
  // The summary and body statements also bind through here but leave listParameters_ unchanged.
  if (bindingList_) listParameters_ = command.Parameters().Items();
}

// ---- templates ----------------------------------------------------------------------------

std::string TVorlinShowListContext::EvaluateTemplateName(const std::string& expressionText,
                                                         tDatasetExpression* expression) {
  // The expression is compiled again on every call and evaluated against the body record's current
  // row. A failure to evaluate raises.
  expression->Compile(expressionText);
  const TExprValue value = expression->EvaluateOrRaise();
  const std::string name = ExprValueText(value);
  // An empty name is passed to the plain template resolver, not to the request resolver.
  if (name.empty()) return ResolveTemplatePath(name, Options.path_to_templates);
  // The name may be made of the record's fields: it names a file of the
  // templates folder, like a name that a request gives.
  return ResolveRequestTemplatePath(name, Options.path_to_templates);
}

std::string TVorlinShowListContext::TemplateFile() {
  if (!Initialized) return {};
  const std::string text = Trim(DetailPage ? DetailPage->Expr_DetailTemplate : EvidenceItem->Expr_BodyTemplate);
  // With no expression, the page falls back to DefaultTemplate, which the detail page overrides to
  // return nothing.
  if (text.empty()) return DefaultTemplate();
  return EvaluateTemplateName(text, pageTemplateExpression_.get());
}

std::string TVorlinShowListContext::RowTemplateFile() {
  // Detail pages never have a row template.
  if (!Initialized || DetailPage) return {};
  const std::string text = Trim(EvidenceItem->Expr_CustomRecordTemplate);
  if (text.empty()) return {};
  return EvaluateTemplateName(text, rowTemplateExpression_.get());
}

std::string TVorlinShowListContext::DefaultTemplate() {
  // An empty option means no default template at all, rather than the path of an empty name.
  const std::string& name = VorlinOptions().pgTABULKA;
  return name.empty() ? std::string() : ResolveTemplatePath(name, Options.path_to_templates);
}

// ---- tags ---------------------------------------------------------------------------------

bool TVorlinShowListContext::RecordFieldTag(std::string_view tagName, const TStringList& tagParams,
                                            std::string& replaceText) {
  // inRows_ is true only while the table delegate renders rows. A field tag inside a row template
  // then reads the current list row and takes the row identifier. Outside rows, it reads the body
  // record without a row identifier.
  const bool inRows = table_ && table_->inRows_;
  TDataSet* record = inRows ? listDataSet_.get() : bodyDataSet_.get();
  TField* field = record ? record->FindField(tagName) : nullptr;
  // When no such field exists, false is returned and ProcessTag goes on to the ordinary tags.
  if (!field) return false;
  const TZMQHTMLTableColumnAttributes* rules = nullptr;
  // On a detail page, the detail column rules apply both inside and outside the rows.
  if (DetailPage) {
    rules = &DetailPage->DetailColumnAttributes;
  } else {
    rules = inRows ? &EvidenceItem->ColumnAttributes : &EvidenceItem->BodyColumnAttributes;
  }
  const std::string rowIdentifierName = ListRowIdentifierField();
  TField* rowIdentifier = inRows && !rowIdentifierName.empty() ? record->FindField(rowIdentifierName) : nullptr;
  replaceText = CellContent(field, rowIdentifier, std::string(tagName), &tagParams, rules->FindByFieldName(tagName));
  return true;
}

void TVorlinShowListContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                        std::string& replaceText) {
  // Field tags of the bound record take the column rules before any other meaning.
  if (Initialized && RecordFieldTag(tagName, tagParams, replaceText)) return;
  TVorlinEvidenceContext::ProcessTag(tag, tagName, tagParams, replaceText);
  // A text from the base context wins over the tags below.
  if (!replaceText.empty() || !Initialized) return;
  if (SameText(tagName, kTagActFrmHiddenFields)) {
    // The list page's action form carries the item's action as EID, with no record keys.
    replaceText =
        HtmlHiddenInput("ID", ID) + "\r" + HtmlHiddenInput("EID", EvidenceItem->IDAction) + "\r" + FormTokenInput();
  } else if (SameText(tagName, kTagEvidenceList)) {
    replaceText = EvidenceListHTML(VorlinOptions().ShowListPath, EvidenceItem->ShownName());
  } else if (SameText(tagName, kTagEvidenceName)) {
    replaceText = EvidenceItem->ShownName();
  } else if (SameText(tagName, kTagSelectControl)) {
    replaceText = SqlSelect(tagParams.Values("name"), tagParams.Values("initval"), tagParams.Values("sql"), nullptr,
                            *this, tagParams.Values("custom"));
  }
}

// ---- cells --------------------------------------------------------------------------------

std::string TVorlinShowListContext::CellContent(TField* field, TField* rowIdentifier, const std::string& caption,
                                                const TStringList* tagParams,
                                                const TZMQHTMLTableColumnAttribute* rule) {
  const TColumnAttributeKind kind = rule ? rule->Kind() : TColumnAttributeKind::cakValue;
  // Value and blob columns whose rule is not Transliterate always use mode 1. Every other cell,
  // including a field with no rule, uses the tag's "native": "1" gives 1, "2" gives 2, and
  // anything else, or no tag, gives 0. For example, a link column with native=2 uses mode 2.
  int mode = 1;
  const bool plainKind = kind == TColumnAttributeKind::cakValue || kind == TColumnAttributeKind::cakBlob;
  if (!(plainKind && rule && !rule->Transliterate)) {
    const std::string native = tagParams ? tagParams->Values("native") : std::string();
    mode = native == "1" ? 1 : native == "2" ? 2 : 0;
  }

  // A page that already has a PID, such as a detail page, keeps it and passes the row's key as
  // pid2. A list page passes the row's key as pid and leaves pid2 empty. For example, PID 7 with
  // row key 12 gives pid "7" and pid2 "12".
  std::string pid = GetPID();
  std::string pid2;
  if (!pid.empty()) {
    pid2 = FieldValueText(rowIdentifier);
  } else {
    pid = FieldValueText(rowIdentifier);
  }
  // The format stays in force until this method returns, so every text built below uses it.
  TDisplayFormatScope formatScope(field, tagParams);

  if (IsLinkColumn(rule)) {
    // A checkbox is built before the null check, so a null field still shows an unchecked box.
    if (IsCheckBoxColumn(rule)) return CheckBoxCell(field, *rule, pid, pid2);
    if (!field || field->IsNull()) return {};
    std::string linkText;
    // Without a tag, as in table cells, only non-document links take the caption, which is the
    // column title. A document link then falls back to its file name.
    if (tagParams) {
      linkText = tagParams->Values("linktext");
    } else if (kind != TColumnAttributeKind::cakValue) {
      linkText = caption;
    }
    const bool urlOnly = tagParams && !tagParams->Values("urlonly").empty();
    // A document link is made of the field's own text: the cell's encoded
    // form (spaces as &nbsp;, & as &amp;) would be encoded a second time.
    if (kind == TColumnAttributeKind::cakValue) return DocumentLink(*rule, urlOnly, linkText, field->DisplayText());
    return CellLink(*rule, pid, urlOnly, linkText, tagParams, HtmlFieldText(field, mode), pid2);
  }
  if (!field) return {};
  if (kind == TColumnAttributeKind::cakBlob) {
    // Outside a row, as on a detail page's body, the picture is keyed by the page's PID.
    const std::string pictureKey = rowIdentifier ? FieldValueText(rowIdentifier) : GetPID();
    return BlobCell(*field, mode, tagParams, *rule, pictureKey);
  }
  const std::string text = HtmlFieldText(field, mode);
  // Only the "text" and "checkbox" input types become controls. InputCell returns any other type
  // as plain text.
  if (rule && !rule->InputType.empty()) return InputCell(*field, rowIdentifier, *rule, text);
  return text;
}

std::string TVorlinShowListContext::CheckBoxCell(TField* field, const TZMQHTMLTableColumnAttribute& rule,
                                                 const std::string& pid, const std::string& pid2) {
  TStringList options;
  CheckBoxOptions(rule, options);
  // A boolean field is checked by its value, and any other field is checked when it is not null.
  const bool checked = field && (field->DataType() == TFieldType::ftBoolean ? field->AsBoolean() : !field->IsNull());
  TDataSet* record = listDataSet_.get();
  const std::string disabledField = options.Values("disabled");
  // The disabled option names a field of the list row. When that field is missing or no list was
  // opened, the box stays clickable.
  TField* disabled = disabledField.empty() || !record ? nullptr : record->FindField(disabledField);
  std::string extra;
  if (disabled && IsSet(*disabled)) {
    extra = "disabled=\"disabled\" " + rule.Custom;
  } else {
    // The URL is built bare and quoted for the script, then the whole script is HTML-encoded for
    // the ONCLICK attribute. Two quotings are needed because the value passes through two
    // languages.
    const std::string url = CellLink(rule, pid, true, {}, nullptr, HtmlFieldText(field, 0), pid2);
    const TEvidenceItemAction* action =
        rule.Kind() == TColumnAttributeKind::cakAction ? ItemAction(rule.IDAction) : nullptr;
    const bool prompted = action && !action->ClickPromptText.empty();
    const std::string script = prompted ? "javascript:PromptedUrl(" + JsQuoted(url) + "," +
                                              JsQuoted(action->ClickPromptText) + ",this)"
                                        : "javascript:GoToUrl(" + JsQuoted(url) + ")";
    extra = "ONCLICK=\"" + ZMQHTMLEncode(script) + "\" " + rule.Custom;
  }
  return HtmlCheckBox({}, {}, {}, checked, extra);
}

std::string TVorlinShowListContext::InputCell(TField& field, TField* rowIdentifier,
                                              const TZMQHTMLTableColumnAttribute& rule, const std::string& text) {
  // A field of size 0 or less gets a control of width 4.
  const int size = field.Size() > 0 ? field.Size() : 4;
  std::string key = FieldValueText(rowIdentifier);
  // A GUID key is written as 32 hex characters, so braces and dashes do not enter the control
  // name. For example, field Qty with key 17 is named "Qty17".
  if (rowIdentifier && rowIdentifier->DataType() == TFieldType::ftGuid) key = GUIDToHex32(key);
  const std::string name = field.FieldName() + key;
  if (SameText(rule.InputType, "text")) return HtmlTextInput(name, text, size, size, rule.Custom);
  if (SameText(rule.InputType, "checkbox"))
    return HtmlCheckBox(name, {}, {}, !field.IsNull() && field.AsBoolean(), rule.Custom);
  return text;
}

std::string TVorlinShowListContext::BlobCell(TField& field, int mode, const TStringList* tagParams,
                                             const TZMQHTMLTableColumnAttribute& rule, const std::string& pictureKey) {
  // A field that is not a blob is shown as plain text even in a blob column.
  if (!field.IsBlob()) return HtmlFieldText(&field, mode);
  switch (BlobKindOf(rule)) {
    case TBlobKind::bkMemo: {
      // Mode 1 gives the raw text. Mode 0 turns spaces into &nbsp; and returns into breaks unless
      // softspaces or softreturns is "1". Mode 2 does neither.
      if (mode == 1) return FieldValueText(&field);
      const bool nbsp = mode == 0 && !(tagParams && tagParams->Values("softspaces") == "1");
      const bool br = mode == 0 && !(tagParams && tagParams->Values("softreturns") == "1");
      return HtmlMemoText(&field, nbsp, br);
    }
    case TBlobKind::bkImage:
    case TBlobKind::bkMultimedia:
      return PictureCell(field, tagParams, rule, pictureKey);
    default:
      return kUnsupportedBlobText;
  }
}

std::string TVorlinShowListContext::PictureCell(TField& field, const TStringList* tagParams,
                                                const TZMQHTMLTableColumnAttribute& rule,
                                                const std::string& pictureKey) {
  // A tag sets exact sizes. A table cell has no tag, so it is bounded by the list image limits and
  // has border -1.
  const TPictureCellSize size = tagParams ? PictureCellSizeFromTag(*tagParams)
                                          : TPictureCellSize{0, 0, VorlinOptions().list_img_width,
                                                             VorlinOptions().list_img_height, -1};
  if (BlobKindOf(rule) == TBlobKind::bkMultimedia) {
    if (rule.BlobFileExtFieldName.empty()) return kUnknownMultimediaText;
    TField* extensionField = field.DataSet().FindField(rule.BlobFileExtFieldName);
    std::string extension = FieldValueText(extensionField);
    // The extension is read with or without its leading dot, so ".mp3" and "mp3" look up the same
    // type.
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::string mimeType;
    if (MimeTypeForExtension(extension, mimeType)) {
      // Sound media get a fixed height of 50.
      const bool sound = StartsText("midi/", mimeType) || StartsText("audio/", mimeType);
      return MediaLink(pictureKey, field.FieldName(), mimeType, rule.Custom, sound ? 50 : size.Height, size.Width,
                       field.IsNull());
    }
  }
  // A multimedia file whose extension has no known type is shown as an image link.
  return ImageLink(pictureKey, field.FieldName(), size.Border, rule.Custom, size.MaxHeight, size.MaxWidth,
                   size.Height, size.Width, field.IsNull());
}

// ---- links --------------------------------------------------------------------------------

std::string TVorlinShowListContext::LinkParameters() {
  std::string parameters;
  TDataSet* record = listDataSet_.get();
  // A row being appended has no values to pass.
  if (!record || record->IsAppending()) return parameters;
  const TZMQHTMLTableColumnAttributes& rules = ListColumnRules();
  for (int i = 0; i < rules.Count(); ++i) {
    if (!rules[i].isLinkParam) continue;
    // Each rule marked isLinkParam adds one "COL_<field>=<value>&" pair. The trailing '&' lets the
    // query in CellLink continue straight with ID.
    if (TField* field = record->FindField(rules[i].FieldName))
      parameters += "COL_" + URLEncode(field->FieldName()) + "=" + URLEncode(FieldValueText(field)) + "&";
  }
  return parameters;
}

std::string TVorlinShowListContext::CellLink(const TZMQHTMLTableColumnAttribute& rule, const std::string& pid,
                                             bool urlOnly, const std::string& linkText, const TStringList*,
                                             const std::string& fieldText, const std::string& pid2) {
  const TColumnAttributeKind kind = rule.Kind();
  if (kind == TColumnAttributeKind::cakValue) return DocumentLink(rule, urlOnly, linkText, fieldText);
  // FID is the cell text without the accented letters, and DetailPageID chooses the page by it.
  const std::string fid = RemoveCzechDiacritics(fieldText);
  auto query = [&](const std::string& eid) {
    return LinkParameters() + "ID=" + URLEncode(ID) + "&EID=" + URLEncode(eid) + "&PID=" + URLEncode(pid) +
           "&PID2=" + URLEncode(pid2) + "&FID=" + URLEncode(fid);
  };
  std::string url;
  std::string target;
  std::string extra = rule.Custom;
  if (kind == TColumnAttributeKind::cakDetailLink) {
    // The configured detail-link class applies only when the rule gives no attributes of its own.
    if (extra.empty()) extra = HtmlAttribute("class", VorlinOptions().class_detailhref, false);
    const std::string pageID = DetailPageID(rule, fid);
    url = DetailLinkURL(pageID, query(pageID), target);
  } else if (kind == TColumnAttributeKind::cakAction) {
    TEvidenceItemAction* action = ItemAction(rule.IDAction);
    if (!action) return {};
    target = action->ResultTarget;
    // Action links always carry the form token. A prompt wraps the URL only when a full link is
    // wanted, because urlOnly callers such as CheckBoxCell add their own prompt.
    url = ScriptURL(action->ProtocolText(), false) + VorlinOptions().DoActionPath + "?" + query(action->InstanceID()) +
          "&" + FormTokenQueryItem();
    if (!urlOnly && !action->ClickPromptText.empty())
      url = "javascript:PromptedUrl(" + JsQuoted(url) + "," + JsQuoted(action->ClickPromptText) + ",null)";
  } else if (kind == TColumnAttributeKind::cakScript) {
    target = rule.javaFuncTarget;
    // The script receives pid, pid2 and the unchanged field text, not FID.
    url = "javascript:" + rule.javaFuncName + "(" + JsQuoted(pid) + "," + JsQuoted(pid2) + "," + JsQuoted(fieldText) + ")";
  } else {
    return {};
  }
  // The URL is returned unencoded. Callers that put it into HTML encode it themselves.
  if (urlOnly) return url;
  return HtmlAnchor(ZMQHTMLEncode(url), LinkCaption(fieldText, linkText), target, extra);
}

std::string TVorlinShowListContext::DetailPageID(const TZMQHTMLTableColumnAttribute& rule, const std::string& fid) {
  // A rule with no switch, or with a switch id that matches no switch of the item, uses its fixed
  // detail page.
  if (rule.IDDetailPageSwitch.empty()) return rule.IDDetailPage;
  TEvidenceItemDetailPageSwitchesList& switches = EvidenceItem->DetailPageSwitches();
  for (int i = 0; i < switches.Count(); ++i)
    if (SameText(switches.Items(i).InstanceID(), rule.IDDetailPageSwitch)) return switches.Items(i).DetailPageFor(fid);
  return rule.IDDetailPage;
}

std::string TVorlinShowListContext::DetailLinkURL(const std::string& pageID, const std::string& query,
                                                  std::string& target) {
  auto* page = static_cast<TEvidenceItemDetailPage*>(Model().EvidenceItemDetailPages().FindByInstanceID(pageID));
  // An unknown page gets no protocol and the configured target. A page with an action but no
  // target of its own keeps an empty target.
  target = page ? page->DetailTarget : std::string();
  if (target.empty() && !(page && !page->IDAction.empty())) target = VorlinOptions().detail_target;
  return ScriptURL(page ? page->ProtocolText() : std::string_view(), false) + VorlinOptions().ShowDetailPath + "?" +
         query;
}

std::string TVorlinShowListContext::DocumentLink(const TZMQHTMLTableColumnAttribute& rule, bool urlOnly,
                                                 const std::string& linkText, const std::string& fieldText) {
  const std::string_view scheme = LinkScheme(fieldText);
  // A text with another scheme is shown as the text it is, never as a link.
  if (!scheme.empty() && !IsLinkableScheme(scheme)) return urlOnly ? std::string() : ZMQHTMLEncode(fieldText);
  const bool absolute = !scheme.empty() || StartsText("//", fieldText);
  // Backslashes become slashes and a leading slash is added. For example, "docs\a.pdf" becomes
  // "/docs/a.pdf" under this server's script URL, and "c:\a.pdf" becomes "/c:/a.pdf". Both are
  // relative, because one letter before the colon is no scheme.
  std::string relative = StringReplace(fieldText, "\\", "/", rfReplaceAll);
  if (relative.empty() || relative.front() != '/') relative.insert(0, "/");
  const std::string url = absolute ? fieldText : ScriptURL({}, true) + relative;
  if (urlOnly) return ZMQHTMLEncode(url);
  // The caption is taken from the last path segment even for an absolute URL. A text ending in '/'
  // gives an empty file name.
  const std::string fileName = relative.substr(relative.find_last_of('/') + 1);
  const std::string caption = linkText.empty() ? ZMQHTMLEncode(fileName) : linkText;
  if (IsImageFileName(fileName)) return HtmlImage(ZMQHTMLEncode(url), caption, -1, {}, 0, 0);
  return HtmlAnchor(ZMQHTMLEncode(url), caption, {}, rule.Custom);
}

std::string TVorlinShowListContext::LinkCaption(const std::string& fieldText, const std::string& linkText) {
  std::string caption = linkText.empty() ? VorlinOptions().detail_link_text : linkText;
  // "<FIELD>" shows the cell text and "<BLANK>" shows nothing, with no default. "<TAG:name>" drops
  // the five-character opening and the last character, so "<TAG:evidence_name>" renders the tag
  // evidence_name with no parameters.
  if (caption == "<FIELD>") {
    caption = fieldText;
  } else if (caption == "<BLANK>") {
    return {};
  } else if (StartsText("<TAG:", caption)) {
    const std::string tagName = Trim(caption.substr(5, caption.size() - 6));
    caption.clear();
    ProcessTag(TTag::tgCustom, tagName, TStringList(), caption);
  }
  // Any caption that is still empty, whether from the options, a tag or the field, becomes
  // kDefaultLinkCaption.
  return caption.empty() ? kDefaultLinkCaption : caption;
}

// ---- the table delegate ---------------------------------------------------------------------

TShowListImplementsRequestTableContext::TShowListImplementsRequestTableContext(TVorlinShowListContext& owner,
                                                                               TDataSet* summaryDataSet,
                                                                               TDataSet* dataSet)
    : TBaseImplementsIRequestTableContext(owner, summaryDataSet, dataSet), list_(owner) {}

void TShowListImplementsRequestTableContext::SetupColumns(TZMQTableProducer& producer) {
  if (const TDataSetTableProducer* layout = list_.ProducerTemplate()) producer.Columns.Assign(layout->Columns);
  const TZMQHTMLTableColumnAttributes& rules = list_.ListColumnRules();
  // Columns are deleted from the last to the first, so the indexes not yet visited stay valid.
  for (int c = producer.Columns.Count() - 1; c >= 0; --c) {
    const TZMQHTMLTableColumnAttribute* rule = rules.FindByFieldName(producer.Columns[c].FieldName);
    if (rule && !rule->IsVisible) producer.Columns.Delete(c);
  }
  const TVorlinOptions& options = list_.VorlinOptions();
  producer.EvenRowClass = options.class_evenrow;
  producer.TableHeadClass = options.class_tablehead;
  producer.TableFootClass = options.class_tablefoot;
}

std::string TShowListImplementsRequestTableContext::FilterControl(const TStringList* tagParams) {
  return HtmlFilterForm(list_, tagParams);
}

std::string TShowListImplementsRequestTableContext::TableContent(TZMQTableProducer& producer,
                                                                  const TStringList* tagParams) {
  struct TRowsScope {
    bool& flag;
    // The flag is cleared by the destructor, so inRows_ is false again even when rendering throws.
    explicit TRowsScope(bool& f) : flag(f) { flag = true; }
    ~TRowsScope() { flag = false; }
  } rows(inRows_);
  lookups_.clear();  // found for the data sets of the table before, which may be gone
  return TBaseImplementsIRequestTableContext::TableContent(producer, tagParams);
}

std::string TShowListImplementsRequestTableContext::SortControl(const TStringList* tagParams) {
  return HtmlSortForm(list_, tagParams);
}

std::string TShowListImplementsRequestTableContext::Navigator(const TStringList*) {
  return HtmlPagingForm(list_, FirstItem(), RecordCount());
}

const TShowListImplementsRequestTableContext::TColumnLookup& TShowListImplementsRequestTableContext::LookupOf(
    const TTableCellFormatArgs& args, TDataSet* dataSet) {
  const std::string& fieldName = args.Producer.Columns[args.CellColumn].FieldName;
  const auto index = static_cast<size_t>(args.CellColumn);
  // There is one cache slot per column index. A slot is reused only when both the field name and
  // the data set match. The summary row, the data rows and the header, which passes no data set,
  // therefore each resolve their own fields.
  if (lookups_.size() <= index) lookups_.resize(index + 1);
  TColumnLookup& lookup = lookups_[index];
  if (lookup.Resolved && lookup.FieldName == fieldName && lookup.DataSet == dataSet) return lookup;
  lookup.Resolved = true;
  lookup.FieldName = fieldName;
  lookup.DataSet = dataSet;
  lookup.Rule = list_.ListColumnRules().FindByFieldName(fieldName);
  lookup.Field = dataSet ? dataSet->FindField(fieldName) : nullptr;
  const std::string rowIdentifierName = list_.ListRowIdentifierField();
  // The row identifier is looked up in the same data set as the cell, so a summary cell never
  // takes the key of a list row.
  lookup.RowIdentifier = dataSet && !rowIdentifierName.empty() ? dataSet->FindField(rowIdentifierName) : nullptr;
  return lookup;
}

void TShowListImplementsRequestTableContext::FormatCell(TTableCellFormatArgs& args) {
  const THTMLTableColumn& column = args.Producer.Columns[args.CellColumn];
  // Row 0 is the header. A link column's header is left empty unless it is a checkbox, and the
  // other headers keep their title on one line by using &nbsp;.
  if (args.CellRow > 0) {
    FormatDataCell(args);
  } else if (const TZMQHTMLTableColumnAttribute* rule = LookupOf(args, nullptr).Rule;
             IsLinkColumn(rule) && !IsCheckBoxColumn(rule)) {
    args.CellText.clear();
  } else {
    args.CellText = StringReplace(column.Title.Caption, " ", "&nbsp;", rfReplaceAll);
  }
  TBaseImplementsIRequestTableContext::FormatCell(args);
}

void TShowListImplementsRequestTableContext::FormatDataCell(TTableCellFormatArgs& args) {
  const THTMLTableColumn& column = args.Producer.Columns[args.CellColumn];
  const bool summary = args.Producer.InSummaryRow;
  const TColumnLookup& lookup = LookupOf(args, summary ? SummaryDataSet() : DataSet());
  const TZMQHTMLTableColumnAttribute* rule = lookup.Rule;
  const bool linkColumn = IsLinkColumn(rule);
  // The summary row has no record to link to or picture to show, so link and blob cells stay
  // empty.
  if (summary && (linkColumn || (rule && rule->Kind() == TColumnAttributeKind::cakBlob))) {
    args.CellText.clear();
    return;
  }
  TField* field = lookup.Field;
  TField* rowIdentifier = lookup.RowIdentifier;
  // Links other than document links, and pictures, are keyed by the row. Without the row
  // identifier field the cell shows kNoRowIdentifierText on yellow, so the missing setting is
  // visible.
  const bool needsRowIdentifier = (linkColumn && !rule->IsDocumentURL) || IsPictureColumn(rule);
  if (!needsRowIdentifier || rowIdentifier) {
    args.CellText = list_.CellContent(field, rowIdentifier, column.Title.Caption, nullptr, rule);
  } else {
    args.CellText = kNoRowIdentifierText;
    args.BgColor = "yellow";
  }
}

}  // namespace vorlin
