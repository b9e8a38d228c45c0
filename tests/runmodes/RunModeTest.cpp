// Choosing the run mode from the command line, the date format rule, and
// the status text of an adapter that is not running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/host/LX_Svc.h"
#include "server/host/SvcMainBase.h"

namespace vorlin {
namespace {

// One command line and the choice it must produce. args leaves out the program name, which the
// test adds.
struct SwitchCase {
  std::vector<std::string> args;
  TRunMode mode;
  bool install;
  bool uninstall;
  bool silent;
};

class RunModeSwitches : public ::testing::TestWithParam<SwitchCase> {};

// Builds argv the way main receives it: the program name first, then the case's words, then a null
// terminator that argc does not count. The pointers stay valid because text is not resized after
// they are taken.
TEST_P(RunModeSwitches, DecidesRunMode) {
  const SwitchCase& c = GetParam();
  std::vector<std::string> text{"vorlin_svc"};
  text.insert(text.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  TRunModeChoice choice = DecideRunMode(static_cast<int>(text.size()), argv.data());
  EXPECT_EQ(choice.RunMode, c.mode);
  EXPECT_EQ(choice.Install, c.install);
  EXPECT_EQ(choice.Uninstall, c.uninstall);
  EXPECT_EQ(choice.Silent, c.silent);
}

// A switch is a whole word that starts with -, / or \, matched without case. Install or uninstall
// sets RunMode::Install and outranks -as_service, and -uninstall followed by -install gives
// install only. Silent is reported only when an install or uninstall is chosen, so -silent with
// -AS_SERVICE stays false.
INSTANTIATE_TEST_SUITE_P(
    Table, RunModeSwitches,
    ::testing::Values(SwitchCase{{}, TRunMode::Desktop, false, false, false},
                      SwitchCase{{"-INSTALL"}, TRunMode::Install, true, false, false},
                      SwitchCase{{"/install"}, TRunMode::Install, true, false, false},
                      SwitchCase{{"\\InStAlL"}, TRunMode::Install, true, false, false},
                      SwitchCase{{"-as_service"}, TRunMode::Service, false, false, false},
                      SwitchCase{{"/AS_SERVICE", "-silent"}, TRunMode::Service, false, false, false},
                      SwitchCase{{"-install", "-as_service"}, TRunMode::Install, true, false, false},
                      SwitchCase{{"-AS_SERVICE", "\\uninstall", "/Silent"}, TRunMode::Install, false, true, true},
                      SwitchCase{{"-uninstall", "-install"}, TRunMode::Install, true, false, false},
                      // Not switches: no prefix, a doubled dash, a longer word.
                      SwitchCase{{"INSTALL"}, TRunMode::Desktop, false, false, false},
                      SwitchCase{{"--install"}, TRunMode::Desktop, false, false, false},
                      SwitchCase{{"-installer", "-as_services"}, TRunMode::Desktop, false, false, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A starting short date format and separator, with the values NormalizeDateFormat must leave.
struct DateFormatCase {
  std::string format;
  char separator;
  std::string wantFormat;
  char wantSeparator;
};

class NormalizeDateFormatTable : public ::testing::TestWithParam<DateFormatCase> {};

// Starts from the Czech settings so that only the two tested fields may change; the long date
// format and the time separator must come out untouched.
TEST_P(NormalizeDateFormatTable, Normalizes) {
  const DateFormatCase& c = GetParam();
  TFormatSettings settings = TFormatSettings::Czech();
  settings.ShortDateFormat = c.format;
  settings.DateSeparator = c.separator;
  TFormatSettings before = settings;
  NormalizeDateFormat(settings);
  EXPECT_EQ(settings.ShortDateFormat, c.wantFormat);
  EXPECT_EQ(settings.DateSeparator, c.wantSeparator);
  EXPECT_EQ(settings.LongDateFormat, before.LongDateFormat);
  EXPECT_EQ(settings.TimeSeparator, before.TimeSeparator);
}

// When the format uses dots, a space after each dot is removed and the separator becomes a dot:
// "d. M. yyyy" with '-' gives "d.M.yyyy" with '.'. Formats built with slashes, dashes or spaces
// keep both values.
INSTANTIATE_TEST_SUITE_P(Table, NormalizeDateFormatTable,
                         ::testing::Values(DateFormatCase{"d. M. yyyy", '-', "d.M.yyyy", '.'},
                                           DateFormatCase{"M/d/yyyy", '/', "M/d/yyyy", '/'},
                                           DateFormatCase{"dd.MM.yyyy", '/', "dd.MM.yyyy", '.'},
                                           DateFormatCase{"d M yyyy", '-', "d M yyyy", '-'},
                                           DateFormatCase{"yyyy-MM-dd", '-', "yyyy-MM-dd", '-'}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Server process values are shared by the whole process, so each test saves them first and
// restores them after. UseDisplayWord changes only DisplayWord, on a copy of the saved set.
class StatusTextTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ServerProcessValues(); }
  void TearDown() override { SetServerProcessValues(saved_); }
  void UseDisplayWord(const std::string& word) {
    TServerProcessValues values = saved_;
    values.DisplayWord = word;
    SetServerProcessValues(values);
  }
  TServerProcessValues saved_;
};

// A null adapter gives the not-initialised text. An adapter built with null is inactive and
// reports -1 clients, which gives the stopped text. The display word starts both texts, and an
// empty word falls back to "LXR Soap".
TEST_F(StatusTextTest, NamesTheServerWhenItDoesNotRun) {
  UseDisplayWord("Vorlin");
  EXPECT_EQ(ServerStatusText(nullptr), "Vorlin server nebyl správně inicializován");
  tLXRSoapServerAdapterObject adapter(nullptr);
  EXPECT_FALSE(adapter.IsActive());
  EXPECT_EQ(adapter.ClientCount(), -1);
  EXPECT_EQ(ServerStatusText(&adapter), "Vorlin server stojí");
  UseDisplayWord("");
  EXPECT_EQ(ServerStatusText(&adapter), "LXR Soap server stojí");
}

}  // namespace
}  // namespace vorlin
