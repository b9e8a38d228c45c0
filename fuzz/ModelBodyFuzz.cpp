// Arbitrary bytes as the body of one half of the application model: a valid
// header whose version the first byte picks (1 to 18, now and then 19), then
// the rest, from the third byte, as a stored body. The second byte picks the
// half (definition or user), the model's edit mode and whether the user half
// is read after a definition (so it is added to the lists, not replacing
// them). The body is read into a small sample model the way a model file is
// loaded: sections under the loading flag, then relations and after-load.
//
// Reading may fail only with the half's documented messages, leaving the
// lists as documented; what was read, written and read again into a fresh
// model, must write the very same bytes.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"
#include "tests/objmodel/ObjModelFixtures.h"

namespace {

using namespace vorlin;

struct TBodyCase {
  uint16_t version;
  TModelFileHalf half;
  tModelEditMode mode;
  bool definitionRead;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The first differing offset and the bytes around it, for triage.
void PrintDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  std::fprintf(stderr, "sizes %zu and %zu, first difference at %zu\n", a.size(), b.size(), at);
  for (const std::vector<uint8_t>* bytes : {&a, &b}) {
    size_t from = at > 48 ? at - 48 : 0;
    std::string text;
    for (size_t i = from; i < bytes->size() && i < at + 48; ++i)
      text += std::isprint((*bytes)[i]) ? static_cast<char>((*bytes)[i]) : '.';
    std::fprintf(stderr, "  %s\n", text.c_str());
  }
}

std::vector<uint8_t> BytesOf(const TMemoryStream& image) { return {image.Bytes().begin(), image.Bytes().end()}; }

std::vector<uint8_t> SaveHalf(const TInetMgrModel& model, TModelFileHalf half) {
  TMemoryStream image;
  if (half == TModelFileHalf::Definition)
    SaveDefinition(model, image);
  else
    SaveUser(model, image);
  return BytesOf(image);
}

// Reads image as a model file's half is read; rethrows what the reader raised.
void LoadHalf(TInetMgrModel& model, TMemoryStream& image, const TBodyCase& c) {
  try {
    T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
    if (c.half == TModelFileHalf::Definition)
      LoadDefinition(model, image);
    else
      LoadUser(model, image, c.definitionRead);
  } catch (...) {
    model.LinkAll();
    throw;
  }
  model.LinkAll();
  model.AfterLoadAll();
}

bool IsExpectedError(const EModelFileError& error, const TBodyCase& c) {
  std::string_view message = error.what();
  if (c.version > kModelFileVersion) return message == kModelFileTooNew;
  return message == ModelFileBodyError(c.half);
}

int PersistedItemCount(const TInetMgrModel& model) {
  int count = 0;
  for (int i = 0; i < model.ChildListCount(); ++i)
    if (model.ChildLists(i).Persisted()) count += model.ChildLists(i).Count();
  return count;
}

int UserItemCount(const TInetMgrModel& model) {
  return model.UserAccounts().Count() + model.UserOverrides_ApplicationRole().Count() +
         model.UserOverrides_EvidenceItem().Count();
}

// The state a refused body must leave: a newer version touches nothing; a
// damaged definition empties every persisted list; a damaged user half
// empties the user lists and leaves the definition alone.
void CheckRefused(const TInetMgrModel& model, const TBodyCase& c, const std::vector<uint8_t>& definitionBefore,
                  const std::vector<uint8_t>& userBefore, int versionBefore) {
  if (c.version > kModelFileVersion) {
    if (SaveHalf(model, TModelFileHalf::Definition) != definitionBefore ||
        SaveHalf(model, TModelFileHalf::User) != userBefore || model.PersistenceVersion != versionBefore)
      Fail("a newer file changed the model");
    return;
  }
  if (c.half == TModelFileHalf::Definition) {
    if (PersistedItemCount(model) != 0) Fail("a damaged definition left elements behind");
    return;
  }
  if (UserItemCount(model) != 0) Fail("a damaged user half left user elements behind");
  if (SaveHalf(model, TModelFileHalf::Definition) != definitionBefore)
    Fail("a damaged user half changed the definition");
}

void CheckWriteBack(const TInetMgrModel& model, const TBodyCase& c) {
  std::vector<uint8_t> written = SaveHalf(model, c.half);
  TInetMgrModel fresh;
  fresh.ModelEditMode = c.mode;
  TMemoryStream image(written);
  try {
    LoadHalf(fresh, image, {kModelFileVersion, c.half, c.mode, false});
  } catch (const EModelFileError& error) {
    std::fprintf(stderr, "written half refused: %s\n", error.what());
    std::abort();
  }
  std::vector<uint8_t> rewritten = SaveHalf(fresh, c.half);
  if (rewritten != written) {
    PrintDifference(written, rewritten);
    Fail("write, read, write changed the bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TBodyCase c{static_cast<uint16_t>(1 + data[0] % 19),
              (data[1] & 1) ? TModelFileHalf::User : TModelFileHalf::Definition,
              (data[1] & 2) ? tModelEditMode::mdmEndUser : tModelEditMode::mdmLXR, (data[1] & 4) != 0};
  TMemoryStream image;
  WriteModelImageHeader(image, c.version);
  image.Write(data + 2, size - 2);
  image.SetPosition(0);

  testing::TSampleModel sample;
  TInetMgrModel& model = sample.model;
  model.ModelEditMode = c.mode;
  std::vector<uint8_t> definitionBefore = SaveHalf(model, TModelFileHalf::Definition);
  std::vector<uint8_t> userBefore = SaveHalf(model, TModelFileHalf::User);
  int versionBefore = model.PersistenceVersion;
  try {
    LoadHalf(model, image, c);
  } catch (const EModelFileError& error) {
    if (!IsExpectedError(error, c)) {
      std::fprintf(stderr, "unexpected message: %s\n", error.what());
      std::abort();
    }
    CheckRefused(model, c, definitionBefore, userBefore, versionBefore);
    return 0;
  }
  if (c.version > kModelFileVersion) Fail("a newer file was read");
  CheckWriteBack(model, c);
  return 0;
}
