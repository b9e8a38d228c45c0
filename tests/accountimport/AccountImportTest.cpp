/*
 * Tests the import of user accounts. TImportModel builds a small model with two roles, one item
 * whose six parameter types cover five data types plus a filter parameter, and two linked
 * accounts. Record adds import records for the clerk role with an entry for every non-filter type,
 * and Import runs ImportAccounts and returns the log lines. The tests check how records are
 * classified, the log of each outcome, record numbering, the model after adds and replacements,
 * the model being left unchanged by failed records, refusal when identities repeat, a vetoed add,
 * and the conversion of text into parameter values by data type.
 */
#include "admin/settings/AccountImport.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Persistent.h"
#include "tests/support/ModelElements.h"

namespace vorlin {
namespace {

// Maps a small number to the test identity that the model elements get, so records can refer to
// elements by their numbers.
std::string Id(int n) { return testing::ModelTestId(n); }

template <class T>
T& AddLoaded(TInetMgrModel& model, int id) {
  return testing::AddWithTestId<T>(model, id);
}

// One application type; the role "clerk" with the item "Orders" whose
// per-account parameters have types of five data types (and one filter
// parameter); the role "boss" without items; accounts alice (clerk) and bob
// (boss), loaded and linked.
struct TImportModel {
  // Elements are added first; LinkAll and AfterLoadAll then connect them, and SetModified(false)
  // at the end lets the tests see whether the import itself modified the model.
  TImportModel() {
    auto& type = AddLoaded<TApplicationType>(model, 0x10);
    type.TypeName = "Shop";
    clerk = &AddLoaded<TApplicationRole>(model, 0x20);
    clerk->detApplicationTypeID = type.InstanceID();
    clerk->RoleName = "clerk";
    boss = &AddLoaded<TApplicationRole>(model, 0x21);
    boss->detApplicationTypeID = type.InstanceID();
    boss->RoleName = "boss";
    auto& orders = AddLoaded<TEvidenceItem>(model, 0x30);
    orders.detApplicationRoleID = clerk->InstanceID();
    orders.EvidenceName = "Orders";
    // Each entry yields a parameter type and an item definition; only "od" is a filter parameter.
    struct Param { const char* name; TFieldType type; bool filter; };
    const Param params[] = {{"count", TFieldType::ftInteger, false}, {"active", TFieldType::ftBoolean, false},
                            {"limit", TFieldType::ftFloat, false},   {"since", TFieldType::ftDate, false},
                            {"branch", TFieldType::ftString, false}, {"od", TFieldType::ftDate, true}};
    // Types take 0x40 to 0x45 and their definitions 0x10 higher, so "count" is type 0x40 with
    // definition 0x50, and "od" is type 0x45 with definition 0x55.
    int id = 0x40;
    for (const Param& p : params) {
      auto& paramType = AddLoaded<TParamTypeDef>(model, id);
      paramType.detApplicationTypeID = type.InstanceID();
      paramType.SetdetParamEditorID(std::string(kParamEditorPlainID));
      paramType.ParamTypeName = p.name;
      paramType.ParamDataType = p.type;
      paramType.IsHtmlFilterParam = p.filter;
      auto& def = AddLoaded<TParamDef>(model, id + 0x10);
      def.detEvidenceItemID = orders.InstanceID();
      def.detParamTypeDefID = paramType.InstanceID();
      def.ParamName = p.name;
      ++id;
    }
    // Passwords are the name plus "-pw", so bob's login is bob/bob-pw, which records reuse to
    // collide with an existing login.
    alice = Account(0x70, *clerk, "alice");
    bob = Account(0x71, *boss, "bob");
    model.LinkAll();
    model.AfterLoadAll();
    // Only alice's parameter values are rebuilt; FailedRecordsLeaveTheModelAsItWas reads her
    // "count" value.
    alice->RebuildParameterValues();
    model.SetModified(false);
  }

  // Adds an account under the given role, using the name as account name and user name and
  // deriving the password and e-mail from it.
  TUserAccount* Account(int id, const TApplicationRole& role, const char* name) {
    auto& a = AddLoaded<TUserAccount>(model, id);
    a.detApplicationRoleID = role.InstanceID();
    a.AccountName = name;
    a.Username = name;
    a.Password = std::string(name) + "-pw";
    a.AccountE_mail = std::string(name) + "@example.cz";
    return &a;
  }

  // Linear search by type name; a missing name throws logic_error carrying that name.
  TParamTypeDef& Type(const char* name) const {
    for (int i = 0; i < model.ParamTypeDefs().Count(); ++i)
      if (model.ParamTypeDefs().Items(i).ParamTypeName == name) return model.ParamTypeDefs().Items(i);
    throw std::logic_error(name);
  }

  // A record of the clerk role with an entry for each per-account type.
  TUserAccountImport& Record(const std::string& name, const std::string& username, const std::string& password) {
    auto owned = std::make_unique<TUserAccountImport>();
    // The record gets its own identity, which NewAccountTakesRecordValuesAndOwnIdentity checks is
    // not passed to the new account.
    owned->CreateInstanceID(true);
    owned->AccountName = name;
    owned->Username = username;
    owned->Password = password;
    owned->CatalogName = "CAT_" + name;
    owned->AccountE_mail = name + "@import.cz";
    owned->detApplicationRoleID = clerk->InstanceID();
    // The list takes ownership, and the cast recovers the record's type from the reference Add
    // returns.
    auto& record = static_cast<TUserAccountImport&>(records.Add(std::move(owned)));
    // Entries cover the five non-filter types with values that convert by their data types; "od"
    // has no entry.
    record.AddParamInfo(Type("count").InstanceID(), "count", "12");
    record.AddParamInfo(Type("active").InstanceID(), "active", "Ano");
    record.AddParamInfo(Type("limit").InstanceID(), "limit", "2.5");
    record.AddParamInfo(Type("since").InstanceID(), "since", "1.3.2024");
    record.AddParamInfo(Type("branch").InstanceID(), "branch", "Praha");
    return record;
  }

  // Finds an account by exact name, or null when none matches.
  TUserAccount* FindAccount(std::string_view name) const {
    for (int i = 0; i < model.UserAccounts().Count(); ++i)
      if (model.UserAccounts().Items(i).AccountName == name) return &model.UserAccounts().Items(i);
    return nullptr;
  }

  std::vector<std::string> Import() {
    TStringList log;
    // The returned count is kept in imported, which starts at -1 so a test can tell that the
    // import set it.
    imported = ImportAccounts(model, records, log);
    return log.Lines();
  }

  TInetMgrModel model;
  TUserAccountImportList records;
  TApplicationRole* clerk;
  TApplicationRole* boss;
  TUserAccount* alice;
  TUserAccount* bob;
  int imported = -1;
};

// Assumes the record has an entry for the type; the lookup result is dereferenced without a check.
void SetEntry(TUserAccountImport& record, const TParamTypeDef& type, const std::string& value) {
  record.ParamsInfo().FindByParamType(type.InstanceID())->ValueAsString = value;
}

void DropEntry(TUserAccountImport& record, const TParamTypeDef& type) {
  // Removes the record's entry for the type, making the record lack a parameter that its role
  // needs.
  record.ParamsInfo().Remove(*record.ParamsInfo().FindByParamType(type.InstanceID()));
}

// ---- classification ----------------------------------------------------------------

TEST(ClassifyImportTest, CountsAndKindsOfEachRecord) {
  // The trailing comments give the expected kind of each record; empty names and logins are
  // accepted, and an existing account name wins over a clashing login.
  TImportModel m;
  m.Record("newcomer", "newcomer", "pw");                                    // added
  m.Record("alice", "alice", "other");                                       // updated
  m.Record("ALICE", "x", "y");                                               // name compared exactly: added
  m.Record("eve", "bob", "bob-pw");                                          // login of bob: rejected
  m.Record("eve2", "Bob", "bob-pw");                                         // login compared exactly: added
  m.Record("alice", "alice", "pw").detApplicationRoleID = Id(0x99);          // existing but invalid: rejected
  DropEntry(m.Record("frank", "frank", "pw"), m.Type("count"));              // missing entry: rejected
  m.Record("", "", "").detApplicationRoleID = m.boss->InstanceID();          // empty name and login, boss: added
  m.Record("bob", "bob", "bob-pw");                                          // name wins over login: updated

  const TImportRecordKind expected[] = {
      TImportRecordKind::irkAdded,    TImportRecordKind::irkUpdated,  TImportRecordKind::irkAdded,
      TImportRecordKind::irkRejected, TImportRecordKind::irkAdded,    TImportRecordKind::irkRejected,
      TImportRecordKind::irkRejected, TImportRecordKind::irkAdded,    TImportRecordKind::irkUpdated};
  ASSERT_EQ(m.records.Count(), 9);
  // Each record is classified on its own against the unchanged model.
  for (int i = 0; i < m.records.Count(); ++i)
    EXPECT_EQ(ClassifyImportRecord(m.model, m.records.Items(i)), expected[i]) << "record " << i;

  int added = -1, updated = -1, rejected = -1;
  // Sums the kinds: added are records 0, 2, 4 and 7, updated 1 and 8, rejected 3, 5 and 6.
  ClassifyImport(m.model, m.records, added, updated, rejected);
  EXPECT_EQ(added, 4);
  EXPECT_EQ(updated, 2);
  EXPECT_EQ(rejected, 3);
  // Classification alone neither adds accounts nor marks the model modified.
  EXPECT_EQ(m.model.UserAccounts().Count(), 2);
  EXPECT_FALSE(m.model.Modified());
}

// ---- the log of one record -----------------------------------------------------------

struct LogCase {
  // The case name shown by SCOPED_TRACE when a check fails.
  const char* title;
  // Adds the case's records to a fresh model.
  void (*prepare)(TImportModel& m);
  // The exact log lines the import must produce.
  std::vector<std::string> log;
  // The count that ImportAccounts must return.
  int imported;
};

// Every record's log starts with this line: a four-digit record number, dashes, then the account
// name.
const std::string kHeader1 = "0001 ------------ Import účtu ";

TEST(ImportAccountsTest, LogOfEachOutcome) {
  // An existing account is reported with an extra line before the outcome, and a failed conversion
  // reports the converter's own message after the failure prefix.
  const LogCase cases[] = {
      {"new account", [](TImportModel& m) { m.Record("carol", "carol", "pw"); },
       {kHeader1 + "carol", "Účet byl naimportován"}, 1},
      {"existing account replaced", [](TImportModel& m) { m.Record("alice", "alice2", "pw"); },
       {kHeader1 + "alice", "Účet již existuje", "Účet byl aktualizován"}, 1},
      {"login of another account", [](TImportModel& m) { m.Record("eve", "bob", "bob-pw"); },
       {kHeader1 + "eve", "Účet obsahuje již existující kombinaci uživ.jména a hesla. Import se nezdařil."}, 0},
      {"missing parameter entry", [](TImportModel& m) { DropEntry(m.Record("carol", "c", "p"), m.Type("limit")); },
       {kHeader1 + "carol",
        "Účet se nepodařilo naimportovat: Import neobsahuje referenci na v3echnz pot5ebn0 tzpz parametru"},
       0},
      {"unknown role", [](TImportModel& m) { m.Record("carol", "c", "p").detApplicationRoleID = Id(0x99); },
       {kHeader1 + "carol", "Účet se nepodařilo naimportovat: Import obsahuje referenci na neexistující roli"}, 0},
      {"unknown parameter type",
       [](TImportModel& m) { m.Record("carol", "c", "p").AddParamInfo(Id(0x98), "ghost", "1"); },
       {kHeader1 + "carol",
        "Účet se nepodařilo naimportovat: Import obsahuje referenci na neexistující typ parametru"},
       0},
      {"value that does not convert", [](TImportModel& m) { SetEntry(m.Record("carol", "c", "p"), m.Type("count"), "12x"); },
       {kHeader1 + "carol", "Účet se nepodařilo naimportovat: '12x' is not a valid integer value"}, 0},
      {"existing account, bad value",
       [](TImportModel& m) { SetEntry(m.Record("alice", "a", "p"), m.Type("since"), "31.2.2024"); },
       {kHeader1 + "alice", "Účet již existuje",
        "Účet se nepodařilo aktualizovat: '31.2.2024' is not a valid date and time"},
       0},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh model per case, so the records of one case cannot affect another.
    TImportModel m;
    c.prepare(m);
    EXPECT_EQ(m.Import(), c.log);
    EXPECT_EQ(m.imported, c.imported);
    // No case, successful or not, may leave two elements with the same identity.
    EXPECT_FALSE(m.model.HasDuplicateIDs());
  }
}

// Numbering counts every record, the failed ones included, and a failure does not stop the records
// after it.
TEST(ImportAccountsTest, NumbersRecordsAndGoesOnAfterFailures) {
  TImportModel m;
  m.Record("eve", "bob", "bob-pw");
  DropEntry(m.Record("frank", "f", "p"), m.Type("count"));
  m.Record("carol", "carol", "pw");
  // The second carol matches the account the third record has just added and updates it.
  m.Record("carol", "carol", "pw2");  // the account just imported is replaced
  const std::vector<std::string> expected = {
      "0001 ------------ Import účtu eve",
      "Účet obsahuje již existující kombinaci uživ.jména a hesla. Import se nezdařil.",
      "0002 ------------ Import účtu frank",
      "Účet se nepodařilo naimportovat: Import neobsahuje referenci na v3echnz pot5ebn0 tzpz parametru",
      "0003 ------------ Import účtu carol",
      "Účet byl naimportován",
      "0004 ------------ Import účtu carol",
      "Účet již existuje",
      "Účet byl aktualizován",
  };
  EXPECT_EQ(m.Import(), expected);
  // The add and the update both count, giving 2; the model then holds alice, bob and carol.
  EXPECT_EQ(m.imported, 2);
  ASSERT_EQ(m.model.UserAccounts().Count(), 3);
  EXPECT_EQ(m.FindAccount("carol")->Password, "pw2");
  // Both carol records use the clerk role, so the clerk holds alice and a single carol.
  EXPECT_EQ(m.clerk->UserAccounts().Count(), 2);
}

// ---- the model afterwards ----------------------------------------------------------

TEST(ImportAccountsTest, NewAccountTakesRecordValuesAndOwnIdentity) {
  TImportModel m;
  TUserAccountImport& record = m.Record("carol", "carol", "pw");
  m.Import();

  TUserAccount* carol = m.FindAccount("carol");
  ASSERT_NE(carol, nullptr);
  EXPECT_EQ(carol->Username, "carol");
  EXPECT_EQ(carol->Password, "pw");
  EXPECT_EQ(carol->CatalogName, "CAT_carol");
  EXPECT_EQ(carol->AccountE_mail, "carol@import.cz");
  EXPECT_FALSE(carol->InstanceID().empty());
  // The new account gets a fresh identity, not the record's.
  EXPECT_NE(carol->InstanceID(), record.InstanceID());
  EXPECT_EQ(carol->Role(), m.clerk);
  EXPECT_EQ(carol->detApplicationRoleID, m.clerk->InstanceID());
  EXPECT_TRUE(m.clerk->UserAccounts().Contains(*carol));
  // Every parameter of the role has a value; the filter parameter had no
  // entry and stays without a value.
  ASSERT_EQ(carol->ParameterValues.Count(), 6);
  ASSERT_NE(carol->ParameterValues.FindParam("od"), nullptr);
  EXPECT_EQ(carol->ParameterValues.FindParam("od")->Value, "");
  EXPECT_FALSE(m.model.HasDuplicateIDs());
  // A successful import leaves the model marked modified.
  EXPECT_TRUE(m.model.Modified());
}

TEST(ImportAccountsTest, ReplacedAccountIsGoneAndNewOneTakesItsPlaceInTheRole) {
  TImportModel m;
  const std::string oldID = m.alice->InstanceID();
  TUserAccountImport& record = m.Record("alice", "alice", "new-pw");
  // Moving alice to the boss role tests that the replacement is relinked under its new role.
  record.detApplicationRoleID = m.boss->InstanceID();
  m.Import();

  ASSERT_EQ(m.model.UserAccounts().Count(), 2);
  // The new account keeps the identity that logins of the old one carry.
  TUserAccount* alice = m.FindAccount("alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_NE(alice, m.bob);
  // The replacement takes over the old account's identity and is found by it.
  EXPECT_EQ(alice->InstanceID(), oldID);
  EXPECT_EQ(m.model.UserAccounts().FindByInstanceID(oldID), alice);
  // Bob stays at index 0; the replacement is appended at the end.
  EXPECT_EQ(&m.model.UserAccounts().Items(1), alice);  // moved to the end
  EXPECT_EQ(alice->Password, "new-pw");
  EXPECT_EQ(alice->Role(), m.boss);
  // The clerk loses alice and the boss holds bob and the new alice.
  EXPECT_EQ(m.clerk->UserAccounts().Count(), 0);
  EXPECT_EQ(m.boss->UserAccounts().Count(), 2);
  // The boss's items have no parameters, so the record's entries set nothing.
  EXPECT_EQ(alice->ParameterValues.Count(), 0);
  EXPECT_FALSE(m.model.HasDuplicateIDs());
}

TEST(ImportAccountsTest, FailedRecordsLeaveTheModelAsItWas) {
  TImportModel m;
  // Four records: alice's update fails on "lots" as a float, carol's count "x" fails although her
  // empty Boolean converts, and dave fails validation with an empty role.
  SetEntry(m.Record("alice", "a", "p"), m.Type("limit"), "lots");  // fails after linking under the role
  SetEntry(m.Record("carol", "c", "p"), m.Type("active"), "");     // fine: empty Boolean is false
  SetEntry(m.records.Items(1), m.Type("count"), "x");              // ... but this fails
  m.Record("dave", "d", "p").detApplicationRoleID = "";            // fails validation
  const std::string aliceID = m.alice->InstanceID();
  // Captured before the import to show that alice's values are untouched afterwards.
  const std::string aliceCount = m.alice->ParameterValues.FindParam("count")->Value;

  m.Import();
  // Nothing is imported, and order, identities, passwords, values, role membership and the
  // modified flag all stay as they were.
  EXPECT_EQ(m.imported, 0);
  ASSERT_EQ(m.model.UserAccounts().Count(), 2);
  EXPECT_EQ(&m.model.UserAccounts().Items(0), m.alice);
  EXPECT_EQ(&m.model.UserAccounts().Items(1), m.bob);
  EXPECT_EQ(m.alice->InstanceID(), aliceID);
  EXPECT_EQ(m.alice->Password, "alice-pw");
  EXPECT_EQ(m.alice->ParameterValues.FindParam("count")->Value, aliceCount);
  EXPECT_EQ(m.clerk->UserAccounts().Count(), 1);
  EXPECT_TRUE(m.clerk->UserAccounts().Contains(*m.alice));
  EXPECT_EQ(m.boss->UserAccounts().Count(), 1);
  EXPECT_FALSE(m.model.Modified());
  EXPECT_FALSE(m.model.HasDuplicateIDs());
}

TEST(ImportAccountsTest, ModelWithRepeatedIdentitiesRefusesEveryRecord) {
  TImportModel m;
  // Two elements added with the same number 0x90 give the model a repeated identity before the
  // import.
  AddLoaded<TUserOverride_EvidenceItem>(m.model, 0x90);
  AddLoaded<TUserOverride_EvidenceItem>(m.model, 0x90);
  // Reset so the check below shows that the refused import did not mark the model modified.
  m.model.SetModified(false);
  m.Record("carol", "carol", "pw");
  const std::vector<std::string> expected = {kHeader1 + "carol",
                                             "Účet se nepodařilo naimportovat: Import vytvořil duplictní IDy instancí"};
  EXPECT_EQ(m.Import(), expected);
  EXPECT_EQ(m.imported, 0);
  EXPECT_EQ(m.model.UserAccounts().Count(), 2);
  EXPECT_EQ(m.clerk->UserAccounts().Count(), 1);
  EXPECT_FALSE(m.model.Modified());
}

TEST(ImportAccountsTest, RefusalToAddTheAccountFailsOnlyThatRecord) {
  TImportModel m;
  // The previous handler is kept and called for every add that is not vetoed, so normal adds
  // behave as before.
  auto chained = m.model.OnBeforeAdd;
  bool refuse = true;
  m.model.OnBeforeAdd = [&](T_V_AbstractDataList& list, T_V_DataElement& element) {
    if (refuse && dynamic_cast<TUserAccount*>(&element)) {
      // Only the first account add is vetoed; the flag lets dave's add through.
      refuse = false;
      throw std::runtime_error("vetoed");
    }
    if (chained) chained(list, element);
  };
  m.Record("carol", "carol", "pw");
  m.Record("dave", "dave", "pw");
  const std::vector<std::string> expected = {kHeader1 + "carol", "Účet se nepodařilo naimportovat: vetoed",
                                             "0002 ------------ Import účtu dave", "Účet byl naimportován"};
  // The veto's message appears in carol's failure line, and dave is still imported as record 2.
  EXPECT_EQ(m.Import(), expected);
  EXPECT_EQ(m.imported, 1);
  EXPECT_EQ(m.FindAccount("carol"), nullptr);
  EXPECT_NE(m.FindAccount("dave"), nullptr);
}

// ---- parameter values from text ------------------------------------------------------

struct ValueCase {
  // The data type the text is converted by.
  TFieldType type;
  // The input text.
  const char* text;
  // In the conversion test the stored text expected, with empty meaning a null value; in the
  // failure test the expected error message.
  const char* value;
};

TEST(ParamValueFromTextTest, ConvertsByDataType) {
  // Numbers are trimmed, Booleans accept words and any non-zero number as true, dates accept
  // d.m.yyyy or the stored ISO form, strings keep their spaces, and the large-integer type keeps
  // "12x" unchanged.
  const ValueCase cases[] = {
      {TFieldType::ftInteger, "42", "42"},
      {TFieldType::ftSmallint, " -7", "-7"},
      {TFieldType::ftWord, "65535", "65535"},
      {TFieldType::ftAutoInc, "3", "3"},
      {TFieldType::ftInteger, "", ""},
      {TFieldType::ftBoolean, "Ano", "True"},
      {TFieldType::ftBoolean, "ne", "False"},
      {TFieldType::ftBoolean, "true", "True"},
      {TFieldType::ftBoolean, "yes", "True"},
      {TFieldType::ftBoolean, "7", "True"},
      {TFieldType::ftBoolean, "0", "False"},
      {TFieldType::ftBoolean, "", "False"},
      {TFieldType::ftFloat, "2.5", "2.5"},
      {TFieldType::ftFloat, " 2.5 ", "2.5"},
      {TFieldType::ftCurrency, "1,25", "1.25"},  // the system's separator
      {TFieldType::ftBCD, "-1e3", "-1000"},
      {TFieldType::ftFloat, "", ""},
      {TFieldType::ftDate, "1.3.2024", "2024-03-01"},
      {TFieldType::ftDate, "2024-03-01", "2024-03-01"},  // as accounts keep it
      {TFieldType::ftDateTime, "1.3.2024 10:30", "2024-03-01 10:30:00"},
      {TFieldType::ftDateTime, "", ""},
      {TFieldType::ftTime, "10:30", "10:30"},
      {TFieldType::ftString, " Praha ", " Praha "},
      {TFieldType::ftLargeint, "12x", "12x"},
  };
  for (const ValueCase& c : cases) {
    // Names the data type by its numeric value and the input in quotes, so a failing case can be
    // identified.
    SCOPED_TRACE("type " + std::to_string(static_cast<int>(c.type)) + " '" + c.text + "'");
    TAccountParameter param;
    param.Name = "p";
    // A value set beforehand shows that a successful conversion replaces it, including with an
    // empty value.
    param.Value = "old";
    SetParamValueFromText(param, c.type, c.text);
    EXPECT_EQ(param.DataType, c.type);
    EXPECT_EQ(param.Value, c.value);
    // ParamValueFromText gives a null value exactly when the expected stored text is empty.
    EXPECT_EQ(ParamValueFromText(c.type, c.text).IsNull(), std::string(c.value).empty());
  }
}

TEST(ParamValueFromTextTest, TextThatDoesNotConvertFailsAndLeavesTheParameter) {
  const ValueCase cases[] = {
      {TFieldType::ftInteger, "12x", "'12x' is not a valid integer value"},
      {TFieldType::ftSmallint, " ", "' ' is not a valid integer value"},
      {TFieldType::ftFloat, "1.2.3", "'1.2.3' is not a valid floating point value"},
      {TFieldType::ftDate, "31.2.2024", "'31.2.2024' is not a valid date and time"},
      {TFieldType::ftDateTime, "zítra", "'zítra' is not a valid date and time"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    TAccountParameter param;
    param.Value = "old";
    try {
      // Each text must raise EConvertError; reaching the next line means no error was raised.
      SetParamValueFromText(param, c.type, c.text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.value);
    }
    // A failed conversion changes neither the value nor the data type, which stays ftUnknown.
    EXPECT_EQ(param.Value, "old");
    EXPECT_EQ(param.DataType, TFieldType::ftUnknown);
  }
}

TEST(ImportAccountsTest, SetsEachParameterByItsTypesDataType) {
  TImportModel m;
  TUserAccountImport& record = m.Record("carol", "carol", "pw");
  SetEntry(record, m.Type("active"), "ne");
  // The definition's own data type differs: the parameter type's one counts.
  for (int i = 0; i < m.model.ParamDefs().Count(); ++i) m.model.ParamDefs().Items(i).ParamDataType = TFieldType::ftString;
  m.Import();
  TUserAccount* carol = m.FindAccount("carol");
  ASSERT_NE(carol, nullptr);
  struct Expected { const char* name; TFieldType type; const char* value; };
  // Each value converts by its type's data type; "ne" becomes False, and the date is stored in ISO
  // form.
  const Expected expected[] = {{"count", TFieldType::ftInteger, "12"},   {"active", TFieldType::ftBoolean, "False"},
                               {"limit", TFieldType::ftFloat, "2.5"},    {"since", TFieldType::ftDate, "2024-03-01"},
                               {"branch", TFieldType::ftString, "Praha"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const TAccountParameter* p = carol->ParameterValues.FindParam(e.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataType, e.type);
    EXPECT_EQ(p->Value, e.value);
  }
}

}  // namespace
}  // namespace vorlin
