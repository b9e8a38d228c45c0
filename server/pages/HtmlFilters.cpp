/*
 * Builds the HTML forms around a list page: the filter form from the item's filter parameter
 * definitions, the sort form from the sortable columns, and the paging form. It also adds the
 * validation rules for the filter and paging forms. Each form is sent by GET to the script URL
 * plus path info. The request's other fields travel with it as hidden inputs, except the state
 * fields and the fields the form itself supplies. SqlSelect fills a drop-down from a catalog
 * statement, binding its parameters either from the list's parameters or from the context.
 */
#include "server/pages/HtmlFilters.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "common/model/ZMVisited.h"
#include "platform/core/TextUtil.h"
#include "platform/db/Command.h"
#include "server/pages/CntxFlist.h"

namespace vorlin {

namespace {

constexpr const char* kCR = "\r";
// The number of sort levels offered; fewer when there are fewer entries.
constexpr int kSortLevels = 3;

// The part before the first '.', or the whole name when there is none: "city.1" gives "city".
std::string BaseName(const std::string& paramName) { return paramName.substr(0, paramName.find('.')); }

// FormHiddenFields never copies these request fields into any form.
bool IsStateField(std::string_view lowerName) {
  return lowerName == "item_no" || lowerName == "page_no" || lowerName == "actionresult" ||
         lowerName == "locationreferer" || lowerName == "logout";
}

// Used as the sort form's skip rule, so that its own sort_by, sort_desc and button fields are not
// repeated as hidden fields.
bool IsSortField(std::string_view lowerName) {
  return lowerName.starts_with("sort_by") || lowerName.starts_with("sort_desc") || lowerName.starts_with("btn_");
}

// Binary, memo, OLE, cursor, structured and dataset types cannot be sorted on; every other type
// can.
bool IsSortableType(TFieldType type) {
  switch (type) {
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftCursor:
    case TFieldType::ftADT:
    case TFieldType::ftArray:
    case TFieldType::ftReference:
    case TFieldType::ftDataSet:
      return false;
    default:
      return true;
  }
}

// "=<Výchozí>" first, then field=caption of each sortable column.
TStringList SortEntries(TVorlinShowListContext& list) {
  TStringList entries;
  // The first entry has an empty key, so choosing it leaves that level unsorted.
  entries.Add("=<Výchozí>");
  const TDataSetTableProducer* layout = list.ProducerTemplate();
  TDataSet* dataSet = list.ListDataSet();
  // Without a template or a dataset only the default entry remains, and HtmlSortForm then emits
  // nothing.
  if (!layout || !dataSet) return entries;
  for (int i = 0; i < layout->Columns.Count(); ++i) {
    const THTMLTableColumn& column = layout->Columns[i];
    TField* field = dataSet->FindField(column.FieldName);
    const std::string caption = Trim(column.Title.Caption);
    const TZMQHTMLTableColumnAttribute* rule = list.ListColumnRules().FindByFieldName(column.FieldName);
    // A column is listed only when its field exists with a sortable type, its caption is not blank
    // and its column rule has the kind cakValue.
    if (field && IsSortableType(field->DataType()) && !caption.empty() && rule &&
        rule->Kind() == TColumnAttributeKind::cakValue)
      entries.Add(field->FieldName() + "=" + caption);
  }
  return entries;
}

// Each parameter takes the list's parameter whose name, after its first "_",
// equals its own.
void BindFromList(TParameters& params, const std::vector<TParameter>& listParameters) {
  for (int i = 0; i < params.Count(); ++i) {
    for (const TParameter& source : listParameters) {
      std::string base = BaseName(source.Name);
      if (const size_t underscore = base.find('_'); underscore != std::string::npos) base.erase(0, underscore + 1);
      if (!SameText(base, params[i].Name)) continue;
      params[i].DataType = source.DataType;
      params[i].Value = source.Value;
      break;
    }
  }
}

std::string FormURL(tRequestContext& context) {
  // HTML-encoded, because it is placed inside an action attribute.
  return ZMQHTMLEncode(context.ScriptURL({}, false) + context.RequestPathInfo());
}

// ---- filter controls ----

// The editors' identities.
constexpr std::string_view kDateEditor = "{4A73EC23-6DAB-41FC-8A39-15099BFBB2A7}";
constexpr std::string_view kPlainTextEditor = "{FBCD7C44-BF53-41C5-BB45-666E395FAC2D}";
constexpr std::string_view kCheckboxEditor = "{2F4AD180-6D62-4329-A7CB-E10E5C5E9CB1}";
constexpr std::string_view kComboEditor = "{D6A511EA-0A7C-4FF4-8569-81C34FFC585D}";
constexpr std::string_view kLookupEditor = "{A43571D9-5341-4C1F-9E4F-AA182B342A77}";


// Returns the option lines when the type's options are a TZMQVisitedStrings, and an empty list
// otherwise.
TStringList OptionLines(const TParamTypeDef& type) {
  const auto* options = dynamic_cast<const TZMQVisitedStrings*>(type.Options());
  return options ? options->Lines : TStringList();
}

// The control of one filter parameter; false when its editor builds none.
bool FilterControl(TVorlinShowListContext& list, const TParamDef& param, std::string& control) {
  // FilterParams passes only definitions whose type is set, so the dereference has a target.
  const TParamTypeDef& type = *param.ParamType();
  const std::string& editor = type.detParamEditorID();
  const std::string name = BaseName(param.ParamName);
  const std::string value = list.FilterValue(type, name);
  const std::string extra =
      std::string(param.ApplyOnChange ? " onchange=\"this.form.submit();\" " : "") + type.HtmlFilterCustom;
  if (SameText(editor, kDateEditor)) {
    control = HtmlTextInput(name, value, -1, 10, extra);
  } else if (SameText(editor, kPlainTextEditor)) {
    control = HtmlTextInput(name, value, -1, -1, extra);
  } else if (SameText(editor, kCheckboxEditor)) {
    control = HtmlCheckBox(name, "1", {}, !value.empty(), extra);
  } else if (SameText(editor, kComboEditor)) {
    control = HtmlSelect(name, OptionLines(type), value, extra);
  } else if (SameText(editor, kLookupEditor)) {
    // The lookup editor's option lines make up the SQL statement that fills the drop-down.
    control = SqlSelect(name, value, OptionLines(type).Text(), &list.ListParameters(), list, extra);
  } else {
    // An unknown editor yields no control, and FilterTable then drops the parameter along with its
    // label.
    return false;
  }
  return true;
}

// The item's filter parameters, one per base name, by group and tab index.
std::vector<const TParamDef*> FilterParams(TVorlinShowListContext& list) {
  std::vector<const TParamDef*> params;
  TParamDefsList& defs = list.EvidenceItem->ParamDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TParamDef& def = defs.Items(i);
    const TParamTypeDef* type = def.ParamType();
    if (!type || !type->IsHtmlFilterParam) continue;
    // Base names are compared without regard to case, so the first definition of each base name is
    // the one kept.
    const bool known = std::any_of(params.begin(), params.end(), [&](const TParamDef* p) {
      return SameText(BaseName(p->ParamName), BaseName(def.ParamName));
    });
    if (!known) params.push_back(&def);
  }
  // The sort is stable, so definitions with the same group and tab index keep their definition
  // order.
  std::stable_sort(params.begin(), params.end(), [](const TParamDef* a, const TParamDef* b) {
    if (a->HtmlFilterGroupIndex != b->HtmlFilterGroupIndex) return a->HtmlFilterGroupIndex < b->HtmlFilterGroupIndex;
    return a->HtmlFilterTabIndex < b->HtmlFilterTabIndex;
  });
  return params;
}

// Empty cells that fill a row of a group up to the table's width.
std::string RowPadding(int width, int used, int groupCount) {
  // Each parameter fills two cells, and used counts the extra columns its span takes. Example:
  // width 6, one parameter and used 0 give 6 − 0 − 2 = 4 padding cells. No padding is added unless
  // at least one cell is missing.
  std::string padding;
  if (width - used >= 2 * groupCount + 1)
    for (int i = 0; i < width - used - 2 * groupCount; ++i) padding += "<td>&nbsp;</td>";
  return padding;
}

std::string FilterTable(TVorlinShowListContext& list, const std::vector<const TParamDef*>& params) {
  // Group indexes are clamped to 0–10 for counting. The table is twice the largest group's size
  // wide, one label cell and one control cell per parameter.
  constexpr int kGroups = 11;
  int counts[kGroups] = {};
  for (const TParamDef* param : params) ++counts[std::clamp(param->HtmlFilterGroupIndex, 0, kGroups - 1)];
  const int width = 2 * *std::max_element(std::begin(counts), std::end(counts));
  auto countOf = [&](int group) { return counts[std::clamp(group, 0, kGroups - 1)]; };
  // HtmlFilterForm calls this only with parameters, so front() has an element.
  int group = params.front()->HtmlFilterGroupIndex;
  int used = 0;
  std::string table = std::string("<table>") + kCR + "<tbody><tr>";
  for (const TParamDef* param : params) {
    std::string control;
    if (!FilterControl(list, *param, control)) continue;
    std::string rowBreak;
    // The parameters are sorted by group, so a new row starts only when the group index rises; the
    // row left behind is padded first.
    if (param->HtmlFilterGroupIndex > group) {
      rowBreak = RowPadding(width, used, countOf(group)) + "</tr>" + kCR + "<tr>";
      group = param->HtmlFilterGroupIndex;
      used = 0;
    }
    // The control cell spans 2·span − 1 columns, so with its label the parameter covers 2·span
    // columns. Example: span 3 gives colspan 5 and adds 4 to used.
    const int span = std::max(1, param->HtmlFilterColSpan);
    used += 2 * span - 2;
    const std::string spanAttribute = span == 1 ? std::string() : " colspan=" + std::to_string(2 * span - 1);
    table += rowBreak + "<td>" + ZMQHTMLEncode(param->ParamDisplayName) + "</td><td" + spanAttribute + ">" +
             control + "</td>";
  }
  return table + RowPadding(width, used, countOf(group)) + "</tr></tbody></table>";
}

}  // namespace

// Returns an empty string when the item has no filter parameters.
std::string HtmlFilterForm(TVorlinShowListContext& list, const TStringList* tagParams) {
  const std::vector<const TParamDef*> params = FilterParams(list);
  if (params.empty()) return {};
  std::vector<std::string> filterNames;
  for (const TParamDef* param : params) filterNames.push_back(LowerCase(BaseName(param->ParamName)));
  // Buttons and the filter fields are left out because the form supplies them itself. The names
  // are lowercased because FormHiddenFields passes lowercased names.
  const std::string hidden = FormHiddenFields(list, [&filterNames](std::string_view name) {
    return name.starts_with("btn_") || std::find(filterNames.begin(), filterNames.end(), name) != filterNames.end();
  });
  // A validator attribute, when there is one, is followed by a space before action.
  std::string formAttribute = list.Validator().FormAttribute("frm_filter");
  if (!formAttribute.empty()) formAttribute += " ";
  return "<form " + formAttribute + "action=\"" + FormURL(list) + "\" method=\"get\" name=\"frm_filter\">" + kCR +
         "<fieldset" + FieldsetAttributes(tagParams) + "><legend>Filtr</legend>" + kCR + hidden + kCR +
         FilterTable(list, params) + kCR + HtmlSubmit(list.VorlinOptions(), "Obnovit") + kCR + "</fieldset></form>" +
         kCR;
}

std::string SqlSelect(std::string_view name, const std::string& selected, const std::string& sql,
                      const std::vector<TParameter>* listParameters, TVorlinEvidenceContext& context,
                      std::string_view extra) {
  TPooledConnection connection = context.VorlinOptions().GetCatalogConnection(true, context.Account->CatalogName);
  TADOCommand command(*connection);
  command.SetCommandText(context.PrepareSQL(sql));
  // Parameters are bound only when the prepared statement declares any.
  if (command.Parameters().Count() > 0) {
    if (listParameters) {
      BindFromList(command.Parameters(), *listParameters);
      // The session and the page's identities are the page's own, whatever
      // the list's statement names.
      for (TParameter& param : command.Parameters().Items()) context.BindIdentityParameter(param);
    } else {
      context.BindParameters(command);
    }
  }
  std::unique_ptr<TDataSet> rows = command.Open();
  TStringList items;
  // An empty selection counts as found, so no placeholder entry is added for it.
  bool selectedFound = selected.empty();
  for (; !rows->Eof(); rows->Next()) {
    // Column 0 gives the key and column 1 the shown text; a missing column gives an empty string.
    const std::string key = rows->FieldCount() > 0 ? rows->Fields(0).AsString() : std::string();
    const std::string text = rows->FieldCount() > 1 ? rows->Fields(1).AsString() : std::string();
    items.Add(key + "=" + text);
    selectedFound = selectedFound || SameText(key, selected);
  }
  // A selected value that no row returns is put first with a placeholder caption, so the select
  // still holds the current value.
  if (!selectedFound) items.Insert(0, selected + "=[vyberte...]");
  return HtmlSelect(name, items, selected, extra);
}

// Names are lowercased before they are tested and written, and empty values are skipped. The
// fields are joined by CRLF, and the result always ends with CRLF, even when there are no fields.
std::string FormHiddenFields(tRequestContext& context, const std::function<bool(std::string_view)>& skip) {
  const TStringList& fields = context.RequestFields();
  std::string hidden;
  for (int i = 0; i < fields.Count(); ++i) {
    const std::string name = LowerCase(fields.Names(i));
    const std::string value = fields.ValueFromIndex(i);
    if (value.empty() || IsStateField(name) || skip(name)) continue;
    if (!hidden.empty()) hidden += "\r\n";
    hidden += HtmlHiddenInput(name, value);
  }
  return hidden + "\r\n";
}

std::string FieldsetAttributes(const TStringList* tagParams) {
  std::string attributes;
  if (!tagParams) return attributes;
  for (int i = 0; i < tagParams->Count(); ++i)
    attributes += " " + tagParams->Names(i) + "=" + QuoteIfText(tagParams->ValueFromIndex(i));
  return attributes;
}

std::string HtmlSortForm(TVorlinShowListContext& list, const TStringList* tagParams) {
  const TStringList entries = SortEntries(list);
  // A single entry is the default alone, so no sort form is built.
  if (entries.Count() <= 1) return {};
  std::string table = std::string("<table>") + kCR + "<tbody>";
  for (int i = 0; i < kSortLevels && i < entries.Count(); ++i) {
    const std::string level = std::to_string(i);
    std::string key = list.RequestFields().Values("sort_by" + level);
    // A key that names no dataset field is dropped, so the select shows the default; the
    // descending box is ticked only when there is a key.
    if (!list.ListDataSet()->FindField(key)) key.clear();
    const bool descending = !key.empty() && !list.RequestFields().Values("sort_desc" + level).empty();
    table += "<tr><td><label>" + std::to_string(i + 1) + ".</label></td><td><label>" +
             HtmlSelect("sort_by" + level, entries, key, {}) + "</label></td><td><label>" +
             HtmlCheckBox("sort_desc" + level, "y", "Sestup.", descending, {}) + "</label></td></tr>";
  }
  table += "</tbody></table>";
  return "<form action=\"" + FormURL(list) + "\" method=\"get\" name=\"frm_sort\">" + kCR + "<fieldset" +
         FieldsetAttributes(tagParams) + "><legend>Řazení položek</legend>" + kCR +
         FormHiddenFields(list, IsSortField) + kCR + table + kCR + HtmlSubmit(list.VorlinOptions(), "Obnovit") +
         kCR + "</fieldset></form>" + kCR;
}

std::string HtmlPagingForm(TVorlinShowListContext& list, int firstItem, int recordCount) {
  const int rows = list.rows;
  // The navigator gets the script URL and path info, the request fields and the labels for its
  // first, previous, next and last links; its hidden fields carry the request state.
  const THtmlNavigatorParts parts = HtmlNavigatorParts(list.ScriptURL({}, false) + list.RequestPathInfo(),
                                                       list.RequestFields(), rows, firstItem, recordCount,
                                                       {"|<", "<", ">", ">|"});
  std::string formAttribute = list.Validator().FormAttribute("frm_goto");
  if (!formAttribute.empty()) formAttribute += " ";
  const std::string& cr = kCR;
  return "<form " + formAttribute + "action=\"" + FormURL(list) + "\" method=\"get\" name=\"frm_goto\">" + cr +
         "<fieldset><legend>Stránkování</legend>" + cr + parts.hidden + cr +
         "<p><label><span>Zobrazuji&nbsp;</span><input type=\"text\" value=\"" +
         std::to_string((firstItem - 1) / rows + 1) + "\" name=\"page_no\"></label>" + cr +
         HtmlSubmit(list.VorlinOptions(), "OK", "btn_1") + cr + "stránku ze " +
         std::to_string((recordCount - 1) / rows + 1) +
         ".&nbsp;&nbsp;<label><span>Nastavit&nbsp;</span><input type=\"text\" value=\"" + std::to_string(rows) +
         "\" name=\"rows\"></label>" + cr + HtmlSubmit(list.VorlinOptions(), "OK", "btn_2") + cr +
         "položek na stránku." + cr + "&nbsp;&nbsp;&nbsp;&nbsp;" + parts.first + "&nbsp;" + parts.previous +
         "&nbsp;&nbsp;&nbsp;" + parts.next + "&nbsp;" + parts.last + "&nbsp;</p>" + cr + "</fieldset></form>" + cr;
}

// Filter rules are added only for filter parameters whose built-in editor takes plain text. Paging
// rules are added only when there is more than one page.
void AddListValidation(TVorlinShowListContext& list, int pageCount) {
  TZMQHTMLFormValidator& validator = list.Validator();
  TParamDefsList& params = list.EvidenceItem->ParamDefs();
  for (int i = 0; i < params.Count(); ++i) {
    const TParamDef& param = params.Items(i);
    const TParamTypeDef* type = param.ParamType();
    if (!type || !type->IsHtmlFilterParam) continue;
    const TParamEditor* editor = TParamEditor::BuiltIn(type->detParamEditorID());
    if (!editor || !editor->PlainFilterText) continue;
    const std::string name = BaseName(param.ParamName);
    // A number field may stay empty only when its type has no default expression; date fields
    // never may.
    const bool mayBeEmpty = Trim(type->HtmlFilterDefaultExpression).empty();
    switch (type->ParamDataType) {
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftWord:
      case TFieldType::ftLargeint:
      case TFieldType::ftAutoInc:
        validator.AddIntegerRule("frm_filter", name, mayBeEmpty, "musíte zadat platné celé číslo");
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
      case TFieldType::ftBCD:
      case TFieldType::ftFMTBcd:
        validator.AddFloatRule("frm_filter", name, mayBeEmpty, "musíte zadat platné číslo");
        break;
      case TFieldType::ftDate:
      case TFieldType::ftDateTime:
        validator.AddDateRule("frm_filter", name, false, "musíte zadat platné datum");
        break;
      default:
        break;
    }
  }
  if (pageCount > 1) {
    validator.AddRangeRule("frm_goto", "page_no", 1, pageCount, false, "Neplatné číslo stránky");
    validator.AddPositiveRule("frm_goto", "rows", false, "Neplatný počet řádek");
  }
}

}  // namespace vorlin
