/*
 * Supplies the value names of the three alignment enums, the published property tables of the
 * table producer template classes, and their Assign methods. Every Assign first checks the
 * source's class through SourceAs, which throws EConvertError for a source of another class, and
 * then copies each published property. Nested objects are copied through their own Assign, so the
 * same check runs at each level. TTableProducerAttributes::Value turns the persisted attributes
 * into the structure the table writer takes.
 */
#include "common/model/ObjModelProducer.h"

namespace vorlin {

// The names follow the enum's order caDefault, caTop, caBottom; each function builds its static
// once, on the first call.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<THTMLCaptionAlignment>() {
  static const TEnumTypeInfo info{"THTMLCaptionAlignment", {"caDefault", "caTop", "caBottom"}};
  return info;
}

// These names are what every persisted Align property is written and read as.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<THTMLAlign>() {
  static const TEnumTypeInfo info{"THTMLAlign", {"haDefault", "haLeft", "haRight", "haCenter"}};
  return info;
}

template <>
const TEnumTypeInfo& EnumTypeInfoOf<THTMLVAlign>() {
  static const TEnumTypeInfo info{"THTMLVAlign", {"haVDefault", "haTop", "haMiddle", "haBottom", "haBaseline"}};
  return info;
}

// Each Default matches the member's initialiser in the header (haDefault, haVDefault, Border and
// the spacings -1, Width 100, MaxRows 20), so a freshly made object writes none of these
// properties.
VORLIN_PUBLISH(THTMLTableColumnTitle, TPersistent,
               Published<&THTMLTableColumnTitle::Custom>("Custom"),
               Published<&THTMLTableColumnTitle::Align>("Align").Default(THTMLAlign::haDefault),
               Published<&THTMLTableColumnTitle::BgColor>("BgColor"),
               Published<&THTMLTableColumnTitle::VAlign>("VAlign").Default(THTMLVAlign::haVDefault),
               Published<&THTMLTableColumnTitle::Caption>("Caption"))

VORLIN_PUBLISH(THTMLTableColumn, TCollectionItem,
               Published<&THTMLTableColumn::Align>("Align").Default(THTMLAlign::haDefault),
               Published<&THTMLTableColumn::BgColor>("BgColor"),
               Published<&THTMLTableColumn::Custom>("Custom"),
               Published<&THTMLTableColumn::FieldName>("FieldName"),
               Published<&THTMLTableColumn::Title>("Title"),
               Published<&THTMLTableColumn::VAlign>("VAlign").Default(THTMLVAlign::haVDefault))

VORLIN_PUBLISH(THTMLTableRowAttributes, TPersistent,
               Published<&THTMLTableRowAttributes::Custom>("Custom"),
               Published<&THTMLTableRowAttributes::Align>("Align").Default(THTMLAlign::haDefault),
               Published<&THTMLTableRowAttributes::BgColor>("BgColor"),
               Published<&THTMLTableRowAttributes::VAlign>("VAlign").Default(THTMLVAlign::haVDefault))

VORLIN_PUBLISH(TTableProducerAttributes, TPersistent,
               Published<&TTableProducerAttributes::Custom>("Custom"),
               Published<&TTableProducerAttributes::Align>("Align").Default(THTMLAlign::haDefault),
               Published<&TTableProducerAttributes::BgColor>("BgColor"),
               Published<&TTableProducerAttributes::Border>("Border").Default(-1),
               Published<&TTableProducerAttributes::CellSpacing>("CellSpacing").Default(-1),
               Published<&TTableProducerAttributes::CellPadding>("CellPadding").Default(-1),
               Published<&TTableProducerAttributes::Width>("Width").Default(100))

VORLIN_PUBLISH(TDataSetTableProducer, TComponent,
               Published<&TDataSetTableProducer::Caption>("Caption"),
               Published<&TDataSetTableProducer::CaptionAlignment>("CaptionAlignment")
                   .Default(THTMLCaptionAlignment::caDefault),
               Published<&TDataSetTableProducer::Columns>("Columns"),
               Published<&TDataSetTableProducer::Footer>("Footer"),
               Published<&TDataSetTableProducer::Header>("Header"),
               Published<&TDataSetTableProducer::MaxRows>("MaxRows").Default(20),
               Published<&TDataSetTableProducer::RowAttributes>("RowAttributes"),
               Published<&TDataSetTableProducer::TableAttributes>("TableAttributes"))

namespace {

// The source as T, or EConvertError in the words of the base Assign.
template <typename T>
const T& SourceAs(const TPersistent& source, const TPersistent& dest) {
  // dynamic_cast accepts T or any class derived from it; any other source throws, for example
  // "Cannot assign a THTMLTableColumn to a THTMLTableColumnTitle".
  if (const auto* typed = dynamic_cast<const T*>(&source)) return *typed;
  throw EConvertError("Cannot assign a " + std::string(source.ClassInfo().Name) + " to a " +
                      std::string(dest.ClassInfo().Name));
}

}  // namespace

void THTMLTableColumnTitle::Assign(const TPersistent& source) {
  const auto& s = SourceAs<THTMLTableColumnTitle>(source, *this);
  Custom = s.Custom;
  Align = s.Align;
  BgColor = s.BgColor;
  VAlign = s.VAlign;
  Caption = s.Caption;
}

// Title is copied with its own Assign, so its caption and attributes come along with it.
void THTMLTableColumn::AssignLayout(const THTMLTableColumn& s) {
  Align = s.Align;
  BgColor = s.BgColor;
  Custom = s.Custom;
  Title.Assign(s.Title);
  VAlign = s.VAlign;
}

// Only the published properties are copied; whatever TCollectionItem holds of its own is left as
// it is.
void THTMLTableColumn::Assign(const TPersistent& source) {
  const auto& s = SourceAs<THTMLTableColumn>(source, *this);
  AssignLayout(s);
  FieldName = s.FieldName;
}

void THTMLTableRowAttributes::Assign(const TPersistent& source) {
  const auto& s = SourceAs<THTMLTableRowAttributes>(source, *this);
  Custom = s.Custom;
  Align = s.Align;
  BgColor = s.BgColor;
  VAlign = s.VAlign;
}

void TTableProducerAttributes::Assign(const TPersistent& source) {
  const auto& s = SourceAs<TTableProducerAttributes>(source, *this);
  Custom = s.Custom;
  Align = s.Align;
  BgColor = s.BgColor;
  Border = s.Border;
  CellSpacing = s.CellSpacing;
  CellPadding = s.CellPadding;
  Width = s.Width;
}

// A field-by-field copy; the -1 values of Border and the spacings pass through unchanged.
THTMLTableAttributes TTableProducerAttributes::Value() const {
  THTMLTableAttributes v;
  v.Width = Width;
  v.Align = Align;
  v.CellSpacing = CellSpacing;
  v.CellPadding = CellPadding;
  v.Border = Border;
  v.BgColor = BgColor;
  v.Custom = Custom;
  return v;
}

// The nested lists and attribute objects copy through their own Assign; any state of the component
// outside these eight properties is not touched.
void TDataSetTableProducer::Assign(const TPersistent& source) {
  const auto& s = SourceAs<TDataSetTableProducer>(source, *this);
  Columns.Assign(s.Columns);
  Caption = s.Caption;
  CaptionAlignment = s.CaptionAlignment;
  Footer.Assign(s.Footer);
  Header.Assign(s.Header);
  MaxRows = s.MaxRows;
  RowAttributes.Assign(s.RowAttributes);
  TableAttributes.Assign(s.TableAttributes);
}

}  // namespace vorlin
