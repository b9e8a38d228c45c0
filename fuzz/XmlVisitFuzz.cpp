// Arbitrary bytes as an XML document, read into an object with every kind of
// published property (a collection of its own class included, so the
// document decides how deep objects nest). Reading may refuse the document
// with its conversion or document errors, but must not crash; and whatever
// it accepted must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/model/ZMXMLVisited.h"
#include "platform/core/Collection.h"

namespace vorlin {

// Three enumerators whose names are given to EnumTypeInfoOf below in declaration order, so the
// Mode property has a named value for each of fmOne, fmTwo and fmThree.
enum class TFuzzMode { fmOne, fmTwo, fmThree };

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TFuzzMode>() {
  // The function-local static is built on the first call, and every later call returns that same
  // object.
  static const TEnumTypeInfo info{"TFuzzMode", {"fmOne", "fmTwo", "fmThree"}};
  return info;
}

namespace {

// Reached only as TFuzzSample::Font, so its Face, Size and Tags are read and written inside
// another object's element.
class TFuzzNested : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TFuzzNested)
  std::string Face;
  int Size = 0;
  TStringList Tags;
};

VORLIN_PUBLISH(TFuzzNested, TPersistent,
               Published<&TFuzzNested::Face>("Face"),
               Published<&TFuzzNested::Size>("Size"),
               Published<&TFuzzNested::Tags>("Tags"))

class TFuzzSample : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TFuzzSample)
  int Port = 0;
  int64_t Big = 0;
  bool Secure = false;
  bool Visible = true;
  TFuzzMode Mode = TFuzzMode::fmOne;
  char Letter = 'A';
  char16_t WideLetter = u'B';
  uint8_t Small = 0;
  std::string Name;
  std::string Wide;
  double Ratio = 0;
  float Single = 0;
  std::vector<uint8_t> Data;
  TStringList Lines;
  TFuzzNested Font;
  TCollectionOf<TFuzzSample> Children;
  // Never assigned here, so it starts null in both the first and the second sample.
  std::unique_ptr<TStringList> NoList;
};

// The defaults given to Port, Secure, Visible, Mode and Small equal those fields' initializers, so
// a fresh sample already holds each declared default.
VORLIN_PUBLISH(TFuzzSample, TCollectionItem,
               Published<&TFuzzSample::Port>("Port").Default(0),
               Published<&TFuzzSample::Big>("Big"),
               Published<&TFuzzSample::Secure>("Secure").Default(false),
               Published<&TFuzzSample::Visible>("Visible").Default(true),
               Published<&TFuzzSample::Mode>("Mode").Default(TFuzzMode::fmOne),
               Published<&TFuzzSample::Letter>("Letter"),
               Published<&TFuzzSample::WideLetter>("WideLetter"),
               Published<&TFuzzSample::Small>("Small").Default(0),
               Published<&TFuzzSample::Name>("Name"),
               Published<&TFuzzSample::Wide>("Wide").AsWideString(),
               Published<&TFuzzSample::Ratio>("Ratio"),
               Published<&TFuzzSample::Single>("Single"),
               Published<&TFuzzSample::Data>("Data"),
               Published<&TFuzzSample::Lines>("Lines"),
               Published<&TFuzzSample::Font>("Font"),
               Published<&TFuzzSample::Children>("Children"),
               Published<&TFuzzSample::NoList>("NoList"))

std::string XmlTextOf(TPersistent& obj) {
  pugi::xml_document doc;
  // format_raw writes no indentation or line breaks, so the round-trip check compares exactly the
  // bytes the writer produced.
  Visited_WriteToXML(obj, doc.append_child("Obj"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

// False when the document was refused.
bool ReadFrom(TPersistent& obj, const void* data, size_t size) {
  pugi::xml_document doc;
  // A parse failure counts as a refusal. The same options are used for the written text, so both
  // reads parse their input the same way.
  if (!doc.load_buffer(data, size, kVisitedXmlParseOptions)) return false;
  try {
    // The root element's name is not checked here; the written documents use "Obj".
    Visited_ReadFromXML(obj, doc.document_element());
  } catch (const EConvertError&) {
    return false;
  } catch (const EZMXmlVisitedError&) {
    return false;
  }
  return true;
}

}  // namespace
}  // namespace vorlin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin;
  TFuzzSample first;
  // A refused input ends the run with nothing to compare.
  if (!ReadFrom(first, data, size)) return 0;
  std::string written = XmlTextOf(first);
  TFuzzSample second;
  // A fresh sample must accept what the first one wrote; a refusal here aborts with the text.
  if (!ReadFrom(second, written.data(), written.size())) {
    std::fprintf(stderr, "written document refused:\n%s\n", written.c_str());
    std::abort();
  }
  std::string rewritten = XmlTextOf(second);
  // A byte-for-byte comparison of the two raw exports, so any value the writer and reader do not
  // carry across identically shows up here.
  if (rewritten != written) {
    std::fprintf(stderr, "round trip changed the document:\n%s\n%s\n", written.c_str(), rewritten.c_str());
    std::abort();
  }
  return 0;
}
