// The compiled shop model: the structure that page tests rely on, and the
// checked-in documents staying in the form the tool writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/model/ObjModelXml.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/modelfixture/ModelFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorlin::fixture {
namespace {

// Path of a checked-in fixture document in the source tree, as opposed to
// VORLIN_MODEL_FIXTURE_DIR, the folder the model is loaded and exported from.
std::string SourceFile(const char* name) { return std::string(VORLIN_SOURCE_DIR) + "/tests/fixtures/model/" + name; }

// Empty when the texts are equal, else the first line that differs in both.
std::string FirstDifference(const std::string& written, const std::string& checkedIn) {
  std::istringstream a(written), b(checkedIn);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    // getline splits on '\n' only, so a '\r' stays inside its line, and a CRLF-against-LF
    // difference is reported as a differing line, not as a line-end difference.
    bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
    // Reached only when every line matched, so the texts differ just in a final newline: "a" plus
    // a newline against "a" alone both read as the one line "a".
    if (!moreA && !moreB) return written == checkedIn ? "" : "the texts differ in their line ends";
    // A mismatch in line count also stops here, with "(end)" shown for the text that ran out; line
    // numbers start at 1.
    if (lineA != lineB || moreA != moreB)
      return "line " + std::to_string(line) + "\n  tool writes: " + (moreA ? lineA : "(end)") +
             "\n  checked in:  " + (moreB ? lineB : "(end)");
  }
}

// The detail page, switch or action of that identity; none.
const TEvidenceItemPart* FindPart(const TInetMgrModel& model, const std::string& id) {
  // The lists are searched in this order and the first hit wins; the static_cast relies on the
  // elements of all three lists being evidence item parts.
  const T_V_AbstractDataList* lists[] = {&model.EvidenceItemDetailPages(), &model.EvidenceItemDetailPageSwitches(),
                                         &model.EvidenceItemActions()};
  for (const T_V_AbstractDataList* list : lists)
    if (T_V_DataElement* part = list->FindByInstanceID(id)) return static_cast<const TEvidenceItemPart*>(part);
  return nullptr;
}

// A fresh model is loaded before each test, so no test sees another's changes.
class ShopModelTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadShopModel(model_); }
  TInetMgrModel model_;
};

// Counts are of the model's top-level lists, so they include built-in elements beside the shop's,
// as the first case notes.
TEST_F(ShopModelTest, ListsHoldTheShopBesideTheBuiltIns) {
  struct Case {
    const T_V_AbstractDataList& list;
    int count;
  } cases[] = {
      {model_.ApplicationTypes(), 4},  // three built in
      {model_.ParamTypeDefs(), 3},
      {model_.ApplicationRoles(), 2},
      {model_.EvidenceItems(), 4},
      {model_.EvidenceItemDetailPages(), 3},
      {model_.EvidenceItemDetailPageSwitches(), 1},
      {model_.EvidenceItemActions(), 2},
      {model_.ParamDefs(), 6},
      {model_.UserAccounts(), 3},
  };
  // The item class name in the message tells which list's count failed.
  for (const Case& c : cases) EXPECT_EQ(c.list.Count(), c.count) << c.list.ItemClass()->Name;

  TApplicationType* shop = Find<TApplicationType>(model_, kShopType);
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->TypeName, "Obchod");
  EXPECT_EQ(shop->DefaultCatalog, "obchod");
  // Two roles and three parameter types match the top-level counts above, so every role and
  // parameter type in the model belongs to the shop.
  EXPECT_EQ(shop->ApplicationRoles().Count(), 2);
  EXPECT_EQ(shop->ParamTypeDefs().Count(), 3);
}

TEST_F(ShopModelTest, RolesPublishTheirItemsInOrder) {
  struct Case {
    std::string_view role;
    const char* roleName;
    std::vector<std::pair<std::string_view, const char*>> items;  // identity, name; by OrderInList
  } cases[] = {
      {kCustomerRole, "Zákazník", {{kMyOrders, "Moje objednávky"}, {kMyInvoices, "Moje faktury"}}},
      {kSalesRole, "Obchodník", {{kProducts, "Produkty"}, {kAllOrders, "Objednávky zákazníků"}}},
  };
  for (const Case& c : cases) {
    // Puts the role name on every failure in this iteration.
    SCOPED_TRACE(c.roleName);
    TApplicationRole* role = Find<TApplicationRole>(model_, c.role);
    // An ASSERT ends the whole test body, so a missing role leaves the later cases unchecked.
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->RoleName, c.roleName);
    ASSERT_NE(role->ApplicationType(), nullptr);
    EXPECT_EQ(role->ApplicationType()->InstanceID(), kShopType);
    // Items are found by identity below, so this count is the check that rejects an extra item in
    // the role.
    ASSERT_EQ(role->EvidenceItems().Count(), static_cast<int>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      TEvidenceItem* item = Find<TEvidenceItem>(model_, c.items[i].first);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->EvidenceName, c.items[i].second);
      EXPECT_EQ(item->Role(), role);
      // OrderInList starts at 1: the first item listed for a role must have 1, the second 2.
      EXPECT_EQ(item->OrderInList, static_cast<int>(i) + 1);
      EXPECT_TRUE(item->IsShown());
    }
  }
}

TEST_F(ShopModelTest, ParametersHaveTheirItemsAndTypes) {
  struct Case {
    std::string_view param, item, type;
    const char* name;
    TFieldType dataType;
    bool filter;
    int tabIndex;
  } cases[] = {
      {kMyOrdersCustomerParam, kMyOrders, kCustomerNoType, "customer_id", TFieldType::ftInteger, false, 0},
      {kMyOrdersDateParam, kMyOrders, kDateFromType, "date_from", TFieldType::ftDate, true, 0},
      {kMyOrdersStatusParam, kMyOrders, kOrderStatusType, "status", TFieldType::ftString, true, 1},
      {kMyInvoicesCustomerParam, kMyInvoices, kCustomerNoType, "customer_id", TFieldType::ftInteger, false, 0},
      {kAllOrdersDateParam, kAllOrders, kDateFromType, "date_from", TFieldType::ftDate, true, 0},
      {kAllOrdersStatusParam, kAllOrders, kOrderStatusType, "status", TFieldType::ftString, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param));
    TParamDef* param = Find<TParamDef>(model_, c.param);
    ASSERT_NE(param, nullptr);
    ASSERT_NE(param->EvidenceItem(), nullptr);
    EXPECT_EQ(param->EvidenceItem()->InstanceID(), c.item);
    // The name resolves through the item's own definitions. customer_id exists in two items, and
    // each must return its own definition.
    EXPECT_EQ(param->EvidenceItem()->FindParamDef(c.name), param);
    ASSERT_NE(param->ParamType(), nullptr);
    EXPECT_EQ(param->ParamType()->InstanceID(), c.type);
    EXPECT_EQ(param->ParamDataType, c.dataType);
    // The parameter's data type must agree with the data type of its parameter type.
    EXPECT_EQ(param->ParamType()->ParamDataType, c.dataType);
    EXPECT_EQ(param->IsFilterParam(), c.filter);
    // Non-filter parameters carry tab index 0; the two filters of an item take 0 and 1.
    EXPECT_EQ(param->HtmlFilterTabIndex, c.tabIndex);
  }
  TParamTypeDef* status = Find<TParamTypeDef>(model_, kOrderStatusType);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->detParamEditorID(), kParamEditorSelectID);
  // dynamic_cast yields null when the options are of another class, and the ASSERT then reports
  // it.
  auto* options = dynamic_cast<TZMQVisitedStrings*>(status->Options());
  ASSERT_NE(options, nullptr);
  // Lines.Text() ends every option line, the last one included, with CRLF.
  EXPECT_EQ(options->Lines.Text(), "new=Nová\r\nshipped=Odeslaná\r\ncancelled=Zrušená\r\n");
}

// Where each item's columns lead: the kind of every column that is not a
// plain value, and the row identifier.
TEST_F(ShopModelTest, ColumnsLinkToTheItemsOwnPagesAndActions) {
  // One expected non-value column of an item.
  struct Link {
    const char* field;
    TColumnAttributeKind kind;
    std::string_view target;  // the page, switch or action; empty for stored content
  };
  struct Case {
    std::string_view item;
    std::vector<Link> links;
  } cases[] = {
      {kMyOrders,
       {{"order_no", TColumnAttributeKind::cakDetailLink, kOrderStatusSwitch},
        {"cancel", TColumnAttributeKind::cakAction, kCancelOrderAction}}},
      {kMyInvoices, {{"invoice_no", TColumnAttributeKind::cakDetailLink, kInvoicePage}}},
      {kProducts, {{"photo", TColumnAttributeKind::cakBlob, {}}}},
      {kAllOrders, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item));
    TEvidenceItem* item = Find<TEvidenceItem>(model_, c.item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->RowIdentifierField(), "id");
    const TZMQHTMLTableColumnAttribute* id = item->ColumnAttributes.FindByFieldName("id");
    ASSERT_NE(id, nullptr);
    EXPECT_FALSE(id->IsVisible);
    // Every non-value column is counted, so a link column missing from the case fails too; the
    // all-orders item expects none.
    int links = 0;
    for (int i = 0; i < item->ColumnAttributes.Count(); ++i)
      if (item->ColumnAttributes[i].Kind() != TColumnAttributeKind::cakValue) ++links;
    EXPECT_EQ(links, static_cast<int>(c.links.size()));
    for (const Link& link : c.links) {
      const TZMQHTMLTableColumnAttribute* column = item->ColumnAttributes.FindByFieldName(link.field);
      ASSERT_NE(column, nullptr) << link.field;
      EXPECT_EQ(column->Kind(), link.kind) << link.field;
      // The three target identities are joined, so a column with two targets set cannot equal a
      // single expected one. A BLOB column has all three empty.
      std::string target = column->IDDetailPage + column->IDDetailPageSwitch + column->IDAction;
      EXPECT_EQ(target, link.target) << link.field;
      // An empty target means stored content, with no part to look up.
      if (target.empty()) continue;
      const TEvidenceItemPart* part = FindPart(model_, target);
      ASSERT_NE(part, nullptr) << link.field;
      // The linked page, switch or action must belong to the same item as the column.
      EXPECT_EQ(part->EvidenceItem(), item) << link.field;
    }
  }
  TEvidenceItem* products = Find<TEvidenceItem>(model_, kProducts);
  ASSERT_NE(products, nullptr);
  // %s takes the BLOB column's name and :PID the row identifier; the SQL test substitutes and
  // binds them that way.
  EXPECT_EQ(products->BlobSelectClause.Text(), "select p.%s from products p where p.id = :PID\r\n");
}

TEST_F(ShopModelTest, OrdersHavePagesSwitchAndActions) {
  TEvidenceItem* orders = Find<TEvidenceItem>(model_, kMyOrders);
  ASSERT_NE(orders, nullptr);
  // Detail pages are checked by position, so their order in the item matters.
  ASSERT_EQ(orders->DetailPages().Count(), 2);
  EXPECT_EQ(orders->DetailPages().Items(0).InstanceID(), kOrderPage);
  EXPECT_EQ(orders->DetailPages().Items(1).InstanceID(), kCancelledOrderPage);
  ASSERT_EQ(orders->DetailPageSwitches().Count(), 1);
  ASSERT_EQ(orders->Actions().Count(), 2);

  const TEvidenceItemDetailPageSwitch& byStatus = orders->DetailPageSwitches().Items(0);
  EXPECT_EQ(byStatus.InstanceID(), kOrderStatusSwitch);
  struct Choice {
    const char* status;
    std::string_view page;
  } choices[] = {{"cancelled", kCancelledOrderPage}, {"CANCELLED", kCancelledOrderPage},
                 {"new", kOrderPage},                {"shipped", kOrderPage}};
  // Only the cancelled status leads to the cancelled page, in either letter case, as the
  // upper-case entry shows; the other statuses fall to the order page.
  for (const Choice& c : choices) EXPECT_EQ(byStatus.DetailPageFor(c.status), c.page) << c.status;

  TEvidenceItemDetailPage* page = Find<TEvidenceItemDetailPage>(model_, kOrderPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->EvidenceDetailName, "Objednávka");
  EXPECT_EQ(page->RowIdentifierField(), "id");
  EXPECT_EQ(page->DetailListProducerTemplate->Columns.Count(), 4);
  // The order page offers the reorder action.
  EXPECT_EQ(page->IDAction, kReorderAction);

  TEvidenceItemAction* cancel = Find<TEvidenceItemAction>(model_, kCancelOrderAction);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->EvidenceItem(), orders);
  // A successful cancel leads to the cancelled order page.
  EXPECT_EQ(cancel->IDSuccessDetailPage, kCancelledOrderPage);
  EXPECT_EQ(cancel->ClickPromptText, "Opravdu chcete objednávku zrušit?");
  EXPECT_EQ(cancel->ResultURLField, tEvidenceActionResultURLField::eariFIELDTEXT);

  TEvidenceItemAction* reorder = Find<TEvidenceItemAction>(model_, kReorderAction);
  ASSERT_NE(reorder, nullptr);
  // The reorder action's ActionSQL holds a plug-in class name on one CRLF-ended line instead of
  // SQL.
  EXPECT_EQ(reorder->ActionSQL.Text(), std::string(kReorderPluginClass) + "\r\n");
  EXPECT_TRUE(reorder->IDSuccessDetailPage.empty());
  EXPECT_TRUE(reorder->DefaultReturnToFormPage);
  EXPECT_EQ(reorder->ResultURLField, tEvidenceActionResultURLField::eariACTIONRESULT);
}

TEST_F(ShopModelTest, AccountsLogInWithTheirRolesAndCustomerNumbers) {
  struct Case {
    std::string_view user, password;
    const char* name;
    std::string_view role;
    const char* customerNo;  // none for a role without the parameter
  } cases[] = {
      {kJanaUser, kJanaPassword, "Jana Nováková", kCustomerRole, "1001"},
      {kPetrUser, kPetrPassword, "Petr Svoboda", kCustomerRole, "1002"},
      {kKarelUser, kKarelPassword, "Karel Dvořák", kSalesRole, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Accounts are found by user name and password together, as at login.
    const TUserAccount* account = model_.FindAccountByLogin(c.user, c.password);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->AccountName, c.name);
    ASSERT_NE(account->Role(), nullptr);
    EXPECT_EQ(account->Role()->InstanceID(), c.role);
    // Values are kept for every parameter of the role's items; only the
    // customer number has one.
    for (int i = 0; i < account->ParameterValues.Count(); ++i) {
      const TAccountParameter& value = account->ParameterValues[i];
      if (value.Name != "customer_id") {
        EXPECT_EQ(value.Value, "") << value.Name;
      }
    }
    const TAccountParameter* number = account->ParameterValues.FindParam("customer_id");
    // For the sales role, the customer_id value is absent, not merely empty.
    if (!c.customerNo) {
      EXPECT_EQ(number, nullptr);
      continue;
    }
    ASSERT_NE(number, nullptr);
    // The value is kept as text, while its data type says integer.
    EXPECT_EQ(number->DataType, TFieldType::ftInteger);
    EXPECT_EQ(number->Value, c.customerNo);
  }
}

// The checked-in documents are exactly what the tool writes for the model
// they describe, so nothing in them is silently dropped or reordered.
TEST(ShopModelDocumentTest, DocumentsAreInTheFormTheToolWrites) {
  // This test has no fixture. It runs the model tool as a child process in a temporary directory
  // and loads its own model.
  testing::TempDir dir;
  std::string exported = dir.File("definition.xml");
  test::TChildProcess tool({VORLIN_MODEL_TOOL_PATH, "export-definition", VORLIN_MODEL_FIXTURE_DIR, "-o", exported}, {},
                           dir.Path());
  // The exit code must be 0 within the 60-second wait; the failure message carries the tool's
  // stderr.
  ASSERT_EQ(tool.WaitExit(std::chrono::seconds(60)), 0) << tool.Stderr();
  EXPECT_EQ(tool.Stderr(), "");  // no password in the connection strings
  // On a mismatch, the message gives the command that writes the canonical text.
  EXPECT_EQ(FirstDifference(dir.Read("definition.xml"), test::ReadFileText(SourceFile("definition.xml"))), "")
      << "the canonical text: vorlin_model export-definition " << VORLIN_MODEL_FIXTURE_DIR << " -o FILE";

  // accounts.xml must round-trip: it is read against the loaded shop model into import records,
  // written back out, and compared line by line with the checked-in text.
  std::string accountsText = test::ReadFileText(SourceFile("accounts.xml"));
  TInetMgrModel model;
  LoadShopModel(model);
  pugi::xml_document in;
  LoadXMLDocumentFromString(in, accountsText);
  TUserAccountImportList records;
  LoadFromXMLDocument(model, in, &records);
  // Three records, one per account in the model.
  EXPECT_EQ(records.Count(), 3);
  pugi::xml_document out;
  SaveToXMLDocument(model, out, &records);
  EXPECT_EQ(FirstDifference(XMLDocumentText(out), accountsText), "") << "accounts.xml";
}

}  // namespace
}  // namespace vorlin::fixture
