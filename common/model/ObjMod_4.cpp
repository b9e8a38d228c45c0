/*
 * Reads and writes evidence items of the older layout and turns them into the current classes.
 * LoadEvidenceItem_4 reads with ReadEvidenceItem_4 at the model's version, converts with
 * ConvertEvidenceItem_4, and hands any resulting detail page to the model. WriteEvidenceItem_4
 * writes, at the same version thresholds and in the same order, what ReadEvidenceItem_4 reads. The
 * conversion copies same-named properties, turns the "*" column into the detail link, and moves
 * the detail SQL into a page of its own.
 */
#include "common/model/ObjMod_4.h"

#include <string_view>

#include "common/model/ObjModel.h"
#include "common/model/StreamPers.h"
#include "common/model/ZMVisited.h"
#include "platform/core/TextUtil.h"

namespace vorlin {

using TCA4 = TZMQHTMLTableColumnAttribute_4;

// These five properties are the whole column setting of those files.
VORLIN_PUBLISH(TZMQHTMLTableColumnAttribute_4, TCollectionItem,
               Published<&TCA4::BlobType>("BlobType"),
               Published<&TCA4::DisplayFormat>("DisplayFormat"),
               Published<&TCA4::FieldName>("FieldName"),
               Published<&TCA4::IsVisible>("IsVisible").Default(true),
               Published<&TCA4::Precision>("Precision").Default(2))

using TEI4 = TEvidenceItem_4;

// The collections and templates are marked NotStored so that the item's own record leaves them
// out; they follow it as separate records.
VORLIN_PUBLISH(TEvidenceItem_4, T_V_DataElement,
               Published<&TEI4::BlobSelectClause>("BlobSelectClause"),
               Published<&TEI4::ColumnAttributes>("ColumnAttributes").NotStored(),
               Published<&TEI4::DetailColumnAttributes>("DetailColumnAttributes").NotStored(),
               Published<&TEI4::DetailListColumnAttributes>("DetailListColumnAttributes").NotStored(),
               Published<&TEI4::DetailListProducerTemplate>("DetailListProducerTemplate").NotStored(),
               Published<&TEI4::DetailListSelectClause>("DetailListSelectClause"),
               Published<&TEI4::DetailSelectClause>("DetailSelectClause"),
               Published<&TEI4::detail_link_text>("detail_link_text"),
               Published<&TEI4::detApplicationRoleID>("detApplicationRoleID"),
               Published<&TEI4::EvidenceName>("EvidenceName"),
               Published<&TEI4::Expr_DetailTemplate>("Expr_DetailTemplate"),
               Published<&TEI4::OrderInList>("OrderInList"),
               Published<&TEI4::ParametrizedSelectClause>("ParametrizedSelectClause"),
               Published<&TEI4::ProducerTemplate>("ProducerTemplate").NotStored(),
               Published<&TEI4::SummaryRowSelectClause>("SummaryRowSelectClause"))

TEvidenceItem_4::TEvidenceItem_4()
    : DetailListProducerTemplate(std::make_unique<TDataSetTableProducer>()),
      ProducerTemplate(std::make_unique<TDataSetTableProducer>()) {}

bool TEvidenceItem_4::HasDetail() const {
  // Both clauses are trimmed, so a clause of only blanks or empty lines does not count as a
  // detail.
  return !Trim(DetailSelectClause.Text()).empty() || !Trim(DetailListSelectClause.Text()).empty();
}

namespace {

// These are the first file versions that carry the further records; ReadEvidenceItem_4 and
// WriteEvidenceItem_4 test against the same values.
constexpr int kFirstWithColumnAttributes = 2;
constexpr int kFirstWithDetailLayout = 3;
// The class name the old files give the item's record.
constexpr std::string_view kOldRecordClassName = "TEvidenceItem";
constexpr std::string_view kRecordSignature = "TPF0";

// The item's own record, with the class name of the old files in its header.
void WriteOldRecord(TStream& stream, const TEvidenceItem_4& item) {
  TMemoryStream record;
  // The record is built in memory first so that the class name in its header can be swapped before
  // anything reaches stream.
  WriteComponentRecord(record, item);
  const auto& bytes = record.Bytes();
  std::string_view ownName = item.ClassInfo().Name;
  // The layout is the signature, one length byte, then the name. For an own name of N bytes the
  // name ends at 4 + 1 + N, and everything after that point is copied unchanged.
  size_t nameEnd = kRecordSignature.size() + 1 + ownName.size();
  // The name length is stored in a single byte.
  const uint8_t nameLength = static_cast<uint8_t>(kOldRecordClassName.size());
  stream.WriteBuffer(bytes.data(), kRecordSignature.size());
  stream.WriteBuffer(&nameLength, 1);
  stream.WriteBuffer(kOldRecordClassName.data(), kOldRecordClassName.size());
  stream.WriteBuffer(bytes.data() + nameEnd, bytes.size() - nameEnd);
}

// The producer column that opened the detail page: titled "*".
THTMLTableColumn* DetailLinkColumn(TDataSetTableProducer& producer) {
  for (int i = 0; i < producer.Columns.Count(); ++i)
    if (Trim(producer.Columns[i].Title.Caption) == "*") return &producer.Columns[i];
  return nullptr;
}

TZMQHTMLTableColumnAttribute& AttributeOf(TZMQHTMLTableColumnAttributes& attributes, const std::string& field) {
  // An existing setting for the field is reused, so no second entry for the same field is added.
  if (TZMQHTMLTableColumnAttribute* found = attributes.FindByFieldName(field)) return *found;
  TZMQHTMLTableColumnAttribute& added = attributes.Add();
  added.FieldName = field;
  return added;
}

std::unique_ptr<TEvidenceItemDetailPage> DefaultDetailPage(const TEvidenceItem_4& old, const TEvidenceItem& item) {
  auto page = std::make_unique<TEvidenceItemDetailPage>();
  Visited_AssignFrom(*page, old);
  // A new identity is needed because Visited_AssignFrom copied the old item's identity into the
  // page.
  page->CreateInstanceID(true);  // the copy took the item's identity
  page->EvidenceDetailName = kDefaultDetailPageName;
  page->detEvidenceItemID = item.InstanceID();
  return page;
}

}  // namespace

void WriteEvidenceItem_4(TStream& stream, const TEvidenceItem_4& item, int version) {
  WriteOldRecord(stream, item);
  // The order must be exactly the order in which ReadEvidenceItem_4 reads.
  WriteComponentRecord(stream, *item.ProducerTemplate);
  if (version >= kFirstWithColumnAttributes) Visited_SaveToStream(stream, item.ColumnAttributes);
  if (version >= kFirstWithDetailLayout) {
    Visited_SaveToStream(stream, item.DetailColumnAttributes);
    WriteComponentRecord(stream, *item.DetailListProducerTemplate);
    Visited_SaveToStream(stream, item.DetailListColumnAttributes);
  }
}

void ReadEvidenceItem_4(TStream& stream, TEvidenceItem_4& item, int version) {
  ReadComponentRecord(stream, item);
  ReadComponentRecord(stream, *item.ProducerTemplate);
  if (version >= kFirstWithColumnAttributes) Visited_LoadFromStream(stream, item.ColumnAttributes);
  if (version >= kFirstWithDetailLayout) {
    Visited_LoadFromStream(stream, item.DetailColumnAttributes);
    ReadComponentRecord(stream, *item.DetailListProducerTemplate);
    Visited_LoadFromStream(stream, item.DetailListColumnAttributes);
  }
}

std::unique_ptr<TEvidenceItemDetailPage> ConvertEvidenceItem_4(const TEvidenceItem_4& old, TEvidenceItem& item) {
  Visited_AssignFrom(item, old);
  // The search looks at item's producer, so it runs after the copy.
  THTMLTableColumn* linkColumn = DetailLinkColumn(*item.ProducerTemplate);
  TZMQHTMLTableColumnAttribute* linkAttribute = nullptr;
  if (linkColumn) {
    linkColumn->Align = THTMLAlign::haLeft;
    linkColumn->Title.Caption = old.detail_link_text;
    linkAttribute = &AttributeOf(item.ColumnAttributes, linkColumn->FieldName);
    // The row identifier is marked even when no detail page follows.
    linkAttribute->RowIdentifier = true;
  }
  if (!old.HasDetail()) return nullptr;
  std::unique_ptr<TEvidenceItemDetailPage> page = DefaultDetailPage(old, item);
  // The page is linked only when a "*" column existed; without one the page is still returned,
  // just not linked.
  if (linkAttribute) linkAttribute->IDDetailPage = page->InstanceID();
  return page;
}

void LoadEvidenceItem_4(TInetMgrModel& model, TStream& stream, TEvidenceItem& item) {
  TEvidenceItem_4 old;
  ReadEvidenceItem_4(stream, old, model.PersistenceVersion);
  std::unique_ptr<TEvidenceItemDetailPage> page = ConvertEvidenceItem_4(old, item);
  // The model's list takes ownership of the page; an item without a detail adds nothing.
  if (page) model.EvidenceItemDetailPages().Add(std::move(page));
}

}  // namespace vorlin
