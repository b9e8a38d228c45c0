// Evidence items of definition files of version 4 and below.
//
// Those files kept a list and its one detail page together: an item's
// record held the list's SQL and layout and the detail page's SQL and layout
// side by side, with a link-text property for the column that opened the
// detail. Its templates and column settings followed as records of their
// own. Reading such an item converts it into the current classes: the item,
// and a detail page "Default detail" when it had detail SQL.
//
// The layout after the item's record, by file version:
//   all      the ProducerTemplate record (TDataSetTableProducer);
//   2 and up ColumnAttributes through a TCarrier;
//   3 and up DetailColumnAttributes through a TCarrier, the
//            DetailListProducerTemplate record, DetailListColumnAttributes
//            through a TCarrier.
// The column settings of those versions have only BlobType, DisplayFormat,
// FieldName, IsVisible and Precision.
#pragma once

#include <memory>
#include <string>

#include "common/model/ObjModelProducer.h"
#include "common/model/V_Objects.h"
#include "platform/core/Collection.h"
#include "platform/core/StringList.h"

namespace vorlin {

class TEvidenceItem;
class TEvidenceItemDetailPage;
class TInetMgrModel;
class TStream;

// The last file version whose evidence items have the older layout.
inline constexpr int kLastVersionOfOldEvidenceLayout = 4;
// The name of the detail page made from an old item's detail SQL.
inline constexpr const char* kDefaultDetailPageName = "Default detail";

class TZMQHTMLTableColumnAttribute_4 : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TZMQHTMLTableColumnAttribute_4)
  std::string BlobType;
  std::string DisplayFormat;
  std::string FieldName;
  bool IsVisible = true;
  int Precision = 2;
};

using TZMQHTMLTableColumnAttributes_4 = TCollectionOf<TZMQHTMLTableColumnAttribute_4>;

// The older evidence item. Its column settings and templates are published
// (so that same-named properties can be copied from them) but are not part
// of its own record: they follow it as records of their own.
class TEvidenceItem_4 : public T_V_DataElement {
 public:
  VORLIN_PUBLISHED_CLASS(TEvidenceItem_4)
  TEvidenceItem_4();

  TStringList BlobSelectClause;
  TZMQHTMLTableColumnAttributes_4 ColumnAttributes;
  TZMQHTMLTableColumnAttributes_4 DetailColumnAttributes;
  TZMQHTMLTableColumnAttributes_4 DetailListColumnAttributes;
  std::unique_ptr<TDataSetTableProducer> DetailListProducerTemplate;
  TStringList DetailListSelectClause;
  TStringList DetailSelectClause;
  std::string detail_link_text;
  std::string detApplicationRoleID;
  std::string EvidenceName;
  std::string Expr_DetailTemplate;
  int OrderInList = 0;
  TStringList ParametrizedSelectClause;
  std::unique_ptr<TDataSetTableProducer> ProducerTemplate;
  TStringList SummaryRowSelectClause;

  // True when DetailSelectClause or DetailListSelectClause has more than
  // blanks: the item had a detail page.
  bool HasDetail() const;
};

// The item's record and what follows it in a file of that version (1 to 4).
// The record carries the class name "TEvidenceItem", as those files did.
void WriteEvidenceItem_4(TStream& stream, const TEvidenceItem_4& item, int version);
// Reads what WriteEvidenceItem_4 writes; the record's class name is not
// checked. Raises EReadError for anything malformed.
void ReadEvidenceItem_4(TStream& stream, TEvidenceItem_4& item, int version);

// Converts old into item: same-named properties copied; the producer column
// whose title caption is "*" becomes the detail-link column (left-aligned,
// titled old.detail_link_text) and the column settings of its field (added
// when there are none) mark the row identifier. When old had a detail page,
// returns it: named "Default detail", a new identity, filled from old's
// same-named properties, keyed to item, and linked from the detail-link
// column's settings. Otherwise returns nothing.
std::unique_ptr<TEvidenceItemDetailPage> ConvertEvidenceItem_4(const TEvidenceItem_4& old, TEvidenceItem& item);

// Reads an old item from stream (version from model.PersistenceVersion) into
// item and adds its "Default detail" page, if any, to the model's detail
// pages. Relations are made later by the loader's LinkAll.
void LoadEvidenceItem_4(TInetMgrModel& model, TStream& stream, TEvidenceItem& item);

}  // namespace vorlin
