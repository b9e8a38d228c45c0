// The table producer template of list and detail pages: the layout of an
// HTML table over a data set (columns with their titles, caption, header and
// footer lines, table and row attributes, page size). The model keeps one
// per evidence item and detail page and writes it as a component record of
// its own, class "TDataSetTableProducer" with an empty name; the page layer
// derives its producer from it and copies a template's layout with Assign.
//
// A template has no data set and no event handlers, so only the published
// layout below is persisted (each property written when it differs from
// its default, in this order).
#pragma once

#include <string>

#include "common/model/StreamPers.h"
#include "platform/core/Collection.h"
#include "platform/core/StringList.h"
#include "platform/web/TableAttributes.h"

namespace vorlin {

enum class THTMLCaptionAlignment { caDefault, caTop, caBottom };

// The value names of the alignments (THTMLAlign and THTMLVAlign come with the
// table attributes of the web layer); the persistence of every alignment
// property rests on these.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<THTMLCaptionAlignment>();
template <>
const TEnumTypeInfo& EnumTypeInfoOf<THTMLAlign>();
template <>
const TEnumTypeInfo& EnumTypeInfoOf<THTMLVAlign>();

// The header cell of a column.
class THTMLTableColumnTitle : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(THTMLTableColumnTitle)
  void Assign(const TPersistent& source) override;

  std::string Custom;
  THTMLAlign Align = THTMLAlign::haDefault;
  std::string BgColor;
  THTMLVAlign VAlign = THTMLVAlign::haVDefault;
  std::string Caption;
};

class THTMLTableColumn : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(THTMLTableColumn)
  void Assign(const TPersistent& source) override;
  // Copies the layout only (alignment, colour, custom attributes, title),
  // not the field name.
  void AssignLayout(const THTMLTableColumn& source);

  THTMLAlign Align = THTMLAlign::haDefault;
  std::string BgColor;
  std::string Custom;
  std::string FieldName;
  THTMLTableColumnTitle Title;
  THTMLVAlign VAlign = THTMLVAlign::haVDefault;
};

using THTMLTableColumns = TCollectionOf<THTMLTableColumn>;

class THTMLTableRowAttributes : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(THTMLTableRowAttributes)
  void Assign(const TPersistent& source) override;

  std::string Custom;
  THTMLAlign Align = THTMLAlign::haDefault;
  std::string BgColor;
  THTMLVAlign VAlign = THTMLVAlign::haVDefault;
};

// The table attributes of a template, persisted; Value() gives them in the
// form the table writer takes.
class TTableProducerAttributes : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TTableProducerAttributes)
  void Assign(const TPersistent& source) override;
  THTMLTableAttributes Value() const;

  std::string Custom;
  THTMLAlign Align = THTMLAlign::haDefault;
  std::string BgColor;
  int Border = -1;
  int CellSpacing = -1;
  int CellPadding = -1;
  int Width = 100;  // percent
};

class TDataSetTableProducer : public TComponent {
 public:
  VORLIN_PUBLISHED_CLASS(TDataSetTableProducer)
  // Copies the whole layout of another producer (columns replaced).
  void Assign(const TPersistent& source) override;

  std::string Caption;
  THTMLCaptionAlignment CaptionAlignment = THTMLCaptionAlignment::caDefault;
  THTMLTableColumns Columns;
  TStringList Footer;
  TStringList Header;
  int MaxRows = 20;
  THTMLTableRowAttributes RowAttributes;
  TTableProducerAttributes TableAttributes;
};

}  // namespace vorlin
