// Per-account parameter values and the exchange form of accounts.
#include <gtest/gtest.h>

#include <functional>

#include "common/model/StreamPers.h"
#include "common/model/ZMXMLVisited.h"
#include "tests/objmodel/ObjModelFixtures.h"

namespace vorlin::testing {
namespace {

// Names joined by commas in list order, for example "BRANCH,od.DateTime,warehouse"; an account
// with no values gives an empty string.
std::string ValueNames(const TUserAccount& account) {
  std::string names;
  for (int i = 0; i < account.ParameterValues.Count(); ++i)
    names += (names.empty() ? "" : ",") + account.ParameterValues[i].Name;
  return names;
}

// Types and sizes are set on the role's parameters before rebuilding, so a newly added value must
// copy them from the role parameter.
TEST(RebuildParameterValues, ReconcilesWithTheRolesParameters) {
  TSampleModel s;
  s.branch->ParamDataType = TFieldType::ftString;
  s.branch->ParamSize = 12;
  s.warehouse->ParamDataType = TFieldType::ftInteger;
  s.warehouse->ParamPrecision = 10;
  TAccountParameter& kept = s.alice->ParameterValues.Add();
  kept.Name = "BRANCH";
  kept.Value = "Brno";
  s.alice->ParameterValues.Add().Name = "stale";

  s.alice->RebuildParameterValues();
  // The existing "BRANCH" entry stays with its own spelling and value, "stale" is dropped, and the
  // missing role parameters are added.
  EXPECT_EQ(ValueNames(*s.alice), "BRANCH,od.DateTime,warehouse");
  EXPECT_EQ(s.alice->ParameterValues[0].Value, "Brno");  // an existing value is kept
  const TAccountParameter* added = s.alice->ParameterValues.FindParam("warehouse");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->DataType, TFieldType::ftInteger);
  EXPECT_EQ(added->Precision, 10);
  EXPECT_EQ(added->Value, "");
  EXPECT_EQ(s.alice->ParameterValues.FindParam("od.DateTime")->DataType, TFieldType::ftUnknown);

  s.alice->RebuildParameterValues();  // nothing more to do
  EXPECT_EQ(ValueNames(*s.alice), "BRANCH,od.DateTime,warehouse");

  s.carol->ParameterValues.Add().Name = "branch";
  // An entry that was already there is removed as well.
  s.carol->RebuildParameterValues();  // no role: no values
  EXPECT_EQ(s.carol->ParameterValues.Count(), 0);
}

// Only per-account parameters are exported, one entry per parameter type; the filter parameter set
// below does not appear in the record.
TEST(ExportTo, CopiesTheAccountAndItsPerAccountValuesByType) {
  TSampleModel s;
  s.alice->AccountE_mail = "alice@example.com";
  s.alice->CatalogName = "shop2";
  s.alice->RebuildParameterValues();
  s.alice->ParameterValues.FindParam("branch")->Value = "Brno";
  s.alice->ParameterValues.FindParam("warehouse")->Value = "7";
  s.alice->ParameterValues.FindParam("od.DateTime")->Value = "2020-01-01";  // a filter parameter

  TUserAccountImport record;
  s.alice->ExportTo(record);
  EXPECT_EQ(record.AccountName, "alice");
  EXPECT_EQ(record.Username, "alice");
  EXPECT_EQ(record.Password, "alice-pw");
  EXPECT_EQ(record.AccountE_mail, "alice@example.com");
  EXPECT_EQ(record.CatalogName, "shop2");
  EXPECT_EQ(record.detApplicationRoleID, s.clerk->InstanceID());
  // The record gets a new identity of its own, 38 characters long, not the account's.
  EXPECT_NE(record.InstanceID(), s.alice->InstanceID());
  EXPECT_EQ(record.InstanceID().size(), 38u);
  // branch and warehouse share the per-account type: the first value wins.
  ASSERT_EQ(record.ParamsInfo().Count(), 1);
  const TUserAccountParamInfo& info = record.ParamsInfo().Items(0);
  EXPECT_EQ(info.detParamTypeDefID, s.accountType->InstanceID());
  EXPECT_EQ(info.ParamTypeName, "branch");
  EXPECT_EQ(info.ValueAsString, "Brno");
}

TEST(ExportTo, WritesTheExchangeListWithItsEntries) {
  TSampleModel s;
  s.alice->RebuildParameterValues();
  s.alice->ParameterValues.FindParam("branch")->Value = "Brno";
  TUserAccountImportList list;
  auto record = std::make_unique<TUserAccountImport>();
  s.alice->ExportTo(*record);
  record->AddParamInfo(Id(0x99), "extra", "x");  // sorted by type identity
  list.Add(std::move(record));

  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("TUserAccountImportList");
  // The list's element class and count go into attributes, each item into a child named without
  // the leading T, and the parameter entries into a nested list under AccountParamsInfo.
  list.SaveToXML(node);
  EXPECT_STREQ(node.attribute("ElementClass").value(), "TUserAccountImport");
  EXPECT_EQ(node.attribute("Count").as_int(), 1);
  pugi::xml_node item = node.child("UserAccountImport");
  EXPECT_STREQ(item.child_value("Username"), "alice");
  pugi::xml_node params = item.child("AccountParamsInfo");
  EXPECT_STREQ(params.attribute("ElementClass").value(), "TUserAccountParamInfo");
  EXPECT_EQ(params.attribute("Count").as_int(), 2);

  TUserAccountImportList loaded;
  // Loading the written node back must restore the item and both parameter entries in the same
  // order.
  loaded.LoadFromXML(node);
  ASSERT_EQ(loaded.Count(), 1);
  const TUserAccountParamInfoList& entries = loaded.Items(0).ParamsInfo();
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(entries.Items(0).detParamTypeDefID, s.accountType->InstanceID());
  EXPECT_EQ(entries.Items(0).ValueAsString, "Brno");
  EXPECT_EQ(entries.Items(1).ParamTypeName, "extra");
}

// Each case starts from a valid record and changes one thing. The role must exist in the model,
// and a cleared identity counts as unknown. Every parameter type named must exist, and every
// parameter type the role needs must be present.
TEST(Validate, ChecksRoleAndParameterTypesAgainstTheModel) {
  TSampleModel s;
  struct Case {
    const char* name;
    std::function<void(TUserAccountImport&)> change;
    const char* error;  // none: valid
  };
  const Case cases[] = {
      {"complete", [](TUserAccountImport&) {}, nullptr},
      {"unknown role", [](TUserAccountImport& r) { r.detApplicationRoleID = Id(0x404); },
       "Import obsahuje referenci na neexistující roli"},
      {"no role", [](TUserAccountImport& r) { r.detApplicationRoleID.clear(); },
       "Import obsahuje referenci na neexistující roli"},
      {"unknown type", [](TUserAccountImport& r) { r.AddParamInfo(Id(0x405), "ghost", "1"); },
       "Import obsahuje referenci na neexistující typ parametru"},
      {"missing type", [](TUserAccountImport& r) { r.ParamsInfo().DeleteAll(); },
       "Import neobsahuje referenci na v3echnz pot5ebn0 tzpz parametru"},
  };
  for (const Case& c : cases) {
    TUserAccountImport record;
    record.detApplicationRoleID = s.clerk->InstanceID();
    record.AddParamInfo(s.accountType->InstanceID(), "branch", "Brno");
    c.change(record);
    if (!c.error) {
      EXPECT_NO_THROW(record.Validate(s.model)) << c.name;
      continue;
    }
    // try and catch so the message text can be compared; a record that passes adds a failure, and
    // an exception of another type leaves the test.
    try {
      record.Validate(s.model);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
  }
  // A role without per-account parameters needs no entries.
  auto lonely = std::make_unique<TApplicationRole>();
  // The role needs an identity before it is added to the model; AddLoaded returns the role as
  // stored there, and its identity is what the record refers to.
  lonely->CreateInstanceID(true);
  TUserAccountImport record;
  record.detApplicationRoleID = AddLoaded(s.model, std::move(lonely)).InstanceID();
  EXPECT_NO_THROW(record.Validate(s.model));
}

// A carrier record of a parameter collection with one item, whose
// properties writeItem writes.
void WriteParameterRecord(TStream& stream, const std::function<void(TValueWriter&)>& writeItem) {
  // Writes a signature, the class name, an empty short string, then the short string Persistent
  // followed by a collection holding one item. The four list ends close the item, the collection,
  // the property list and the child list. The position is reset to 0 so the reader starts at the
  // beginning.
  TValueWriter w(stream);
  w.WriteSignature();
  w.WriteShortStr("TCarrier");
  w.WriteShortStr("");
  w.WriteShortStr("Persistent");
  w.WriteCollectionBegin();
  w.WriteListBegin();
  writeItem(w);
  w.WriteListEnd();  // item
  w.WriteListEnd();  // collection
  w.WriteListEnd();  // properties
  w.WriteListEnd();  // children
  stream.SetPosition(0);
}

// Parameter values as the data layer writes them: the value is a variant, so
// a record may hold any scalar type for it; the account keeps its text.
TEST(AccountParameterRecord, ValueOfAnyScalarTypeIsReadAsText) {
  struct Case {
    const char* name;
    std::function<void(TValueWriter&)> writeValue;
    const char* text;  // nullptr: the record is refused
  };
  // Any scalar value type is read into the text value: numbers print without trailing zeros, and a
  // currency of 123456 reads as 12.3456, four decimal places. A whole date gives a date only and a
  // half day adds 12:00:00, while null gives empty text. A date too large, an infinite float and
  // binary data make the load fail.
  const Case cases[] = {
      {"int8", [](TValueWriter& w) { w.WriteInteger(-5); }, "-5"},
      {"int32", [](TValueWriter& w) { w.WriteInteger(70000); }, "70000"},
      {"int64", [](TValueWriter& w) { w.WriteInteger(int64_t{1} << 40); }, "1099511627776"},
      {"extended", [](TValueWriter& w) { w.WriteFloat(2.5); }, "2.5"},
      {"single", [](TValueWriter& w) { w.WriteSingle(0.25f); }, "0.25"},
      {"currency", [](TValueWriter& w) { w.WriteCurrency(123456); }, "12.3456"},
      {"date", [](TValueWriter& w) { w.WriteDate(46004.0); }, "2025-12-13"},
      {"date and time", [](TValueWriter& w) { w.WriteDate(46004.5); }, "2025-12-13 12:00:00"},
      {"true", [](TValueWriter& w) { w.WriteBoolean(true); }, "True"},
      {"null", [](TValueWriter& w) { w.WriteValueType(TValueType::Null); }, ""},
      {"wide string", [](TValueWriter& w) { w.WriteWideString("Žďár"); }, "Žďár"},
      {"date beyond year 9999", [](TValueWriter& w) { w.WriteDate(1e300); }, nullptr},
      {"extended infinity", [](TValueWriter& w) { w.WriteFloat(HUGE_VAL); }, nullptr},
      {"binary", [](TValueWriter& w) { w.WriteBinary(std::vector<uint8_t>{1, 2}); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    // Name and DataType precede the value in every record; only the Value property changes from
    // case to case.
    WriteParameterRecord(stream, [&](TValueWriter& w) {
      w.WriteShortStr("Name");
      w.WriteWideString("pobocka");
      w.WriteShortStr("DataType");
      w.WriteIdent("ftInteger");
      w.WriteShortStr("Value");
      c.writeValue(w);
    });
    TAccountParameters params;
    // A refused record makes the whole load throw EReadError.
    if (!c.text) {
      EXPECT_THROW(Visited_LoadFromStream(stream, params), EReadError);
      continue;
    }
    Visited_LoadFromStream(stream, params);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0].Name, "pobocka");
    EXPECT_EQ(params[0].DataType, TFieldType::ftInteger);
    EXPECT_EQ(params[0].Value, c.text);
  }
}

// Only Value takes any scalar type; Name given an integer is refused.
TEST(AccountParameterRecord, OtherTextPropertiesStillTakeOnlyText) {
  TMemoryStream stream;
  WriteParameterRecord(stream, [](TValueWriter& w) {
    w.WriteShortStr("Name");
    w.WriteInteger(7);
  });
  TAccountParameters params;
  EXPECT_THROW(Visited_LoadFromStream(stream, params), EReadError);
}

TEST(AccountParameterRecord, DatabaseParameterPropertiesAreReadAndWrittenBack) {
  TMemoryStream stream;
  WriteParameterRecord(stream, [](TValueWriter& w) {
    w.WriteShortStr("Attributes");
    w.WriteSet({"paSigned", "paNullable"});
    w.WriteShortStr("DataType");
    w.WriteIdent("ftFloat");
    w.WriteShortStr("Direction");
    w.WriteIdent("pdInputOutput");
    w.WriteShortStr("Name");
    w.WriteWideString("sleva");
    w.WriteShortStr("NumericScale");
    w.WriteInteger(2);
    w.WriteShortStr("Value");
    w.WriteFloat(0.5);
  });
  TAccountParameters params;
  Visited_LoadFromStream(stream, params);
  ASSERT_EQ(params.Count(), 1);
  const TAccountParameter& p = params[0];
  EXPECT_TRUE(p.Attributes.Contains(TParameterAttribute::paSigned));
  EXPECT_TRUE(p.Attributes.Contains(TParameterAttribute::paNullable));
  EXPECT_FALSE(p.Attributes.Contains(TParameterAttribute::paLong));
  EXPECT_EQ(p.Direction, TParameterDirection::pdInputOutput);
  EXPECT_EQ(p.NumericScale, 2);
  EXPECT_EQ(p.Value, "0.5");

  // Written back and read again, including through a copy.
  TAccountParameters copy;
  // Saving the copy and reading it again shows that Assign carries Attributes, Direction and
  // NumericScale along with the value.
  copy.Assign(params);
  TMemoryStream again;
  Visited_SaveToStream(again, copy);
  again.SetPosition(0);
  TAccountParameters reread;
  Visited_LoadFromStream(again, reread);
  ASSERT_EQ(reread.Count(), 1);
  EXPECT_EQ(reread[0].Attributes, p.Attributes);
  EXPECT_EQ(reread[0].Direction, TParameterDirection::pdInputOutput);
  EXPECT_EQ(reread[0].NumericScale, 2);

  // Defaults are not written: a value of this system's own stays as it was.
  TAccountParameters plain;
  TAccountParameter& own = plain.Add();
  own.Name = "x";
  TMemoryStream written;
  Visited_SaveToStream(written, plain);
  // The written bytes are searched as text for the property names; none of the three appears
  // because each is still at its default.
  std::string bytes(written.Bytes().begin(), written.Bytes().end());
  EXPECT_EQ(bytes.find("Attributes"), std::string::npos);
  EXPECT_EQ(bytes.find("Direction"), std::string::npos);
  EXPECT_EQ(bytes.find("NumericScale"), std::string::npos);
}

// A set member name the reader does not know makes the whole load fail, even next to a known
// member.
TEST(AccountParameterRecord, UnknownSetMemberIsRefused) {
  TMemoryStream stream;
  WriteParameterRecord(stream, [](TValueWriter& w) {
    w.WriteShortStr("Attributes");
    w.WriteSet({"paSigned", "paBogus"});
  });
  TAccountParameters params;
  EXPECT_THROW(Visited_LoadFromStream(stream, params), EReadError);
}

}  // namespace
}  // namespace vorlin::testing
