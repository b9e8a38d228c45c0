// The column editors that the evidence item and detail page editors embed:
// a table column with its title, and a column attribute with its kinds,
// links and modes, against the evidence item "Moje objednávky" of the shop
// model (two detail pages, one switch, two actions).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>
#include <string>
#include <tuple>

#include "admin/editor/EdColumn.h"
#include "admin/editor/EdColumnAttribute.h"
#include "admin/editor/EdColumnTitle.h"
#include "common/model/ObjModelColumns.h"
#include "common/model/ObjModelProducer.h"
#include "tests/admin/EndUserFixture.h"
#include "tests/fixtures/ModelFixtureIds.h"

namespace vorlin {
namespace {

// ---- table column -----------------------------------------------------------------

TEST(ColumnEditor, ColumnAndTitleRoundTrip) {
  // Every field, including the title's, gets a non-default value, so the round trip notices any
  // field that is lost.
  THTMLTableColumn shown;
  shown.FieldName = "CISLO";
  shown.Align = THTMLAlign::haRight;
  shown.VAlign = THTMLVAlign::haBottom;
  shown.BgColor = "Navy";
  shown.Custom = "nowrap";
  shown.Title.Align = THTMLAlign::haCenter;
  shown.Title.VAlign = THTMLVAlign::haTop;
  shown.Title.BgColor = "#FFEECC";  // a colour of its own, not among the offered names
  shown.Title.Caption = "Číslo objednávky";

  TfrmEdColumn editor;
  editor.ShowColumn(shown);
  // The field name is shown but cannot be edited.
  EXPECT_TRUE(editor.findChild<QLineEdit*>("FieldName")->isReadOnly());
  THTMLTableColumn stored;
  // Storing into a fresh column proves that every value comes from the editor rather than from the
  // target.
  editor.StoreColumn(stored);
  EXPECT_EQ(stored.FieldName, "CISLO");
  EXPECT_EQ(stored.Align, THTMLAlign::haRight);
  EXPECT_EQ(stored.VAlign, THTMLVAlign::haBottom);
  EXPECT_EQ(stored.BgColor, "Navy");
  EXPECT_EQ(stored.Custom, "nowrap");
  EXPECT_EQ(stored.Title.Align, THTMLAlign::haCenter);
  EXPECT_EQ(stored.Title.VAlign, THTMLVAlign::haTop);
  EXPECT_EQ(stored.Title.BgColor, "#FFEECC");
  EXPECT_EQ(stored.Title.Caption, "Číslo objednávky");
}

TEST(ColumnEditor, ChoosingTheColumnAlignmentAlignsTheTitle) {
  THTMLTableColumn column;
  column.Title.Align = THTMLAlign::haRight;
  TfrmEdColumn editor;
  editor.ShowColumn(column);
  // The column cell has its own Align box, separate from the title editor's. Its item at index 3
  // is expected to be haCenter.
  auto* columnAlign = editor.findChild<QWidget*>("ColumnCell")->findChild<QComboBox*>("Align");
  ASSERT_NE(columnAlign, &editor.TitleEditor().AlignBox());
  EXPECT_EQ(columnAlign->itemText(3), "haCenter");

  columnAlign->setCurrentIndex(3);
  // setCurrentIndex does not emit activated, so the signal is sent by hand. The title, set to
  // haRight beforehand, is expected to end up haCenter too.
  emit columnAlign->activated(3);  // as a user's choice
  editor.StoreColumn(column);
  EXPECT_EQ(column.Align, THTMLAlign::haCenter);
  EXPECT_EQ(column.Title.Align, THTMLAlign::haCenter);
}

// ---- column attribute -------------------------------------------------------------

class ColumnAttributeEditorTest : public ::testing::Test {
 protected:
  // Reads the shop model's user file, finds the evidence item and binds the editor to it in list
  // mode. A fatal failure in SetUp keeps gtest from running the test body.
  void SetUp() override {
    model_ = testing::ReadUserFile(folder_.UserFile());
    item_ = static_cast<TEvidenceItem*>(model_->EvidenceItems().FindByInstanceID(fixture::kMyOrders));
    ASSERT_NE(item_, nullptr);
    editor_.Bind(item_, TColumnAttributeMode::camList);
  }

  // Looks a control up by object name. A missing control records a failure that carries the name.
  template <class Control>
  Control& At(const char* name) {
    auto* control = editor_.findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  QComboBox& DetailBox() { return At<QComboBox>("cmbDetail"); }
  QCheckBox& SwitchCheck() { return At<QCheckBox>("chkDetailSwitch"); }

  // Collects the box's texts in order, so whole lists can be compared at once.
  static QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
  }

  // Members are destroyed in reverse order. The editor bound to item_ therefore goes first, before
  // the model that owns the item and before the folder the model was read from.
  testing::ShopModelFolder folder_;
  std::unique_ptr<TInetMgrModel> model_;
  TEvidenceItem* item_ = nullptr;
  TfrmEdColumnAttribute editor_;
};

// Each case sets only the fields that select one kind, on top of shared fields that every case
// sets. The extension field is expected to be enabled only for the multimedia case.
TEST_F(ColumnAttributeEditorTest, EveryKindRoundTripsOnItsPage) {
  const std::string page(fixture::kOrderPage), switchId(fixture::kOrderStatusSwitch),
      action(fixture::kCancelOrderAction);
  struct Case {
    const char* name;
    // Captureless generic lambdas convert to this function pointer type, with their auto
    // parameters deduced from it.
    void (*set)(TZMQHTMLTableColumnAttribute&, const std::string& page, const std::string& sw, const std::string& a);
    TColumnAttributeKind kind;
    bool blobExtEnabled;
  };
  const Case cases[] = {
      {"plain value",
       [](auto& a, auto&, auto&, auto&) {
         a.Transliterate = false;
         a.IsDocumentURL = true;
         a.InputType = "checkbox";
         a.DisplayFormat = "<CHECKBOX>";
       },
       TColumnAttributeKind::cakValue, false},
      {"stored content",
       [](auto& a, auto&, auto&, auto&) {
         a.BlobType = "multimedia";
         a.BlobFileExtFieldName = "PRIPONA";
       },
       TColumnAttributeKind::cakBlob, true},
      {"image", [](auto& a, auto&, auto&, auto&) { a.BlobType = "image"; }, TColumnAttributeKind::cakBlob, false},
      {"detail page", [](auto& a, auto& p, auto&, auto&) { a.IDDetailPage = p; }, TColumnAttributeKind::cakDetailLink,
       false},
      {"detail switch", [](auto& a, auto&, auto& s, auto&) { a.IDDetailPageSwitch = s; },
       TColumnAttributeKind::cakDetailLink, false},
      {"action", [](auto& a, auto&, auto&, auto& act) { a.IDAction = act; }, TColumnAttributeKind::cakAction, false},
      {"client script",
       [](auto& a, auto&, auto&, auto&) {
         a.javaFuncName = "ukaz";
         a.javaFuncTarget = "_blank";
       },
       TColumnAttributeKind::cakScript, false},
  };
  for (const Case& c : cases) {
    TZMQHTMLTableColumnAttribute shown;
    shown.FieldName = "CISLO";
    shown.Precision = 4;
    shown.IsVisible = false;
    shown.RowIdentifier = true;
    shown.isLinkParam = true;
    shown.Custom = "class=\"num\"";
    c.set(shown, page, switchId, action);
    // Kind() is derived from the fields, so a case that picks the wrong kind fails here, before
    // the editor is involved.
    ASSERT_EQ(shown.Kind(), c.kind) << c.name;

    editor_.ShowAttribute(shown);
    // The index of the kind page equals the numeric value of the kind.
    EXPECT_EQ(editor_.KindPages().currentIndex(), static_cast<int>(c.kind)) << c.name;
    EXPECT_EQ(At<QLineEdit>("BlobFileExtFieldName").isEnabled(), c.blobExtEnabled) << c.name;
    TZMQHTMLTableColumnAttribute stored;
    stored.IDDetailPage = "stale";  // whatever the attribute linked before goes
    stored.IDAction = "stale";
    // Each case expects the links it did not set to come back empty. For example, the plain value
    // case expects IDAction to be empty, replacing "stale".
    editor_.StoreAttribute(stored);
    const std::tuple<const char*, std::string, std::string> texts[] = {
        {"FieldName", shown.FieldName, stored.FieldName},
        {"Custom", shown.Custom, stored.Custom},
        {"DisplayFormat", shown.DisplayFormat, stored.DisplayFormat},
        {"InputType", shown.InputType, stored.InputType},
        {"BlobType", shown.BlobType, stored.BlobType},
        {"BlobFileExtFieldName", shown.BlobFileExtFieldName, stored.BlobFileExtFieldName},
        {"IDDetailPage", shown.IDDetailPage, stored.IDDetailPage},
        {"IDDetailPageSwitch", shown.IDDetailPageSwitch, stored.IDDetailPageSwitch},
        {"IDAction", shown.IDAction, stored.IDAction},
        {"javaFuncName", shown.javaFuncName, stored.javaFuncName},
        {"javaFuncTarget", shown.javaFuncTarget, stored.javaFuncTarget},
    };
    // Comparing by property name makes each failure name the lost field.
    for (const auto& [property, want, got] : texts)
      EXPECT_EQ(got, want) << c.name << ": " << property;
    EXPECT_EQ(stored.Precision, 4) << c.name;
    EXPECT_EQ(stored.IsVisible, false) << c.name;
    EXPECT_EQ(stored.RowIdentifier, true) << c.name;
    EXPECT_EQ(stored.isLinkParam, true) << c.name;
    // These two fields are compared with the shown values, because only the plain value case
    // changes them from their defaults.
    EXPECT_EQ(stored.Transliterate, shown.Transliterate) << c.name;
    EXPECT_EQ(stored.IsDocumentURL, shown.IsDocumentURL) << c.name;
    EXPECT_EQ(stored.Kind(), c.kind) << c.name;
  }
}

// The Transliterate check box is a single widget that changes parent with the page. Page 1 takes
// it, page 3 leaves it on page 1, and page 0 takes it back.
TEST_F(ColumnAttributeEditorTest, HtmlEncodeGoesAlongToTheShownOfTheFirstTwoPages) {
  auto& encode = At<QCheckBox>("Transliterate");
  editor_.KindPages().setCurrentIndex(1);
  EXPECT_EQ(encode.parentWidget(), editor_.KindPages().widget(1));
  editor_.KindPages().setCurrentIndex(3);
  EXPECT_EQ(encode.parentWidget(), editor_.KindPages().widget(1));
  editor_.KindPages().setCurrentIndex(0);
  EXPECT_EQ(encode.parentWidget(), editor_.KindPages().widget(0));
}

TEST_F(ColumnAttributeEditorTest, TheSwitchCheckChoosesWhatTheDetailBoxOffers) {
  // In both lists the first empty entry stands for no link.
  const QStringList pages = {"", "Objednávka", "Zrušená objednávka"};
  const QStringList switches = {"", "Podle stavu"};
  TZMQHTMLTableColumnAttribute attribute;
  attribute.IDDetailPage = std::string(fixture::kCancelledOrderPage);
  editor_.ShowAttribute(attribute);
  EXPECT_FALSE(SwitchCheck().isChecked());
  EXPECT_EQ(Items(DetailBox()), pages);
  EXPECT_EQ(DetailBox().currentText(), "Zrušená objednávka");

  SwitchCheck().setChecked(true);
  EXPECT_EQ(Items(DetailBox()), switches);
  EXPECT_EQ(DetailBox().currentIndex(), 0);  // the attribute names no switch
  SwitchCheck().setChecked(false);
  // Unchecking restores the earlier page choice, so toggling the switch check does not lose the
  // page link.
  EXPECT_EQ(DetailBox().currentText(), "Zrušená objednávka");

  // Linking the column to the switch instead drops its page link.
  SwitchCheck().setChecked(true);
  // Index 1 is the item's only switch.
  DetailBox().setCurrentIndex(1);
  editor_.StoreAttribute(attribute);
  EXPECT_EQ(attribute.IDDetailPageSwitch, fixture::kOrderStatusSwitch);
  EXPECT_EQ(attribute.IDDetailPage, "");

  // Showing an attribute linked to a switch turns the check on and selects that switch.
  editor_.ShowAttribute(attribute);
  EXPECT_TRUE(SwitchCheck().isChecked());
  EXPECT_EQ(DetailBox().currentText(), "Podle stavu");
}

// Each case rebinds the same editor. Fields mode disables the list-only checks. Binding no item
// disables the link boxes and the blob type, and leaves only the empty action entry. Each bind
// clears the switch check.
TEST_F(ColumnAttributeEditorTest, ModeAndItemDecideWhatCanBeEdited) {
  struct Case {
    const char* name;
    bool withItem;
    TColumnAttributeMode mode;
    bool listOnlyEnabled, linksEnabled;
  };
  const Case cases[] = {
      {"list", true, TColumnAttributeMode::camList, true, true},
      {"fields", true, TColumnAttributeMode::camFields, false, true},
      {"no item", false, TColumnAttributeMode::camList, true, false},
  };
  for (const Case& c : cases) {
    editor_.Bind(c.withItem ? item_ : nullptr, c.mode);
    EXPECT_EQ(At<QCheckBox>("IsVisible").isEnabled(), c.listOnlyEnabled) << c.name;
    EXPECT_EQ(At<QCheckBox>("RowIdentifier").isEnabled(), c.listOnlyEnabled) << c.name;
    EXPECT_EQ(DetailBox().isEnabled(), c.linksEnabled) << c.name;
    EXPECT_EQ(At<QComboBox>("cmbAction").isEnabled(), c.linksEnabled) << c.name;
    EXPECT_EQ(At<QComboBox>("BlobType").isEnabled(), c.linksEnabled) << c.name;
    EXPECT_FALSE(SwitchCheck().isChecked()) << c.name;
    EXPECT_EQ(Items(At<QComboBox>("cmbAction")),
              c.withItem ? QStringList({"", "Zrušit objednávku", "Objednat znovu"}) : QStringList({""}))
        << c.name;
  }
}

}  // namespace
}  // namespace vorlin
