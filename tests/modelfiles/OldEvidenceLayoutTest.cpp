// Definitions of versions 1 to 4: evidence items in the older layout, built
// here with the stream writer, are converted on loading: the item keeps its
// list, its detail SQL becomes a "Default detail" page linked from the
// column that opened it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/model/ObjMod_4.h"
#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "tests/support/ModelElements.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::TempDir;

std::string Id(int n) { return testing::ModelTestId(n, 4); }

// A list with a detail-link column "*" on ID, and its detail page's SQL and layout.
std::unique_ptr<TEvidenceItem_4> OrdersItem() {
  auto item = std::make_unique<TEvidenceItem_4>();
  item->SetInstanceID(Id(10));
  item->detApplicationRoleID = Id(3);
  item->EvidenceName = "Objednávky";
  item->OrderInList = 3;
  item->ParametrizedSelectClause.SetText("select ID, NAZEV from OBJEDNAVKY where ZAKAZNIK = :zak");
  item->SummaryRowSelectClause.SetText("select count(*) from OBJEDNAVKY");
  item->BlobSelectClause.SetText("select PRILOHA from OBJEDNAVKY where ID = :ID");
  item->detail_link_text = "Detail";
  // The detail template and the detail SQL and layouts below move to the converted item's detail
  // page.
  item->Expr_DetailTemplate = "IF(ID > 10, 'velka.html', 'mala.html')";
  item->DetailSelectClause.SetText("select * from OBJEDNAVKY where ID = :ID");
  item->DetailListSelectClause.SetText("select * from POLOZKY where OBJEDNAVKA = :ID");
  item->ProducerTemplate->MaxRows = 40;
  THTMLTableColumn& link = item->ProducerTemplate->Columns.Add();
  link.FieldName = "ID";
  // The "*" caption marks the detail-link column; conversion replaces it with detail_link_text and
  // changes the alignment to haLeft.
  link.Title.Caption = "*";
  link.Align = THTMLAlign::haRight;
  THTMLTableColumn& name = item->ProducerTemplate->Columns.Add();
  name.FieldName = "NAZEV";
  name.Title.Caption = "Název";
  // Version 1 files do not carry these attributes, which leaves only the one made for the link
  // column.
  for (const char* field : {"ID", "NAZEV"}) {
    TZMQHTMLTableColumnAttribute_4& attribute = item->ColumnAttributes.Add();
    attribute.FieldName = field;
    attribute.DisplayFormat = "#,##0";
    attribute.Precision = 0;
  }
  // Detail layout fields that only versions 3 and 4 write.
  item->DetailColumnAttributes.Add().FieldName = "POZNAMKA";
  item->DetailColumnAttributes[0].BlobType = "memo";
  item->DetailListProducerTemplate->Columns.Add().FieldName = "MNOZSTVI";
  item->DetailListColumnAttributes.Add().FieldName = "MNOZSTVI";
  item->DetailListColumnAttributes[0].IsVisible = false;
  return item;
}

// A list without detail SQL.
std::unique_ptr<TEvidenceItem_4> ProductsItem() {
  auto item = std::make_unique<TEvidenceItem_4>();
  item->SetInstanceID(Id(11));
  item->detApplicationRoleID = Id(3);
  item->EvidenceName = "Zboží";
  // With no detail SQL this item gets no page, but its "*" column still yields a row-identifier
  // attribute with an empty detail page.
  item->ParametrizedSelectClause.SetText("select * from ZBOZI");
  THTMLTableColumn& link = item->ProducerTemplate->Columns.Add();
  link.FieldName = "KOD";
  link.Title.Caption = "*";
  return item;
}

// A definition file of the given version: one type, one role, the two old
// items and a parameter of the first, in the section order of those files
// (no detail pages, actions or switches).
void WriteOldDefinition(const std::string& path, int version, size_t cutBodyAt = std::string::npos) {
  TInetMgrModel source;
  {
    // The type, role and parameter have their identities set by hand; the parameter refers to item
    // Id(10), which is written later by the old-layout writer rather than through a list.
    T_V_ModelStateScope loading(source, T_V_ModelStateScope::Flag::Loading);
    auto type = std::make_unique<TApplicationType>();
    type->SetInstanceID(Id(1));
    type->TypeName = "Obchod";
    source.ApplicationTypes().Add(std::move(type));
    auto role = std::make_unique<TApplicationRole>();
    role->SetInstanceID(Id(3));
    role->detApplicationTypeID = Id(1);
    role->RoleName = "zákazník";
    source.ApplicationRoles().Add(std::move(role));
    auto param = std::make_unique<TParamDef>();
    param->SetInstanceID(Id(20));
    param->detEvidenceItemID = Id(10);
    param->ParamName = "zak";
    source.ParamDefs().Add(std::move(param));
  }
  TMemoryStream body;
  source.DefinitionConnection().RW_ConnectionString = "Provider=stará";
  WriteElementSection(body, source.DefinitionConnection());
  WriteListSection(body, source.ApplicationTypes());
  WriteListSection(body, source.ParamTypeDefs());
  WriteListSection(body, source.ApplicationRoles());
  // The item section is written by hand: the count 2, then both items in the layout of the given
  // version.
  WriteListCount(body, 2);
  WriteEvidenceItem_4(body, *OrdersItem(), version);
  WriteEvidenceItem_4(body, *ProductsItem(), version);
  // The parameter section follows the items, so a reader that misjudges an old item's length would
  // misread it.
  WriteListSection(body, source.ParamDefs());

  std::string image(kModelFileHeaderSize, '\0');
  // The header is zero-filled to its full size, its first four bytes are copied as they stand, and
  // the version goes in offset 4 as one byte with zero at offset 5.
  const char start[] = {'\x11', '\x1E', '\x21', '\xA3', static_cast<char>(version), '\0', '\0', '\0'};
  image.replace(0, sizeof start, start, sizeof start);
  // With the default npos the whole body is appended; a smaller cutBodyAt stops it there, so 900
  // ends inside the first item.
  image.append(reinterpret_cast<const char*>(body.Bytes().data()), std::min(cutBodyAt, body.Bytes().size()));
  WriteModelFile(path, std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
}

std::unique_ptr<TInetMgrModel> LoadDefinitionFile(const std::string& path) {
  auto model = std::make_unique<TInetMgrModel>();
  // Definition mode, so only the named definition file is read.
  model->ModelEditMode = tModelEditMode::mdmLXR;
  LoadModelFromFile(*model, path);
  return model;
}

TEvidenceItem& ItemById(TInetMgrModel& model, const std::string& id) {
  for (int i = 0; i < model.EvidenceItems().Count(); ++i)
    if (model.EvidenceItems().Items(i).InstanceID() == id) return model.EvidenceItems().Items(i);
  throw std::runtime_error("no item " + id);
}

TEST(OldEvidenceLayout, Version4ItemWithDetailSqlGetsOneLinkedDefaultDetailPage) {
  TempDir dir;
  WriteOldDefinition(dir.File("lxrdef.idt"), 4);
  auto model = LoadDefinitionFile(dir.File("lxrdef.idt"));
  // Loading keeps the file's version 4; the save in ConvertedDefinitionIsSavedInTheCurrentLayout
  // is what raises it.
  EXPECT_EQ(model->PersistenceVersion, 4);
  EXPECT_EQ(model->DefinitionConnection().RW_ConnectionString, "Provider=stará");
  ASSERT_EQ(model->EvidenceItems().Count(), 2);

  TEvidenceItem& orders = ItemById(*model, Id(10));
  EXPECT_EQ(orders.EvidenceName, "Objednávky");
  EXPECT_EQ(orders.OrderInList, 3);
  EXPECT_EQ(orders.Role(), &model->ApplicationRoles().Items(0));
  // Each SQL text comes back with a CRLF after its last line.
  EXPECT_EQ(orders.ParametrizedSelectClause.Text(), "select ID, NAZEV from OBJEDNAVKY where ZAKAZNIK = :zak\r\n");
  EXPECT_EQ(orders.SummaryRowSelectClause.Text(), "select count(*) from OBJEDNAVKY\r\n");
  EXPECT_EQ(orders.BlobSelectClause.Text(), "select PRILOHA from OBJEDNAVKY where ID = :ID\r\n");
  EXPECT_EQ(orders.ProducerTemplate->MaxRows, 40);
  ASSERT_EQ(orders.ProducerTemplate->Columns.Count(), 2);
  const THTMLTableColumn& link = orders.ProducerTemplate->Columns[0];
  // The converted link column has haLeft in place of haRight, and its caption is now the item's
  // detail_link_text.
  EXPECT_EQ(link.Align, THTMLAlign::haLeft);
  EXPECT_EQ(link.Title.Caption, "Detail");
  EXPECT_EQ(orders.ProducerTemplate->Columns[1].Title.Caption, "Název");

  ASSERT_EQ(model->EvidenceItemDetailPages().Count(), 1);
  TEvidenceItemDetailPage& page = model->EvidenceItemDetailPages().Items(0);
  // The page gets a fresh 38-character identity that differs from the item's.
  EXPECT_EQ(page.EvidenceDetailName, "Default detail");
  EXPECT_NE(page.InstanceID(), orders.InstanceID());
  EXPECT_EQ(page.InstanceID().size(), 38u);
  EXPECT_EQ(page.EvidenceItem(), &orders);
  ASSERT_EQ(orders.DetailPages().Count(), 1);
  EXPECT_EQ(&orders.DetailPages().Items(0), &page);
  EXPECT_EQ(page.DetailSelectClause.Text(), "select * from OBJEDNAVKY where ID = :ID\r\n");
  EXPECT_EQ(page.DetailListSelectClause.Text(), "select * from POLOZKY where OBJEDNAVKA = :ID\r\n");
  EXPECT_EQ(page.Expr_DetailTemplate, "IF(ID > 10, 'velka.html', 'mala.html')");
  ASSERT_EQ(page.DetailColumnAttributes.Count(), 1);
  EXPECT_EQ(page.DetailColumnAttributes[0].BlobType, "memo");
  ASSERT_EQ(page.DetailListColumnAttributes.Count(), 1);
  EXPECT_FALSE(page.DetailListColumnAttributes[0].IsVisible);
  ASSERT_EQ(page.DetailListProducerTemplate->Columns.Count(), 1);
  EXPECT_EQ(page.DetailListProducerTemplate->Columns[0].FieldName, "MNOZSTVI");

  ASSERT_EQ(orders.ColumnAttributes.Count(), 2);
  const TZMQHTMLTableColumnAttribute& id = orders.ColumnAttributes[0];
  // The link column's attribute becomes the row identifier and points to the new page by its
  // identity, while keeping the display format and precision written with it.
  EXPECT_TRUE(id.RowIdentifier);
  EXPECT_EQ(id.IDDetailPage, page.InstanceID());
  EXPECT_EQ(id.DisplayFormat, "#,##0");
  EXPECT_EQ(id.Precision, 0);
  EXPECT_FALSE(orders.ColumnAttributes[1].RowIdentifier);
  EXPECT_EQ(orders.RowIdentifierField(), "ID");

  TEvidenceItem& products = ItemById(*model, Id(11));
  EXPECT_EQ(products.DetailPages().Count(), 0);
  ASSERT_EQ(products.ColumnAttributes.Count(), 1);  // made for the link column
  EXPECT_TRUE(products.ColumnAttributes[0].RowIdentifier);
  EXPECT_EQ(products.ColumnAttributes[0].IDDetailPage, "");

  ASSERT_EQ(orders.ParamDefs().Count(), 1);  // the section after the items is in step
  EXPECT_EQ(orders.ParamDefs().Items(0).ParamName, "zak");
  // The conversion does not mark the model modified.
  EXPECT_FALSE(model->Modified());
}

TEST(OldEvidenceLayout, EachVersionReadsTheRecordsItWrote) {
  struct Case {
    int version;
    int itemAttributes;        // from version 2
    int pageColumnAttributes;  // detail layout from version 3
    int pageListColumns;
  };
  // Version 1 has only the attribute made for the link column, version 2 adds the written ones,
  // and from version 3 the detail layout is read too; in each case the ID column links to one
  // page.
  const Case cases[] = {{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 2, 1, 1}, {4, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TempDir dir;
    WriteOldDefinition(dir.File("lxrdef.idt"), c.version);
    auto model = LoadDefinitionFile(dir.File("lxrdef.idt"));
    TEvidenceItem& orders = ItemById(*model, Id(10));
    EXPECT_EQ(orders.ColumnAttributes.Count(), c.itemAttributes);
    ASSERT_EQ(orders.DetailPages().Count(), 1);
    const TEvidenceItemDetailPage& page = orders.DetailPages().Items(0);
    EXPECT_EQ(page.DetailColumnAttributes.Count(), c.pageColumnAttributes);
    EXPECT_EQ(page.DetailListProducerTemplate->Columns.Count(), c.pageListColumns);
    EXPECT_EQ(orders.ColumnAttributes.FindByFieldName("ID")->IDDetailPage, page.InstanceID());
    EXPECT_EQ(orders.ParamDefs().Count(), 1);
  }
}

TEST(OldEvidenceLayout, ConvertedDefinitionIsSavedInTheCurrentLayout) {
  TempDir dir;
  WriteOldDefinition(dir.File("lxrdef.idt"), 4);
  auto model = LoadDefinitionFile(dir.File("lxrdef.idt"));
  std::string pageId = model->EvidenceItemDetailPages().Items(0).InstanceID();
  // Saving in the current layout and reloading keeps the page's identity and the link to it.
  SaveModelToFile(*model, dir.File("new.idt"));
  auto again = LoadDefinitionFile(dir.File("new.idt"));
  EXPECT_EQ(again->PersistenceVersion, 18);
  ASSERT_EQ(again->EvidenceItemDetailPages().Count(), 1);
  EXPECT_EQ(again->EvidenceItemDetailPages().Items(0).InstanceID(), pageId);
  EXPECT_EQ(ItemById(*again, Id(10)).ColumnAttributes[0].IDDetailPage, pageId);
  EXPECT_EQ(ItemById(*again, Id(10)).ProducerTemplate->Columns[0].Title.Caption, "Detail");
}

TEST(OldEvidenceLayout, TruncatedOldItemIsADamagedDefinition) {
  TempDir dir;
  WriteOldDefinition(dir.File("lxrdef.idt"), 4, 900);  // inside the first item
  auto model = std::make_unique<TInetMgrModel>();
  model->ModelEditMode = tModelEditMode::mdmLXR;
  // The error reaches the caller carrying kModelFileBadDefinition.
  try {
    LoadModelFromFile(*model, dir.File("lxrdef.idt"));
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kModelFileBadDefinition);
  }
  // The roles read before the damaged item are gone too, so the whole definition half is left
  // empty.
  EXPECT_EQ(model->EvidenceItems().Count(), 0);
  EXPECT_EQ(model->EvidenceItemDetailPages().Count(), 0);
  EXPECT_EQ(model->ApplicationRoles().Count(), 0);
}

}  // namespace
}  // namespace vorlin
