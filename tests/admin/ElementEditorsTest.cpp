// The element editors: Edit of each element class opens its form, the
// parameter and parameter type editors' own behaviour, the options grid, the
// element combo boxes and the catalog lists.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "admin/editor/ElementEditors.h"
#include "admin/editor/ExprBldr.h"
#include "admin/editor/ParamDefEditors.h"
#include "admin/editor/ParamEditorOptions.h"
#include "common/model/ObjModel.h"
#include "tests/admin/DialogDriver.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/admin/ModalAnswer.h"
#include "tests/fixtures/ModelFixtureIds.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"

namespace vorlin {
namespace {

using testing::DialogDriver;
using testing::ModalAnswer;

class ShopModel : public ::testing::Test {
 protected:
  // The connections are the process's: each test leaves them as it found them.
  void SetUp() override {
    // Edit on an element relies on the registered editors, so registration comes first in every
    // test.
    RegisterElementEditors();
    // The process-wide definition connection is copied into saved_ here and copied back in
    // TearDown, because tests change it.
    Visited_AssignFrom(saved_, model->DefinitionConnection());
    model->DefinitionConnection().SupportsCatalogs = false;  // no catalog list unless a test sets one up
  }
  void TearDown() override {
    Visited_AssignFrom(model->DefinitionConnection(), saved_);
    // Clearing drops any catalog list read during the test, so the next test reads its list
    // afresh.
    TCatalogLists::Clear();
  }

  // Looks up an element by instance ID and throws with the ID when it is absent, so a fixture
  // mismatch fails with a message rather than a null dereference. The static_cast relies on the
  // caller naming the element's real class.
  template <class Element>
  Element& Find(const T_V_AbstractDataList& list, std::string_view id) {
    T_V_DataElement* element = list.FindByInstanceID(id);
    if (!element) throw std::runtime_error("no element " + std::string(id));
    return static_cast<Element&>(*element);
  }
  TParamTypeDef& Type(std::string_view id) { return Find<TParamTypeDef>(model->ParamTypeDefs(), id); }
  TParamDef& Param(std::string_view id) { return Find<TParamDef>(model->ParamDefs(), id); }

  // folder must come before model, whose initializer reads the folder's user file.
  testing::ShopModelFolder folder;
  std::unique_ptr<TInetMgrModel> model = testing::ReadUserFile(folder.UserFile());

 private:
  TConnectionManager saved_;
};

// ---- Edit opens the element's form ------------------------------------------------

std::string PropText(const T_V_DataElement& element, std::string_view prop) {
  // The result of FindProp is used unchecked, so prop must name a property of the element's class.
  return element.ClassInfo().FindProp(prop)->GetStr(element);
}

TEST_F(ShopModel, EditOpensTheFormOfTheElementsClassAndMovesBoundValuesBothWays) {
  TEvidenceItem& orders = Find<TEvidenceItem>(model->EvidenceItems(), fixture::kMyOrders);
  TApplicationRole& customer = Find<TApplicationRole>(model->ApplicationRoles(), fixture::kCustomerRole);
  const auto& pageSwitch =
      Find<TEvidenceItemDetailPageSwitch>(model->EvidenceItemDetailPageSwitches(), fixture::kOrderStatusSwitch);
  const auto& action = Find<TEvidenceItemAction>(model->EvidenceItemActions(), fixture::kCancelOrderAction);
  struct Case {
    T_V_DataElement* element;
    QString form, caption;
    const char* control;  // a bound text field; none for a form without one
  };
  // Each row pairs an element with the form class its Edit must open, that form's caption and one
  // bound text field. The override rows come from UserOverride(true). The role override has no
  // field, so only its form and caption are checked.
  const Case cases[] = {
      {&Find<TApplicationType>(model->ApplicationTypes(), fixture::kShopType), "Tfrm_edCatalogType",
       "Nastavení aplikace (typu katalogu)", "DisplayLabel"},
      {&customer, "Tfrm_edCatalogRole", "Role v aktuální aplikaci", "RoleName"},
      {const_cast<TEvidenceItemDetailPageSwitch*>(&pageSwitch), "Tfrm_edEvidenceDetailPageSwitch",
       QString::fromStdString(pageSwitch.EvidenceDetailSwitchName), "fld_value_01"},
      {const_cast<TEvidenceItemAction*>(&action), "Tfrm_edEvidenceAction",
       QString::fromStdString(action.EvidenceActionName), "ClickPromptText"},
      {&Param(fixture::kMyOrdersStatusParam), "Tfrm_edParamDef",
       "Vlastnosti parametru " + QString::fromStdString(Param(fixture::kMyOrdersStatusParam).ParamName),
       "ParamDisplayName"},
      {&Type(fixture::kOrderStatusType), "Tfrm_edParamTypeDef",
       "Typ parametru " + QString::fromStdString(Type(fixture::kOrderStatusType).ParamTypeName), "HtmlFilterCustom"},
      {&testing::AccountOfUser(*model, "svoboda"), "Tfrm_edUserAccount", "Uživatelský účet", "AccountE_mail"},
      {orders.UserOverride(true), "Tfrm_edOverrideEvidenceItem", "", "EvidenceName"},
      {customer.UserOverride(true), "Tfrm_edOverrideApplicationRole", "", nullptr},
  };
  for (const Case& c : cases) {
    // The value is read before Edit so the driver can confirm the form showed the element's
    // current value.
    const std::string before = c.control ? PropText(*c.element, c.control) : std::string();
    QString shown, form, caption;
    // The driver catches any modal editor derived from TfrmInetMgrEditorBase. It records the
    // form's object name and caption, types new text into the bound field and accepts.
    DialogDriver<TfrmInetMgrEditorBase> driver([&](TfrmInetMgrEditorBase& dialog) {
      form = dialog.objectName();
      caption = dialog.windowTitle();
      if (c.control) {
        auto* edit = dialog.findChild<QLineEdit*>(c.control);
        shown = edit->text();
        edit->setText("změněno");
      }
      dialog.accept();
    });
    // Edit returns true for an accepted form.
    EXPECT_TRUE(c.element->Edit()) << c.form.toStdString();
    EXPECT_EQ(form, c.form);
    EXPECT_EQ(caption, c.caption) << c.form.toStdString();
    if (!c.control) continue;
    EXPECT_EQ(shown.toStdString(), before) << c.form.toStdString();
    // After OK the typed text must be in the element's property, so values move both into the form
    // and back.
    EXPECT_EQ(PropText(*c.element, c.control), "změněno") << c.form.toStdString();
  }
}

TEST_F(ShopModel, StornoLeavesTheElementAsItWas) {
  auto& role = Find<TApplicationRole>(model->ApplicationRoles(), fixture::kSalesRole);
  // Typing and then rejecting must make Edit return false and keep the role's name.
  DialogDriver<Tfrm_edCatalogRole> driver([](Tfrm_edCatalogRole& dialog) {
    dialog.findChild<QLineEdit*>("RoleName")->setText("jiná");
    dialog.reject();
  });
  EXPECT_FALSE(role.Edit());
  EXPECT_EQ(role.RoleName, "Obchodník");
}

// A form whose reading back refuses the values once.
class TRefusingEditor : public TfrmInetMgrEditorBase {
 public:
  // Only the first read-back throws, because refusals_ counts the calls. Later calls read back
  // through the base class.
  void AssignFromForm(TPersistent& element, QWidget& form) override {
    if (refusals_++ == 0) throw std::runtime_error("Hodnota nesedí");
    TfrmInetMgrEditorBase::AssignFromForm(element, form);
  }

 private:
  int refusals_ = 0;
};

TEST_F(ShopModel, AnErrorWhileReadingBackIsShownAndKeepsTheFormOpen) {
  auto& role = Find<TApplicationRole>(model->ApplicationRoles(), fixture::kSalesRole);
  TRefusingEditor editor;
  // The editor gets a single RoleName field inside its client area. The base read-back fills the
  // role's name from it once the refusal has passed.
  auto* name = new QLineEdit(&editor.Client());
  name->setObjectName("RoleName");
  QString refusal;
  bool openAfterRefusal = false;
  DialogDriver<TRefusingEditor> driver([&](TRefusingEditor& dialog) {
    name->setText("Prodejce");
    // The first accept meets the refusal. Its text must appear in a message box, the form must
    // stay open and the role must stay unchanged. The second accept then closes the form.
    ModalAnswer answer(QMessageBox::Ok);
    dialog.accept();
    refusal = answer.Text();
    openAfterRefusal = dialog.isVisible();
    EXPECT_EQ(role.RoleName, "Obchodník");
    dialog.accept();
  });
  // Visited_EditElement runs the editor modally and returns Accepted after the second accept.
  EXPECT_EQ(Visited_EditElement(role, editor), QDialog::Accepted);
  EXPECT_EQ(refusal, "Hodnota nesedí");
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(role.RoleName, "Prodejce");
}

TEST(ElementEditor, FormsThatEditNoElementAreCancelled) {
  TApplicationRole role;
  QWidget notAnEditor;
  // A widget that is not an element editor gives Rejected.
  EXPECT_EQ(Visited_EditElement(role, notAnEditor), QDialog::Rejected);
}

// ---- parameter ----------------------------------------------------------------------

class ParamDefEditorTest : public ShopModel {
 protected:
  // Sets data types so the type combo has something to filter on: customer number integer, order
  // status string, date-from unknown, and the status parameter string.
  void SetUp() override {
    ShopModel::SetUp();
    Type(fixture::kCustomerNoType).ParamDataType = TFieldType::ftInteger;
    Type(fixture::kOrderStatusType).ParamDataType = TFieldType::ftString;
    Type(fixture::kDateFromType).ParamDataType = TFieldType::ftUnknown;
    status.ParamDataType = TFieldType::ftString;
  }

  // Selects the item whose data is the type's ID. findData gives -1 for an ID that is not offered,
  // which would clear the selection.
  void ChooseType(Tfrm_edParamDef& dialog, std::string_view id) {
    auto* box = dialog.findChild<QComboBox*>("cmbParamType");
    box->setCurrentIndex(box->findData(QString::fromStdString(std::string(id))));
  }

  TParamDef& status = Param(fixture::kMyOrdersStatusParam);
};

TEST_F(ParamDefEditorTest, OffersTheTypesOfAFittingDataTypeAndMovesTheParameterBetweenThem) {
  TParamTypeDef& statusType = Type(fixture::kOrderStatusType);
  TParamTypeDef& dateType = Type(fixture::kDateFromType);
  ASSERT_EQ(status.ParamType(), &statusType);
  {
    Tfrm_edParamDef dialog;
    BindElement(dialog, status);
    auto* box = dialog.findChild<QComboBox*>("cmbParamType");
    // The status parameter is a string, so the integer customer-number type is left out, while the
    // date-from type of unknown data type is offered. Item 0 is empty and stands for no type.
    EXPECT_EQ(box->findData(QString::fromStdString(std::string(fixture::kCustomerNoType))), -1);
    EXPECT_NE(box->findData(QString::fromStdString(std::string(fixture::kDateFromType))), -1);
    EXPECT_EQ(box->itemText(0), "");
    EXPECT_EQ(box->currentText().toStdString(), statusType.ParamTypeName);
    EXPECT_EQ(dialog.findChild<QComboBox*>("ParamDataType")->currentText(), "String");

    // Choosing another type and accepting moves the parameter from the old type's list into the
    // new one's.
    ChooseType(dialog, fixture::kDateFromType);
    dialog.accept();
  }
  EXPECT_EQ(status.detParamTypeDefID, fixture::kDateFromType);
  EXPECT_TRUE(dateType.ParamDefs().Contains(status));
  EXPECT_FALSE(statusType.ParamDefs().Contains(status));
  {
    Tfrm_edParamDef dialog;
    BindElement(dialog, status);
    // Index 0, the empty item, detaches the parameter from every type.
    dialog.findChild<QComboBox*>("cmbParamType")->setCurrentIndex(0);
    dialog.accept();
  }
  EXPECT_EQ(status.detParamTypeDefID, "");
  EXPECT_EQ(status.ParamType(), nullptr);
  EXPECT_FALSE(dateType.ParamDefs().Contains(status));
}

TEST_F(ParamDefEditorTest, FilterGroupIsBroughtIntoZeroToTen) {
  Type(fixture::kOrderStatusType).IsHtmlFilterParam = true;
  // Each pair is entered then stored: values above 10 end as 10, values below 0 end as 0, and
  // values in range stay.
  const std::pair<int, int> cases[] = {{25, 10}, {-3, 0}, {7, 7}, {10, 10}, {0, 0}};
  for (const auto& [entered, stored] : cases) {
    Tfrm_edParamDef dialog;
    BindElement(dialog, status);
    dialog.findChild<QSpinBox*>("HtmlFilterGroupIndex")->setValue(entered);
    dialog.accept();
    EXPECT_EQ(status.HtmlFilterGroupIndex, stored) << entered;
  }
}

TEST_F(ParamDefEditorTest, ParameterOfATypeWithoutFilterHasItsFilterFieldsDisabled) {
  Type(fixture::kOrderStatusType).IsHtmlFilterParam = false;
  // ApplyOnChange is set true first, yet the form must show it unchecked while the filter fields
  // are disabled.
  status.ApplyOnChange = true;
  Tfrm_edParamDef dialog;
  BindElement(dialog, status);
  for (const char* name : {"ApplyOnChange", "HtmlFilterGroupIndex", "HtmlFilterTabIndex", "HtmlFilterColSpan"})
    EXPECT_FALSE(dialog.findChild<QWidget*>(name)->isEnabled()) << name;
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("ApplyOnChange")->isChecked());
  EXPECT_TRUE(dialog.findChild<QWidget*>("ParamDisplayName")->isEnabled());
}

// ---- parameter type -----------------------------------------------------------------

class ParamTypeEditorTest : public ShopModel {
 protected:
  void Choose(Tfrm_edParamTypeDef& dialog, std::string_view editorId) {
    auto* box = dialog.findChild<QComboBox*>("cmbParamEditor");
    const int index = box->findData(QString::fromStdString(std::string(editorId)));
    // An ASSERT inside a helper returns only from the helper, so the test goes on after a failure
    // here.
    ASSERT_NE(index, -1);
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, so the user's pick that swaps the options
    // form is emitted here.
    emit box->activated(index);
  }
  const TStringList& Lines(const TParamTypeDef& type) {
    // The reference dynamic_cast throws std::bad_cast if Options is of another class, and
    // Options() must not be null.
    return dynamic_cast<const TZMQVisitedStrings&>(*type.Options()).Lines;
  }

  TParamTypeDef& type = Type(fixture::kOrderStatusType);
};

TEST_F(ParamTypeEditorTest, LookupAndSelectShareTheOptionsLinesAndPlainTextNeedsNone) {
  // A copy is taken before the dialog opens so that later checks compare against the original
  // lines.
  const TStringList lines = Lines(type);
  ASSERT_GE(lines.Count(), 3);
  Tfrm_edParamTypeDef dialog;
  BindElement(dialog, type);
  auto* noOptions = dialog.findChild<QLabel*>("lblNoEditorOptions");
  // The type's stored editor opens the choice form with its grid, so the no-options label is
  // hidden.
  ASSERT_NE(dynamic_cast<TfrmParamEd_SelectParams*>(dialog.OptionsForm()), nullptr);
  EXPECT_TRUE(noOptions->isHidden());
  auto& grid = static_cast<TfrmParamEd_SelectParams*>(dialog.OptionsForm())->Grid();
  EXPECT_EQ(grid.item(0, 0)->text().toStdString(), lines.Names(0));
  grid.item(0, 1)->setText("Nová objednávka");

  Choose(dialog, kParamEditorLookupID);
  auto* lookup = dynamic_cast<TfrmParamEd_LookupParams*>(dialog.OptionsForm());
  ASSERT_NE(lookup, nullptr);
  const QString sql = lookup->findChild<QPlainTextEdit*>("SQLText")->toPlainText();
  EXPECT_TRUE(sql.startsWith(QString::fromStdString(lines.Names(0)) + "=Nová objednávka\n")) << sql.toStdString();
  EXPECT_EQ(sql.count('\n'), lines.Count() - 1);

  // Switching back builds a new grid from the shared lines, and the edit is still there.
  Choose(dialog, kParamEditorSelectID);
  ASSERT_NE(dynamic_cast<TfrmParamEd_SelectParams*>(dialog.OptionsForm()), nullptr);
  EXPECT_EQ(static_cast<TfrmParamEd_SelectParams*>(dialog.OptionsForm())->Grid().item(0, 1)->text(),
            "Nová objednávka");

  Choose(dialog, kParamEditorLookupID);
  dialog.accept();
  EXPECT_EQ(type.detParamEditorID(), kParamEditorLookupID);
  EXPECT_EQ(Lines(type).Count(), lines.Count());
  EXPECT_EQ(Lines(type)[0], lines.Names(0) + "=Nová objednávka");
  EXPECT_EQ(Lines(type)[1], lines[1]);
}

TEST_F(ParamTypeEditorTest, PlainTextFreesTheOptionsForm) {
  Tfrm_edParamTypeDef dialog;
  BindElement(dialog, type);
  // Plain text has no options: the options form and the options object are freed, the label is
  // shown, and accepting stores null options.
  Choose(dialog, kParamEditorPlainID);
  EXPECT_EQ(dialog.OptionsForm(), nullptr);
  EXPECT_EQ(dialog.Options(), nullptr);
  auto* noOptions = dialog.findChild<QLabel*>("lblNoEditorOptions");
  EXPECT_FALSE(noOptions->isHidden());
  EXPECT_EQ(noOptions->text(), "Vybraný typ editoru nevyžaduje žádné nastavení");
  EXPECT_EQ(dialog.findChild<QTableWidget*>("Grid"), nullptr);  // the choice's grid went with its form
  dialog.accept();
  EXPECT_EQ(type.detParamEditorID(), kParamEditorPlainID);
  EXPECT_EQ(type.Options(), nullptr);
}

TEST_F(ParamTypeEditorTest, StornoKeepsTheEditorAndItsOptions) {
  const TStringList lines = Lines(type);
  const std::string editor = type.detParamEditorID();
  DialogDriver<Tfrm_edParamTypeDef> driver([this](Tfrm_edParamTypeDef& dialog) {
    Choose(dialog, kParamEditorPlainID);
    dialog.reject();
  });
  // Even though plain text freed the options form inside the dialog, rejecting leaves the stored
  // editor and lines untouched.
  EXPECT_FALSE(type.Edit());
  EXPECT_EQ(type.detParamEditorID(), editor);
  EXPECT_EQ(Lines(type), lines);
}

// "Tvůrce...": the builder accepts only the result type of the chosen data
// type, and a text of another type is refused with the field left as it was.
TEST_F(ParamTypeEditorTest, DefaultExpressionBuilderAcceptsTheResultTypeOfTheDataType) {
  struct Case {
    TFieldType dataType;
    const char* built;
    const char* expectedText;  // the field afterwards
    const char* refusal;       // the error shown, or ""
  } cases[] = {
      {TFieldType::ftDate, "TODAY()", "TODAY()", ""},
      {TFieldType::ftDate, "1 + 2", "puvodni", "Chybný typ výsledku"},
      {TFieldType::ftTime, "\"8:00\"", "\"8:00\"", ""},
      {TFieldType::ftTime, "TODAY()", "puvodni", "Chybný typ výsledku"},
      {TFieldType::ftInteger, "1 + 2", "1 + 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.built);
    Tfrm_edParamTypeDef dialog;
    BindElement(dialog, type);
    // The combo index is the TFieldType's numeric value, so the combo items must follow the enum's
    // order.
    dialog.findChild<QComboBox*>("ParamDataType")->setCurrentIndex(static_cast<int>(c.dataType));
    auto* field = dialog.findChild<QLineEdit*>("HtmlFilterDefaultExpression");
    field->setText("puvodni");
    // A second driver answers the builder that the button opens modally: it types the expression
    // and accepts.
    DialogDriver<TExpressionBuildDlg> build([&](TExpressionBuildDlg& builder) {
      builder.findChild<QPlainTextEdit*>("Expression")->setPlainText(c.built);
      builder.accept();
    });
    ModalAnswer answer(QMessageBox::Ok);
    dialog.findChild<QPushButton*>("btnExpressionBuilder")->click();
    // Worked example: for ftDate, TODAY() replaces the field, but 1 + 2 is refused and the field
    // keeps puvodni.
    EXPECT_EQ(field->text().toStdString(), c.expectedText);
    EXPECT_EQ(answer.Text().toStdString(), c.refusal);
  }
}

// ---- the choice's options grid ----------------------------------------------------

TEST(SelectOptionsGrid, KeepsThreeRowsAndStoresEmptyRowsAsEquals) {
  TZMQVisitedStrings options;
  options.Lines.Add("1=Ano");
  options.Lines.Add("0=Ne");
  TfrmParamEd_SelectParams form;
  // The form object is passed as both the target and the widget to read from.
  form.AssignToForm(options, form);
  QTableWidget& grid = form.Grid();
  // Two lines fill three rows, so the grid never shows fewer than three.
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "DB Hodnota");
  EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Popiska");
  EXPECT_EQ(grid.item(1, 0)->text(), "0");
  EXPECT_EQ(grid.item(1, 1)->text(), "Ne");
  auto* add = form.findChild<QPushButton*>("btnAddRow");
  auto* remove = form.findChild<QPushButton*>("btnRemoveRow");
  EXPECT_EQ(add->text(), "+ řádek");
  EXPECT_EQ(remove->text(), "- řádek");
  // Remove does nothing at three rows. Two adds make five, and four removes stop again at three.
  remove->click();
  EXPECT_EQ(grid.rowCount(), 3);
  add->click();
  add->click();
  EXPECT_EQ(grid.rowCount(), 5);
  for (int i = 0; i < 4; ++i) remove->click();
  EXPECT_EQ(grid.rowCount(), 3);

  // The empty third row is stored as "=", so three lines come back.
  form.AssignFromForm(options, form);
  EXPECT_EQ(options.Lines.Lines(), (std::vector<std::string>{"1=Ano", "0=Ne", "="}));
}

TEST(SelectOptionsGrid, ShowsEveryLineWhenThereAreMoreThanThree) {
  TZMQVisitedStrings options;
  for (const char* line : {"a=A", "b=B", "c=C", "d=D"}) options.Lines.Add(line);
  TfrmParamEd_SelectParams form;
  form.AssignToForm(options, form);
  // With more than three lines there is one row per line and no extra empty row, and the lines are
  // stored back unchanged.
  EXPECT_EQ(form.Grid().rowCount(), 4);
  form.AssignFromForm(options, form);
  EXPECT_EQ(options.Lines.Lines(), (std::vector<std::string>{"a=A", "b=B", "c=C", "d=D"}));
}

// ---- element combo boxes ----------------------------------------------------------

TEST_F(ShopModel, ElementComboOffersTheListAndGivesTheSelectedIdentity) {
  const auto& item = Find<TEvidenceItem>(model->EvidenceItems(), fixture::kMyOrders);
  QComboBox combo;
  // The combo gets an empty item first, then one item per page labelled by the named property, and
  // the given ID is selected.
  FillElementCombo(combo, item.DetailPages(), "EvidenceDetailName", fixture::kCancelledOrderPage);
  ASSERT_EQ(combo.count(), item.DetailPages().Count() + 1);
  EXPECT_EQ(combo.itemText(0), "");
  EXPECT_EQ(SelectedElementID(combo), fixture::kCancelledOrderPage);
  EXPECT_EQ(combo.currentText().toStdString(),
            Find<TEvidenceItemDetailPage>(model->EvidenceItemDetailPages(), fixture::kCancelledOrderPage)
                .EvidenceDetailName);

  // An unknown ID selects the empty item 0, and SelectedElementID then gives an empty ID.
  FillElementCombo(combo, item.DetailPages(), "EvidenceDetailName", "{NO-SUCH-PAGE}");
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(SelectedElementID(combo), "");
}

TEST_F(ShopModel, ElementComboRefusesAPropertyTheItemsLack) {
  const auto& item = Find<TEvidenceItem>(model->EvidenceItems(), fixture::kMyOrders);
  QComboBox combo;
  combo.addItem("předtím");
  try {
    // The pages lack this property, so filling throws. The combo keeps its previous item, which
    // shows the check runs before the combo is cleared.
    FillElementCombo(combo, item.DetailPages(), "EvidenceActionName", {});
    FAIL() << "filled by a property the pages lack";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid property name EvidenceActionName");
  }
  EXPECT_EQ(combo.count(), 1);
}

// ---- catalog lists ----------------------------------------------------------------

TEST_F(ShopModel, CatalogListIsReadOnceFromTheDefinitionConnection) {
  // Clearing first keeps a list read by another test from answering here.
  TCatalogLists::Clear();
  testing::TempDir databases;
  // Writes a one-byte file into the data-source folder. The offered catalog is that file's name
  // without its extension.
  std::ofstream(databases.File("obchod.db")).put('\0');
  TConnectionManager& definition = model->DefinitionConnection();
  definition.R_ConnectionString = "Provider=SQLite;Data Source=" + databases.Path();
  definition.SupportsCatalogs = true;
  auto& shop = Find<TApplicationType>(model->ApplicationTypes(), fixture::kShopType);
  auto offered = [&shop] {
    Tfrm_edCatalogType dialog;
    BindElement(dialog, shop);
    auto* box = dialog.findChild<QComboBox*>("DefaultCatalog");
    QStringList names;
    for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->currentText().toStdString(), shop.DefaultCatalog);
    return names;
  };
  EXPECT_EQ(offered(), QStringList({"obchod"}));
  std::ofstream(databases.File("sklad.db")).put('\0');
  // A second dialog, opened after sklad.db exists, still offers only obchod, so the list is read
  // once and then reused.
  EXPECT_EQ(offered(), QStringList({"obchod"}));

  // With catalogs off the combo must be disabled and empty yet still show the stored default
  // catalog.
  definition.SupportsCatalogs = false;
  Tfrm_edCatalogType dialog;
  BindElement(dialog, shop);
  auto* box = dialog.findChild<QComboBox*>("DefaultCatalog");
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(box->count(), 0);
  EXPECT_EQ(box->currentText().toStdString(), shop.DefaultCatalog);
}

TEST_F(ShopModel, CatalogReadErrorIsShownAndAnEmptyListIsReadAgainLater) {
  testing::PostgresServer& server = testing::PostgresServer::Shared();
  TConnectionManager& definition = model->DefinitionConnection();
  // A database that does not exist makes the catalog read fail: the error is shown and the combo
  // stays empty.
  definition.R_ConnectionString = server.ConnectionString("no_such_database");
  definition.SupportsCatalogs = true;
  auto& shop = Find<TApplicationType>(model->ApplicationTypes(), fixture::kShopType);
  {
    ModalAnswer error(QMessageBox::Ok);
    Tfrm_edCatalogType dialog;
    BindElement(dialog, shop);
    EXPECT_NE(error.Text(), "");
    EXPECT_EQ(dialog.findChild<QComboBox*>("DefaultCatalog")->count(), 0);
  }
  const std::string database = server.CreateDatabase();
  definition.R_ConnectionString = server.ConnectionString(database);
  Tfrm_edCatalogType dialog;
  BindElement(dialog, shop);
  // Once the string points at a real database, a new dialog reads the list again, so the failed
  // read did not leave an empty list behind.
  EXPECT_NE(dialog.findChild<QComboBox*>("DefaultCatalog")->findText(QString::fromStdString(database)), -1);
}

}  // namespace
}  // namespace vorlin
