// Arbitrary bytes as a model exchange document (the first byte picks the
// model's edit mode, the rest is the document), imported into a small sample
// model as a whole, into an element (a fresh one of the class the document
// names, and the model's own first element of that class) and into an
// account import list that already holds a record.
//
// An import may refuse the document only with the documented errors, and a
// refused import leaves the model (and the element or list) exactly as it
// was. What an import accepted must be stable: exporting it, importing that
// into a fresh target and exporting again gives the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ObjModelXml.h"
#include "common/model/UserObjects.h"
#include "common/model/ZMXMLVisited.h"
#include "tests/objmodel/ObjModelFixtures.h"

namespace {

using namespace vorlin;

[[noreturn]] void Fail(const char* what, const std::string& before, const std::string& after) {
  std::fprintf(stderr, "%s\n--- before:\n%s\n--- after:\n%s\n", what, before.c_str(), after.c_str());
  std::abort();
}

std::string ExportText(const TInetMgrModel& model, const TPersistent* target = nullptr) {
  pugi::xml_document document;
  SaveToXMLDocument(model, document, target);
  return XMLDocumentText(document);
}

// Everything the model persists: both file bodies, the exchange document
// (which alone carries the definition connection in every mode it writes)
// and the version.
std::string Snapshot(const TInetMgrModel& model) {
  TMemoryStream definition;
  TMemoryStream user;
  SaveDefinition(model, definition);
  SaveUser(model, user);
  std::string text(definition.Bytes().begin(), definition.Bytes().end());
  text.append(user.Bytes().begin(), user.Bytes().end());
  text += ExportText(model);
  text += "\nPersistenceVersion=" + std::to_string(model.PersistenceVersion);
  return text;
}

// Imports document into target; false when the import refused it with one of
// its documented errors. Any other exception escapes and is a finding.
bool Import(TInetMgrModel& model, const pugi::xml_document& document, TPersistent* target = nullptr) {
  try {
    LoadFromXMLDocument(model, document, target);
    return true;
  } catch (const EModelXmlError&) {
  } catch (const EZMXmlVisitedError&) {
  } catch (const EConvertError&) {
  }
  return false;
}

bool Parse(pugi::xml_document& document, std::string_view text) {
  try {
    LoadXMLDocumentFromString(document, text);
    return true;
  } catch (const EModelXmlError&) {
    return false;
  }
}

std::unique_ptr<TInetMgrModel> NewModel(tModelEditMode mode) {
  auto model = std::make_unique<TInetMgrModel>();
  model->ModelEditMode = mode;
  return model;
}

std::unique_ptr<T_V_DataElement> NewElement(const TClassInfo& cls) {
  std::unique_ptr<TPersistent> object = cls.Create ? cls.Create() : nullptr;
  auto* element = dynamic_cast<T_V_DataElement*>(object.get());
  if (!element) return nullptr;
  object.release();
  return std::unique_ptr<T_V_DataElement>(element);
}

// What was written, read into a fresh target and written again, must not
// change. makeTarget gives the fresh target in a fresh model.
template <class MakeTarget>
void CheckStable(tModelEditMode mode, const std::string& written, MakeTarget makeTarget) {
  pugi::xml_document again;
  if (!Parse(again, written)) Fail("written document does not parse", written, "");
  std::unique_ptr<TInetMgrModel> model = NewModel(mode);
  auto target = makeTarget(*model);
  if (!Import(*model, again, target.get())) Fail("written document refused", written, "");
  std::string rewritten = ExportText(*model, target ? target.get() : nullptr);
  if (rewritten != written) Fail("export, import, export changed the document", written, rewritten);
}

void FuzzWholeModel(tModelEditMode mode, const pugi::xml_document& document) {
  testing::TSampleModel sample;
  sample.model.ModelEditMode = mode;
  std::string before = Snapshot(sample.model);
  if (!Import(sample.model, document)) {
    std::string after = Snapshot(sample.model);
    if (after != before) Fail("refused import changed the model", before, after);
    return;
  }
  CheckStable(mode, ExportText(sample.model), [](TInetMgrModel&) { return std::unique_ptr<TPersistent>(); });
}

// The item class the document's "List" names, when the model has a list of
// it; else accounts.
const TClassInfo& ElementClassOf(const TInetMgrModel& model, const pugi::xml_document& document) {
  std::string_view name = document.child(kXmlDocumentRoot).child("List").attribute("ElementClass").value();
  for (int i = 0; i < model.ChildListCount(); ++i) {
    const TClassInfo* cls = model.ChildLists(i).ItemClass();
    if (cls && cls->Name == name && cls->Create) return *cls;
  }
  return TUserAccount::StaticClassInfo();
}

void FuzzFreshElement(tModelEditMode mode, const pugi::xml_document& document) {
  testing::TSampleModel sample;
  sample.model.ModelEditMode = mode;
  const TClassInfo& cls = ElementClassOf(sample.model, document);
  std::unique_ptr<T_V_DataElement> element = NewElement(cls);
  if (!element) return;
  std::string before = Snapshot(sample.model) + ExportText(sample.model, element.get());
  if (!Import(sample.model, document, element.get())) {
    std::string after = Snapshot(sample.model) + ExportText(sample.model, element.get());
    if (after != before) Fail("refused element import changed the element or the model", before, after);
    return;
  }
  CheckStable(mode, ExportText(sample.model, element.get()),
              [&cls](TInetMgrModel&) { return NewElement(cls); });
}

// The model's own element: a refused import must leave it as it was.
void FuzzExistingElement(tModelEditMode mode, const pugi::xml_document& document) {
  testing::TSampleModel sample;
  sample.model.ModelEditMode = mode;
  T_V_AbstractDataList* list = sample.model.TopLevelListFor(ElementClassOf(sample.model, document));
  if (!list || list->Count() == 0) return;
  std::string before = Snapshot(sample.model);
  if (Import(sample.model, document, &list->Items(0))) return;
  std::string after = Snapshot(sample.model);
  if (after != before) Fail("refused import changed the model's element", before, after);
}

void FuzzImportList(tModelEditMode mode, const pugi::xml_document& document) {
  testing::TSampleModel sample;
  sample.model.ModelEditMode = mode;
  TUserAccountImportList list;
  auto record = std::make_unique<TUserAccountImport>();
  sample.alice->ExportTo(*record);
  list.Add(std::move(record));
  std::string before = Snapshot(sample.model) + ExportText(sample.model, &list);
  if (!Import(sample.model, document, &list)) {
    std::string after = Snapshot(sample.model) + ExportText(sample.model, &list);
    if (after != before) Fail("refused list import changed the list or the model", before, after);
    return;
  }
  CheckStable(mode, ExportText(sample.model, &list),
              [](TInetMgrModel&) { return std::make_unique<TUserAccountImportList>(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tModelEditMode mode = (data[0] & 1) ? tModelEditMode::mdmEndUser : tModelEditMode::mdmLXR;
  pugi::xml_document document;
  if (!Parse(document, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))) return 0;
  FuzzWholeModel(mode, document);
  FuzzFreshElement(mode, document);
  FuzzExistingElement(mode, document);
  FuzzImportList(mode, document);
  return 0;
}
