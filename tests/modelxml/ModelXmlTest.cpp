/*
 * Tests the model's XML persistence: saving a whole model, one element or an account import list
 * into a pugixml document, loading it back, and the document file helpers. Each test builds a
 * model, often the shared sample model, turns it to text with Text and reads it back with Parse.
 * It then compares either the exact text or the DefinitionBody stream image, so equal bodies show
 * that a load rebuilt the model, or left it untouched. The fixture resets the shared definition
 * connection first, because saving writes it and a whole-model load overwrites it. Failure cases
 * check both the exception message and that the model's body, counts and connection did not
 * change.
 */
#include "common/model/ObjModelXml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ZMXMLVisited.h"
#include "tests/objmodel/ObjModelFixtures.h"

namespace vorlin {
namespace {

using testing::Id;
using testing::TSampleModel;
namespace fs = std::filesystem;

// The definition connection manager is process-wide: every test starts from
// the same values.
class ModelXml : public ::testing::Test {
 protected:
  // These three values are the ones the expected document text spells out, and the ones the round
  // trip expects a load to write back.
  void SetUp() override { SetConnection(30, "rw", "ro"); }
  // A throwaway model is enough: DefinitionConnection hands back the shared manager, so writes
  // through the reference outlive probe and are seen by every other model.
  static void SetConnection(int timeout, const std::string& rw, const std::string& ro) {
    TInetMgrModel probe;
    TConnectionManager& c = probe.DefinitionConnection();
    c.CommandTimeout = timeout;
    c.RW_ConnectionString = rw;
    c.R_ConnectionString = ro;
  }
};

// A null target saves the whole model with Partial="False". An element or list target saves only
// that object, marked Partial="True".
std::string Text(const TInetMgrModel& model, const TPersistent* target = nullptr) {
  pugi::xml_document doc;
  SaveToXMLDocument(model, doc, target);
  return XMLDocumentText(doc);
}

// LoadXMLDocumentFromString throws EModelXmlError on text that is not well formed and leaves the
// document empty, so callers get either a whole document or an exception.
pugi::xml_document Parse(const std::string& text) {
  pugi::xml_document doc;
  LoadXMLDocumentFromString(doc, text);
  return doc;
}

// The definition body as the model files hold it: every persisted
// definition property of every element, in list order.
std::string DefinitionBody(const TInetMgrModel& model) {
  TMemoryStream image;
  SaveDefinition(model, image);
  // The stream bytes are copied into a string so two bodies compare with EXPECT_EQ and a mismatch
  // prints the differing text.
  return std::string(image.Bytes().begin(), image.Bytes().end());
}

// Drops the built-in application types, which sort before the sample's own
// ones in documents but come first in the model's list.
void DropBuiltInTypes(TInetMgrModel& model) {
  // Deleting these types makes the sample's list order match the order a loaded document rebuilds,
  // so the copy's DefinitionBody can equal the sample's. An id that is not found is skipped.
  for (std::string_view id : {kApplicationTypeVelanID, kApplicationTypePemrakID, kApplicationTypeBorkanekID})
    if (T_V_DataElement* type = model.ApplicationTypes().FindByInstanceID(id)) type->Delete();
}

// The model is built with a single type so the whole document can be matched character for
// character. Even empty nested lists are written, with Count="0".
TEST_F(ModelXml, WholeModelDocumentText) {
  TInetMgrModel model;
  // ClearLists removes the built-in types, so the only type written is the one with Id(1).
  model.ClearLists();
  auto type = std::make_unique<TApplicationType>();
  type->SetInstanceID(Id(1));
  type->TypeName = "Shop";
  testing::AddLoaded(model, std::move(type));

  EXPECT_EQ(Text(model),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<Vorlin ModelEditMode=\"mdmLXR\" PersistenceVersion=\"18\" Partial=\"False\">\n"
            "  <Connection CommandTimeout=\"30\" RW_ConnectionString=\"rw\" R_ConnectionString=\"ro\" />\n"
            "  <ApplicationTypes ElementClass=\"TApplicationType\" Count=\"1\">\n"
            "    <ApplicationType>\n"
            "      <InstanceID>{00000000-0000-0000-0000-000000000001}</InstanceID>\n"
            "      <TypeName>Shop</TypeName>\n"
            "      <ParamTypeDefs ElementClass=\"TParamTypeDef\" Count=\"0\" />\n"
            "      <ApplicationRoles ElementClass=\"TApplicationRole\" Count=\"0\" />\n"
            "    </ApplicationType>\n"
            "  </ApplicationTypes>\n"
            "</Vorlin>\n");

  // In end-user mode the root is written empty: no Connection node and no definition lists.
  model.ModelEditMode = tModelEditMode::mdmEndUser;
  EXPECT_EQ(Text(model),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<Vorlin ModelEditMode=\"mdmEndUser\" PersistenceVersion=\"18\" Partial=\"False\" />\n");
}

// This is the full round trip: save the sample, load the text into a fresh model, and compare
// properties, relations and the re-saved text.
TEST_F(ModelXml, WholeModelRoundTripRebuildsEveryClassAndRelation) {
  TSampleModel sample;
  DropBuiltInTypes(sample.model);
  // A CRLF line break and lines with leading spaces check that multi-line text comes back
  // unchanged through XML whitespace handling.
  sample.invoices->ParametrizedSelectClause.SetText("select *\r\n  from invoice\r\n where d >= :od.DateTime");
  // Options() is cast to the visited-strings class to reach its Lines, which must also round-trip.
  TStringList& lines = static_cast<TZMQVisitedStrings*>(sample.accountType->Options())->Lines;
  lines.SetText("a=1\nb=2");
  std::string text = Text(sample.model);

  TInetMgrModel copy;
  // The copy starts at version 3 and the document is patched to 17. Reading 17 afterwards shows
  // the version comes from the document, not from the copy or the saved 18.
  copy.PersistenceVersion = 3;
  // The connection is cleared before loading, so the checks that follow show the load writes the
  // document's connection back.
  SetConnection(1, "", "");
  pugi::xml_document doc = Parse(text);
  doc.child("Vorlin").attribute("PersistenceVersion").set_value(17);
  LoadFromXMLDocument(copy, doc);

  EXPECT_EQ(copy.PersistenceVersion, 17);
  EXPECT_EQ(copy.DefinitionConnection().RW_ConnectionString, "rw");
  EXPECT_EQ(copy.DefinitionConnection().CommandTimeout, 30);
  // Equal bodies mean every persisted property of every element came back, in the same list order.
  EXPECT_EQ(DefinitionBody(copy), DefinitionBody(sample.model));
  // Saving the copy must give the same text, so nothing was dropped or added on the way in.
  EXPECT_EQ(Text(copy), text);

  // Relations are checked through the copy's own objects. Role(), ApplicationType() and the nested
  // lists must point at objects rebuilt from their saved ids.
  auto& invoices = static_cast<TEvidenceItem&>(*copy.EvidenceItems().FindByInstanceID(Id(0x40)));
  EXPECT_EQ(invoices.ParametrizedSelectClause.Text(), sample.invoices->ParametrizedSelectClause.Text());
  EXPECT_EQ(invoices.ParamDefs().Count(), 2);
  EXPECT_EQ(invoices.DetailPages().Count(), 1);
  EXPECT_EQ(invoices.Actions().Count(), 1);
  EXPECT_EQ(invoices.DetailPageSwitches().Count(), 1);
  ASSERT_NE(invoices.Role(), nullptr);
  EXPECT_EQ(invoices.Role()->RoleName, "clerk");
  EXPECT_EQ(invoices.Role()->ApplicationType()->TypeName, "Shop");
  // The Options lines of the parameter type with Id(0x31) must equal the lines set above.
  auto& branchType = static_cast<TParamTypeDef&>(*copy.ParamTypeDefs().FindByInstanceID(Id(0x31)));
  EXPECT_EQ(branchType.ParamDefs().Count(), 3);
  EXPECT_EQ(static_cast<TZMQVisitedStrings*>(branchType.Options())->Lines.Text(), lines.Text());
}

TEST_F(ModelXml, PartialWholeModelMergesAndNotPartialReplaces) {
  TSampleModel sample;
  pugi::xml_document roleDoc;
  SaveToXMLDocument(sample.model, roleDoc, sample.boss);  // "List" of one role, Partial True

  TSampleModel target;
  // Both edits must be undone by the load, because the role document carries the role together
  // with the evidence items it brings.
  target.boss->RoleName = "changed";
  target.report->EvidenceName = "changed";
  LoadFromXMLDocument(target.model, roleDoc);

  // The role and what it brings replace those of the same identity; the rest stays.
  EXPECT_EQ(target.model.ApplicationRoles().Count(), 2);
  // The counts stay the same: items with an identity already in the model replace it rather than
  // being added twice.
  EXPECT_EQ(target.model.EvidenceItems().Count(), 3);
  auto* boss = static_cast<TApplicationRole*>(target.model.ApplicationRoles().FindByInstanceID(Id(0x21)));
  EXPECT_EQ(boss->RoleName, "boss");
  ASSERT_EQ(boss->EvidenceItems().Count(), 1);
  EXPECT_EQ(boss->EvidenceItems().Items(0).EvidenceName, "Report");
  // After the load, the role's type link points at the target's own type object with Id(0x10).
  EXPECT_EQ(boss->ApplicationType(), target.model.ApplicationTypes().FindByInstanceID(Id(0x10)));

  // A whole document that is not partial leaves only what it holds, without
  // asking whether parameter types in use may go.
  auto orphan = std::make_unique<TEvidenceItem>();  // no role: outlives the roles' cascade
  // The orphan item and its parameter, which refers to accountType, make that type in use, so a
  // normal delete would have to ask.
  orphan->SetInstanceID(Id(0x90));
  auto param = std::make_unique<TParamDef>();
  param->SetInstanceID(Id(0x91));
  param->detEvidenceItemID = Id(0x90);
  param->detParamTypeDefID = target.accountType->InstanceID();
  testing::AddLoaded(target.model, std::move(orphan));
  testing::AddLoaded(target.model, std::move(param));
  // LinkAll resolves the det...ID fields, without which IsUsed would not see the new reference.
  target.model.LinkAll();
  ASSERT_TRUE(target.accountType->IsUsed());
  bool asked = false;
  // The handler records any question and answers no, so a load that asked would be refused.
  target.model.OnConfirm = [&](const std::string&) { return asked = true, false; };
  TInetMgrModel small;
  small.ClearLists();
  auto type = std::make_unique<TApplicationType>();
  type->SetInstanceID(Id(0x99));
  testing::AddLoaded(small, std::move(type));
  // The small document is whole (Partial="False") and holds one type with Id(0x99) and nothing
  // else.
  LoadFromXMLDocument(target.model, Parse(Text(small)));
  EXPECT_EQ(target.model.ApplicationTypes().Count(), 1);
  EXPECT_EQ(target.model.ApplicationRoles().Count(), 0);
  EXPECT_EQ(target.model.EvidenceItems().Count(), 0);
  EXPECT_EQ(target.model.UserAccounts().Count(), 0);
  EXPECT_FALSE(asked);
  // The load leaves the confirmation handler installed after replacing the lists.
  EXPECT_TRUE(static_cast<bool>(target.model.OnConfirm));
}

TEST_F(ModelXml, ElementDocument) {
  TSampleModel sample;
  pugi::xml_document doc;
  // An element target gives a root list node named "List", whose ElementClass is the element's
  // class.
  SaveToXMLDocument(sample.model, doc, sample.stock);
  pugi::xml_node root = doc.child("Vorlin");
  EXPECT_STREQ(root.attribute("Partial").value(), "True");
  pugi::xml_node list = root.child("List");
  EXPECT_STREQ(list.attribute("ElementClass").value(), "TEvidenceItem");
  EXPECT_STREQ(list.attribute("Count").value(), "1");
  EXPECT_STREQ(list.first_child().name(), "EvidenceItem");
  EXPECT_STREQ(list.first_child().child_value("EvidenceName"), "Stock");
  EXPECT_EQ(std::distance(list.children().begin(), list.children().end()), 1);

  std::string before = DefinitionBody(sample.model);
  sample.stock->EvidenceName = "edited";
  // Loading with the same target writes into that object, so the edited name goes back to "Stock".
  LoadFromXMLDocument(sample.model, doc, sample.stock);
  EXPECT_EQ(sample.stock->EvidenceName, "Stock");

  // A document of another class changes nothing.
  LoadFromXMLDocument(sample.model, doc, sample.page);
  // The body was taken before that edit, which the earlier load undid, so equality shows the page
  // target took nothing from the document.
  EXPECT_EQ(DefinitionBody(sample.model), before);
}

TEST_F(ModelXml, AccountListDocument) {
  TSampleModel sample;
  sample.model.ModelEditMode = tModelEditMode::mdmEndUser;
  // RebuildParameterValues fills alice's values so ExportTo gives a record with parameter infos,
  // as the assertion below requires.
  sample.alice->RebuildParameterValues();
  TUserAccountImportList records;
  // Add returns the new element through its base class, so it is cast back to receive the export.
  sample.alice->ExportTo(static_cast<TUserAccountImport&>(records.Add(std::make_unique<TUserAccountImport>())));
  ASSERT_GT(records.Items(0).ParamsInfo().Count(), 0);

  pugi::xml_document doc;
  // A list target names its node after the list's class, not "List" as for an element.
  SaveToXMLDocument(sample.model, doc, &records);
  pugi::xml_node root = doc.child("Vorlin");
  EXPECT_STREQ(root.attribute("ModelEditMode").value(), "mdmEndUser");
  EXPECT_STREQ(root.attribute("Partial").value(), "True");
  pugi::xml_node list = root.child("TUserAccountImportList");
  EXPECT_STREQ(list.attribute("ElementClass").value(), "TUserAccountImport");
  EXPECT_STREQ(list.attribute("Count").value(), "1");
  pugi::xml_node record = list.child("UserAccountImport");
  EXPECT_STREQ(record.child_value("Username"), "alice");
  EXPECT_STREQ(record.child("AccountParamsInfo").attribute("ElementClass").value(), "TUserAccountParamInfo");

  TUserAccountImportList loaded;
  // The document is written to text and parsed again, so the load reads only what text keeps. The
  // role comes back as the clerk's id.
  LoadFromXMLDocument(sample.model, Parse(XMLDocumentText(doc)), &loaded);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Items(0).Username, "alice");
  EXPECT_EQ(loaded.Items(0).detApplicationRoleID, sample.clerk->InstanceID());
  EXPECT_EQ(loaded.Items(0).ParamsInfo().Count(), records.Items(0).ParamsInfo().Count());

  // A document without the list's node loads nothing.
  TUserAccountImportList none;
  // A whole-model document has no TUserAccountImportList node.
  LoadFromXMLDocument(sample.model, Parse(Text(sample.model)), &none);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(ModelXml, ModeMismatchLeavesModelUnchanged) {
  TSampleModel lxr;
  // The document is saved in the default mode, mdmLXR, and loaded into an end-user model below.
  pugi::xml_document doc = Parse(Text(lxr.model));
  TSampleModel user;
  user.model.ModelEditMode = tModelEditMode::mdmEndUser;
  // Version 12 must survive: the failed load changes nothing, not even the version.
  user.model.PersistenceVersion = 12;
  std::string before = DefinitionBody(user.model);
  try {
    LoadFromXMLDocument(user.model, doc);
    // FAIL ends the test if the load returns, so the checks below run only after the exception.
    FAIL() << "loaded a document of another mode";
  } catch (const EModelXmlError& e) {
    EXPECT_STREQ(e.what(), "XML editor mismatch");
  }
  EXPECT_EQ(DefinitionBody(user.model), before);
  EXPECT_EQ(user.model.UserAccounts().Count(), 3);
  EXPECT_EQ(user.model.PersistenceVersion, 12);
}

TEST_F(ModelXml, UnsupportedTargets) {
  TSampleModel sample;
  TConnectionManager connection;
  TUserAccountImport record;  // an element without a top-level list in the model
  TStringList lines;          // neither element nor list
  struct Case {
    TPersistent* target;
    const char* message;
  };
  // One target of each kind: a non-element, an element with no top-level list, and a plain string
  // list. Every message has the form "XML persistence of <class> not supported".
  for (const Case& c : {Case{&connection, "XML persistence of TConnectionManager not supported"},
                        Case{&record, "XML persistence of TUserAccountImport not supported"},
                        Case{&lines, "XML persistence of TStringList not supported"}}) {
    pugi::xml_document doc;
    try {
      SaveToXMLDocument(sample.model, doc, c.target);
      ADD_FAILURE() << "saved " << c.message;
    } catch (const EModelXmlError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A failed save leaves the document empty.
    EXPECT_FALSE(doc.first_child());
    try {
      // Loading fails with the same message even from a valid whole-model document.
      LoadFromXMLDocument(sample.model, Parse(Text(sample.model)), c.target);
      ADD_FAILURE() << "loaded " << c.message;
    } catch (const EModelXmlError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(ModelXml, BrokenDocumentsLeaveModelUnchanged) {
  TSampleModel sample;
  std::string before = DefinitionBody(sample.model);

  pugi::xml_document doc;
  // The ApplicationTypes node is never closed, so parsing fails.
  EXPECT_THROW(LoadXMLDocumentFromString(doc, "<Vorlin ModelEditMode=\"mdmLXR\"><ApplicationTypes></Vorlin>"),
               EModelXmlError);
  EXPECT_FALSE(doc.first_child());
  // A well-formed document whose root is not Vorlin is refused.
  EXPECT_THROW(LoadFromXMLDocument(sample.model, Parse("<Other/>")), EModelXmlError);

  // Well-formed, but a nested list lies about its size after the types and
  // the connection were read: nothing of it may reach the model.
  std::string text = Text(sample.model);
  pugi::xml_document bad = Parse(text);
  // The connection is changed so the check below can show it was not applied, though it is read
  // before the broken list.
  bad.child("Vorlin").child("Connection").attribute("RW_ConnectionString").set_value("other");
  pugi::xml_node roles = bad.child("Vorlin").child("ApplicationTypes").child("ApplicationType").child("ApplicationRoles");
  // Count 7 does not match the one role node, and the visited-list reader throws its own error
  // type.
  roles.attribute("Count").set_value(7);
  EXPECT_THROW(LoadFromXMLDocument(sample.model, bad), EZMXmlVisitedError);
  EXPECT_EQ(DefinitionBody(sample.model), before);
  EXPECT_EQ(sample.model.UserAccounts().Count(), 3);
  EXPECT_EQ(sample.model.DefinitionConnection().RW_ConnectionString, "rw");
  // The clerk role's links to its evidence items are kept.
  EXPECT_EQ(sample.clerk->EvidenceItems().Count(), 2);
}

TEST_F(ModelXml, UnknownElementClassIsIgnored) {
  TInetMgrModel model;
  // Lists are picked by their ElementClass attribute, not by node name ("Roles" loads roles). The
  // unknown TGadget list and the editor list are skipped.
  LoadFromXMLDocument(model, Parse("<Vorlin ModelEditMode=\"mdmLXR\" PersistenceVersion=\"18\" Partial=\"False\">"
                                   "<Gadgets ElementClass=\"TGadget\" Count=\"1\"><Gadget/></Gadgets>"
                                   "<Editors ElementClass=\"TParamEditor\" Count=\"1\"><ParamEditor>"
                                   "<InstanceID>{4A73EC23-6DAB-41FC-8A39-15099BFBB2A7}</InstanceID>"
                                   "<EditorDescr>hijacked</EditorDescr></ParamEditor></Editors>"
                                   "<Roles ElementClass=\"TApplicationRole\" Count=\"1\"><ApplicationRole>"
                                   "<RoleName>r</RoleName></ApplicationRole></Roles>"
                                   "</Vorlin>"));
  EXPECT_EQ(model.ApplicationRoles().Count(), 1);
  // The built-in editors are not model data and are never replaced.
  EXPECT_EQ(model.ParamEditors().Count(), 5);
  for (int i = 0; i < model.ParamEditors().Count(); ++i)
    EXPECT_NE(model.ParamEditors().Items(i).EditorDescr, "hijacked");
}

TEST_F(ModelXml, DocumentFiles) {
  // The process id in the folder name keeps test processes that run at the same time apart.
  fs::path folder = fs::temp_directory_path() / ("modelxml-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::string file = (folder / "export.xml").string();
  TSampleModel sample;
  pugi::xml_document doc;
  SaveToXMLDocument(sample.model, doc);

  SaveXMLDocumentToFile(doc, file);
  // A new file is created readable and writable by its owner only.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Replacing keeps the permissions the file was given.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SaveXMLDocumentToFile(doc, file);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  pugi::xml_document read;
  LoadXMLDocumentFromFile(read, file);
  EXPECT_EQ(XMLDocumentText(read), XMLDocumentText(doc));
  // Only export.xml is in the folder, so replacing leaves no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // Saving into a parent folder that does not exist throws.
  EXPECT_THROW(SaveXMLDocumentToFile(doc, (folder / "missing" / "x.xml").string()), std::runtime_error);
  EXPECT_THROW(LoadXMLDocumentFromFile(read, (folder / "none.xml").string()), std::runtime_error);
  // The failed load empties read, which held a document before.
  EXPECT_FALSE(read.first_child());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vorlin
