/*
 * Tests how Visited_PutToControls and Visited_GetFromControls move each published property of a
 * sample object to and from the form control whose object name matches it, letter case aside.
 * TFormSample publishes one property for each value kind the visitors handle, plus one with no
 * control, and SampleForm builds the matching widget for each. Get converts and trims the
 * controls' texts. A refused text throws EConvertError naming the field by its accessible name or
 * object name, and the object keeps its earlier numeric values.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QWidget>

#include <string>

#include "admin/forms/FormControls.h"
#include "admin/forms/FormVisitors.h"
#include "common/model/ZMQIni.h"
#include "common/model/ZMVisited.h"

namespace vorlin {

// NoControl has no widget on the form, so its "kept" value must survive Get.
class TFormSample : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TFormSample)
  int Choice = 0;
  int Count = 0;
  bool Enabled = false;
  char Letter = 0;
  TStringList Lines;
  std::string Mode;
  std::string Name;
  std::string NoControl = "kept";
  int Port = 0;
  double Ratio = 0;
  int Size = 0;
};

// The names given here are what the visitors match against control object names. The "count"
// control reaches Count regardless of letter case.
VORLIN_PUBLISH(TFormSample, tZMQVisited,
               Published<&TFormSample::Choice>("Choice").Default(0),
               Published<&TFormSample::Count>("Count").Default(0),
               Published<&TFormSample::Enabled>("Enabled").Default(false),
               Published<&TFormSample::Letter>("Letter"),
               Published<&TFormSample::Lines>("Lines"),
               Published<&TFormSample::Mode>("Mode"),
               Published<&TFormSample::Name>("Name"),
               Published<&TFormSample::NoControl>("NoControl"),
               Published<&TFormSample::Port>("Port").Default(0),
               Published<&TFormSample::Ratio>("Ratio"),
               Published<&TFormSample::Size>("Size").Default(0))

namespace {

// setParent hands the control to form, which deletes it with itself, and makes it a child that
// name lookups on the form find.
template <typename Control>
Control* Add(QWidget& form, Control* control, const char* name) {
  control->setObjectName(name);
  control->setParent(&form);
  return control;
}

// One control of each kind the visitors know; "count" is spelled in another
// letter case than its property.
struct SampleForm {
  // form is declared first, so it exists before the following initialisers add controls to it.
  QWidget form;
  QComboBox* choice = Add(form, new QComboBox, "Choice");
  QLineEdit* count = Add(form, new QLineEdit, "count");
  QCheckBox* enabled = Add(form, new QCheckBox, "Enabled");
  QLineEdit* letter = Add(form, new QLineEdit, "Letter");
  QPlainTextEdit* lines = Add(form, new QPlainTextEdit, "Lines");
  // The radio items are "x" and "y", so Mode "y" is shown as index 1.
  TRadioGroup* mode = Add(form, new TRadioGroup("Mode", {"x", "y"}), "Mode");
  QLineEdit* name = Add(form, new QLineEdit, "Name");
  // The number edit accepts 0 to 65535. Its accessible name is the label its error messages use.
  TNumberEdit* port = Add(form, new TNumberEdit(0, 65535), "Port");
  QLineEdit* ratio = Add(form, new QLineEdit, "Ratio");
  QSpinBox* size = Add(form, new QSpinBox, "Size");

  SampleForm() {
    choice->addItems({"a", "b", "c"});
    port->setAccessibleName("Port pro HTTP");
  }
};

TFormSample FilledSample() {
  TFormSample sample;
  sample.Choice = 2;
  sample.Count = 42;
  sample.Enabled = true;
  sample.Letter = 'Q';
  // The text ends in "\r\n". The control shows the lines with "\n" and without the final line
  // break.
  sample.Lines.SetText("první\r\ndruhá\r\n");
  sample.Mode = "y";
  sample.Name = "Žluťoučký kůň";
  sample.Port = 8080;
  sample.Ratio = 1.5;
  sample.Size = 7;
  return sample;
}

TEST(FormVisitors, PutFillsEveryKindOfControl) {
  SampleForm f;
  TFormSample sample = FilledSample();
  Visited_PutToControls(sample, f.form);
  EXPECT_EQ(f.choice->currentIndex(), 2);
  EXPECT_EQ(f.count->text(), "42");
  EXPECT_TRUE(f.enabled->isChecked());
  EXPECT_EQ(f.letter->text(), "Q");
  EXPECT_EQ(f.lines->toPlainText(), "první\ndruhá");
  EXPECT_EQ(f.mode->ItemIndex(), 1);
  EXPECT_EQ(f.name->text(), "Žluťoučký kůň");
  EXPECT_EQ(f.port->text(), "8080");
  EXPECT_EQ(f.size->value(), 7);
  // The expected text comes from FloatToSettingsText rather than a literal, because it follows
  // that function's number format.
  EXPECT_EQ(f.ratio->text().toStdString(), FloatToSettingsText(1.5));
}

TEST(FormVisitors, GetTakesEveryKindOfControlAndSkipsPropertiesWithout) {
  SampleForm f;
  TFormSample sample = FilledSample();
  Visited_PutToControls(sample, f.form);

  f.choice->setCurrentIndex(0);
  // The spaces around " 7 " are trimmed, so it reads as 7.
  f.count->setText(" 7 ");
  f.enabled->setChecked(false);
  // A one-character property takes only the first character: "xyz" gives 'x'.
  f.letter->setText("xyz");
  f.lines->setPlainText("jedna\ndvě");
  f.mode->SetItemIndex(0);
  f.name->setText("Nový");
  f.port->setText("");
  f.ratio->setText("2.25");
  f.size->setValue(9);
  // The copy starts from the put values, so any property Get skips keeps them.
  TFormSample taken = sample;
  Visited_GetFromControls(taken, f.form);

  EXPECT_EQ(taken.Choice, 0);
  EXPECT_EQ(taken.Count, 7);
  EXPECT_FALSE(taken.Enabled);
  EXPECT_EQ(taken.Letter, 'x');
  EXPECT_EQ(taken.Lines.Lines(), (std::vector<std::string>{"jedna", "dvě"}));
  EXPECT_EQ(taken.Mode, "x");
  EXPECT_EQ(taken.Name, "Nový");
  EXPECT_EQ(taken.Port, 0);  // an empty number field is 0
  EXPECT_DOUBLE_EQ(taken.Ratio, 2.25);
  EXPECT_EQ(taken.Size, 9);
  EXPECT_EQ(taken.NoControl, "kept");
}

struct RefusedCase {
  const char* control;
  const char* text;
  const char* message;
};

class FormVisitorsRefuse : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FormVisitorsRefuse, NamesTheFieldAndKeepsTheValue) {
  SampleForm f;
  TFormSample sample = FilledSample();
  Visited_PutToControls(sample, f.form);
  // The case's control is found by name, letter case as in the table, and its text replaced.
  static_cast<QLineEdit*>(FindFormControl(f.form, GetParam().control))->setText(GetParam().text);
  TFormSample taken = sample;
  try {
    Visited_GetFromControls(taken, f.form);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    // The label is the accessible name when one is set ("Port pro HTTP"), otherwise the object
    // name ("count", "Ratio").
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  // Even after a refused text, the numeric properties keep the values put into the form.
  EXPECT_EQ(taken.Count, 42);
  EXPECT_EQ(taken.Port, 8080);
  EXPECT_DOUBLE_EQ(taken.Ratio, 1.5);
}

// 99999999999 exceeds int and is reported as not a valid integer. 70000 and -1 lie outside the
// port's range.
INSTANTIATE_TEST_SUITE_P(
    Table, FormVisitorsRefuse,
    ::testing::Values(RefusedCase{"count", "12a", "count: '12a' is not a valid integer value"},
                      RefusedCase{"count", "99999999999", "count: '99999999999' is not a valid integer value"},
                      RefusedCase{"Port", "70000", "Port pro HTTP: '70000' is not within 0 and 65535"},
                      RefusedCase{"Port", "-1", "Port pro HTTP: '-1' is not within 0 and 65535"},
                      RefusedCase{"Ratio", "1,5x", "Ratio: '1,5x' is not a valid floating point value"}));

}  // namespace
}  // namespace vorlin
