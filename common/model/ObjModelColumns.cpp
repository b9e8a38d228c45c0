/*
 * Holds column attributes of list and detail pages: their published properties, the rendering kind
 * an attribute picks, and how display format and precision move between an attribute and a data
 * set field. The collection adds look-ups by field name, a refill from a data set's fields that
 * carries settings over by field name, and a rename of the three link fields. ReplaceLink is the
 * part that TEvidenceItem::ReplaceInnerLink uses when a page, switch or action is renamed or
 * removed.
 */
#include "common/model/ObjModelColumns.h"

#include <memory>
#include <vector>

#include "common/model/ZMVisited.h"
#include "platform/core/TextUtil.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace vorlin {

using TCA = TZMQHTMLTableColumnAttribute;

// The Default values repeat the member initialisers in the header (false, true, 2), so a change to
// one needs the matching change to the other.
VORLIN_PUBLISH(TZMQHTMLTableColumnAttribute, TCollectionItem,
               Published<&TCA::BlobFileExtFieldName>("BlobFileExtFieldName"),
               Published<&TCA::BlobType>("BlobType"),
               Published<&TCA::Custom>("Custom"),
               Published<&TCA::DisplayFormat>("DisplayFormat"),
               Published<&TCA::FieldName>("FieldName"),
               Published<&TCA::IDAction>("IDAction"),
               Published<&TCA::IDDetailPage>("IDDetailPage"),
               Published<&TCA::IDDetailPageSwitch>("IDDetailPageSwitch"),
               Published<&TCA::InputType>("InputType"),
               Published<&TCA::IsDocumentURL>("IsDocumentURL").Default(false),
               Published<&TCA::isLinkParam>("isLinkParam").Default(false),
               Published<&TCA::IsVisible>("IsVisible").Default(true),
               Published<&TCA::javaFuncName>("javaFuncName"),
               Published<&TCA::javaFuncTarget>("javaFuncTarget"),
               Published<&TCA::Precision>("Precision").Default(2),
               Published<&TCA::RowIdentifier>("RowIdentifier").Default(false),
               Published<&TCA::Transliterate>("Transliterate").Default(true))

namespace {

// Field types whose precision AssignFromField carries over; every other type gets Precision 0.
bool IsFloatField(TFieldType t) {
  return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD ||
         t == TFieldType::ftFMTBcd;
}

// Number, date and time types whose DisplayFormat AssignFromField copies; for any other type the
// attribute keeps its current DisplayFormat.
bool HasDisplayFormat(TFieldType t) {
  switch (t) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftFloat:
    case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftDate: case TFieldType::ftTime:
    case TFieldType::ftDateTime: case TFieldType::ftAutoInc: case TFieldType::ftLargeint:
    case TFieldType::ftTimeStamp: case TFieldType::ftFMTBcd:
      return true;
    default:
      return false;
  }
}

}  // namespace

// An attribute source has its published properties copied by Visited_AssignFrom; any other source
// is first handed to TCollectionItem::Assign.
void TZMQHTMLTableColumnAttribute::Assign(const TPersistent& source) {
  if (!dynamic_cast<const TZMQHTMLTableColumnAttribute*>(&source)) TCollectionItem::Assign(source);
  Visited_AssignFrom(*this, source);
}

// The first test that holds decides, so an attribute with several settings still gets one kind:
// with IDDetailPage and IDAction both set, the result is cakDetailLink. Only BlobType is trimmed,
// so a BlobType of spaces alone does not count.
TColumnAttributeKind TZMQHTMLTableColumnAttribute::Kind() const {
  if (!Trim(BlobType).empty()) return TColumnAttributeKind::cakBlob;
  if (!IDDetailPage.empty() || !IDDetailPageSwitch.empty()) return TColumnAttributeKind::cakDetailLink;
  if (!IDAction.empty()) return TColumnAttributeKind::cakAction;
  if (!javaFuncName.empty()) return TColumnAttributeKind::cakScript;
  return TColumnAttributeKind::cakValue;
}

// Example: a ftFloat field gives its display format and precision; a ftInteger field gives its
// display format and Precision 0; a string field leaves DisplayFormat as it is and sets Precision
// 0.
void TZMQHTMLTableColumnAttribute::AssignFromField(const TField& field) {
  if (HasDisplayFormat(field.DataType())) DisplayFormat = field.DisplayFormat;
  Precision = IsFloatField(field.DataType()) ? field.Precision() : 0;
}

// Boolean fields take the text as DisplayValues, so for them DisplayFormat holds the true/false
// texts, not a number or date pattern.
void TZMQHTMLTableColumnAttribute::AssignToField(TField& field) const {
  if (field.DataType() == TFieldType::ftBoolean)
    field.DisplayValues = DisplayFormat;
  else
    field.DisplayFormat = DisplayFormat;
}

// The scan runs from the front, so of two attributes with the same field name the earlier one is
// returned.
TZMQHTMLTableColumnAttribute* TZMQHTMLTableColumnAttributes::FindByFieldName(std::string_view name) {
  for (int i = 0; i < Count(); ++i)
    if (SameText((*this)[i].FieldName, name)) return &(*this)[i];
  return nullptr;
}

const TZMQHTMLTableColumnAttribute* TZMQHTMLTableColumnAttributes::FindByFieldName(std::string_view name) const {
  return const_cast<TZMQHTMLTableColumnAttributes*>(this)->FindByFieldName(name);
}

// The scan runs from the end, so when several attributes are marked the last one wins, unlike
// FindByFieldName's first match.
std::string TZMQHTMLTableColumnAttributes::RowIdentifierField() const {
  for (int i = Count() - 1; i >= 0; --i)
    if ((*this)[i].RowIdentifier) return (*this)[i].FieldName;
  return {};
}

void TZMQHTMLTableColumnAttributes::SyncWithDataSet(TDataSet& dataSet) {
  // Deep copies are taken because Clear below destroys the current items.
  std::vector<std::unique_ptr<TZMQHTMLTableColumnAttribute>> kept;
  for (int i = 0; i < Count(); ++i) {
    kept.push_back(std::make_unique<TZMQHTMLTableColumnAttribute>());
    kept.back()->Assign((*this)[i]);
  }
  Clear();
  // The new order follows the data set's fields. Example: attributes for A and B with fields B and
  // C: B keeps its settings, C starts from defaults, and A is dropped.
  for (int f = 0; f < dataSet.FieldCount(); ++f) {
    TZMQHTMLTableColumnAttribute& added = Add();
    added.FieldName = dataSet.Fields(f).FieldName();
    for (const auto& old : kept)
      if (SameText(old->FieldName, added.FieldName)) {
        // Of several earlier attributes with this name, the first one found gives its settings.
        added.Assign(*old);
        break;
      }
  }
}

int TZMQHTMLTableColumnAttributes::ReplaceLink(const std::string& from, const std::string& to) {
  // An empty from would otherwise match every unset link and fill it with to.
  if (from.empty()) return 0;
  int changed = 0;
  for (int i = 0; i < Count(); ++i) {
    TZMQHTMLTableColumnAttribute& a = (*this)[i];
    for (std::string* link : {&a.IDAction, &a.IDDetailPage, &a.IDDetailPageSwitch})
      if (SameText(*link, from)) {
        *link = to;
        // This counts fields, not attributes: one attribute with all three links equal to from
        // adds 3.
        ++changed;
      }
  }
  return changed;
}

}  // namespace vorlin
