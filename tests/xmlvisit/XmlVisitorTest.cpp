// Published properties as XML child elements: the exact texts written for
// each property kind, round trips, what missing and unknown elements do, and
// documents that the reader must refuse.
#include "common/model/ZMXMLVisited.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <sstream>

#include "platform/core/Collection.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

namespace vorlin {

// The writer puts out "xmThird" for this enum, and the reader takes either that name or its
// number.
enum class TXmlMode { xmFirst, xmSecond, xmThird };

template <>
const TEnumTypeInfo& EnumTypeInfoOf<TXmlMode>() {
  static const TEnumTypeInfo info{"TXmlMode", {"xmFirst", "xmSecond", "xmThird"}};
  return info;
}

namespace {

// Precision and Visible have declared defaults, so an item that holds 2 and true writes only
// FieldName, as Item0 of the filled sample shows.
class TXmlColumn : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TXmlColumn)
  std::string FieldName;
  int Precision = 2;
  bool Visible = true;
};

VORLIN_PUBLISH(TXmlColumn, TCollectionItem,
               Published<&TXmlColumn::FieldName>("FieldName"),
               Published<&TXmlColumn::Precision>("Precision").Default(2),
               Published<&TXmlColumn::Visible>("Visible").Default(true))

// A nested object that is neither a list nor a collection.
class TXmlFont : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TXmlFont)
  std::string Face;
  int Size = 0;  // no declared default: always written
  // Even an empty Tags list writes an element with Count="0".
  TStringList Tags;
};

VORLIN_PUBLISH(TXmlFont, TPersistent,
               Published<&TXmlFont::Face>("Face"),
               Published<&TXmlFont::Size>("Size"),
               Published<&TXmlFont::Tags>("Tags"))

// Every kind that reaches XML. Declared out of name order on purpose.
class TXmlSample : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TXmlSample)
  int Port = 0;
  int64_t Big = 0;
  bool Secure = false;
  bool Visible = true;
  TXmlMode Mode = TXmlMode::xmFirst;
  char Letter = 'A';
  std::string Name;
  std::string Wide;
  double Ratio = 0;
  TDateTime Created = 0;
  std::vector<uint8_t> Data;
  TStringList Lines;
  TCollectionOf<TXmlColumn> Columns;
  TXmlFont Font;
  // A null NoList produces no element in any of the expected documents.
  std::unique_ptr<TStringList> NoList;  // a class property without an object
};

// Elements come out sorted by property name (Big, Columns, Created and so on), whatever the order
// here; Port, Secure, Visible and Mode are left out while they equal their defaults.
VORLIN_PUBLISH(TXmlSample, tZMQVisited,
               Published<&TXmlSample::Port>("Port").Default(0),
               Published<&TXmlSample::Big>("Big"),
               Published<&TXmlSample::Secure>("Secure").Default(false),
               Published<&TXmlSample::Visible>("Visible").Default(true),
               Published<&TXmlSample::Mode>("Mode").Default(TXmlMode::xmFirst),
               Published<&TXmlSample::Letter>("Letter"),
               Published<&TXmlSample::Name>("Name"),
               Published<&TXmlSample::Wide>("Wide").AsWideString(),
               Published<&TXmlSample::Ratio>("Ratio"),
               Published<&TXmlSample::Created>("Created"),
               Published<&TXmlSample::Data>("Data"),
               Published<&TXmlSample::Lines>("Lines"),
               Published<&TXmlSample::Columns>("Columns"),
               Published<&TXmlSample::Font>("Font"),
               Published<&TXmlSample::NoList>("NoList"))

std::string SaveRaw(const pugi::xml_node& node) {
  // format_raw writes no indentation or line breaks, so the result can be compared with the
  // one-line expected strings.
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

std::string XmlOf(TPersistent& obj) {
  // The object is written into a fresh "Obj" element, and only that element is printed and
  // returned.
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Obj");
  Visited_WriteToXML(obj, root);
  return SaveRaw(root);
}

void ReadXml(TPersistent& obj, const std::string& xml) {
  pugi::xml_document doc;
  // A failed parse ends only this helper with a fatal failure; the calling test body goes on.
  ASSERT_TRUE(doc.load_string(xml.c_str(), kVisitedXmlParseOptions)) << xml;
  Visited_ReadFromXML(obj, doc.document_element());
}

// Every property gets a non-default value, including an empty list line, markup characters,
// non-ASCII text and a second column whose Precision and Visible differ from their defaults.
void FillSample(TXmlSample& s) {
  s.Port = 8080;
  s.Big = -9000000000LL;
  s.Secure = true;
  s.Visible = false;
  s.Mode = TXmlMode::xmThird;
  s.Letter = 'A';
  s.Name = "Jan Novák";
  s.Wide = "žluťoučký";
  s.Ratio = 1.5;
  s.Created = EncodeDateTime(2024, 2, 29, 12, 0, 0);
  // The three bytes are written as the base64 text "AP9B".
  s.Data = {0x00, 0xFF, 'A'};
  s.Lines.Add("první");
  s.Lines.Add("");
  s.Lines.Add("<třetí> & \"x\"");
  s.Columns.Add().FieldName = "ID";
  TXmlColumn& second = s.Columns.Add();
  second.FieldName = "Jméno";
  second.Precision = 0;
  second.Visible = false;
  s.Font.Face = "Arial";
  s.Font.Size = 12;
  s.Font.Tags.Add("b");
  s.Font.Tags.Add("i");
}

// In a new object, Port, Secure, Visible and Mode equal their defaults and are omitted, as are the
// empty Name, Wide and Data; Big, Letter, Font.Size, both floats and the empty lists are still
// written. Floats take a blank sign slot, fifteen significant digits and a four-digit exponent, as
// in " 1.50000000000000E+0000".
TEST(XmlVisitor, WritesEachPropertyKindAsChildElementsInNameOrder) {
  struct Case {
    const char* what;
    std::function<void(TXmlSample&)> fill;
    const char* xml;
  } cases[] = {
      {"new object: ordinals at their defaults, empty strings and byte arrays are left out",
       [](TXmlSample&) {},
       "<Obj><Big>0</Big><Columns Count=\"0\"/><Created> 0.00000000000000E+0000</Created>"
       "<Font><Size>0</Size><Tags Count=\"0\"/></Font><Letter>65</Letter><Lines Count=\"0\"/>"
       "<Ratio> 0.00000000000000E+0000</Ratio></Obj>"},
      {"every kind set", FillSample,
       "<Obj><Big>-9000000000</Big>"
       "<Columns Count=\"2\"><Item0><FieldName>ID</FieldName></Item0>"
       "<Item1><FieldName>Jméno</FieldName><Precision>0</Precision><Visible>False</Visible></Item1></Columns>"
       "<Created> 4.53515000000000E+0004</Created><Data>AP9B</Data>"
       "<Font><Face>Arial</Face><Size>12</Size><Tags Count=\"2\"><Item0>b</Item0><Item1>i</Item1></Tags></Font>"
       "<Letter>65</Letter>"
       "<Lines Count=\"3\"><Item0>první</Item0><Item1></Item1><Item2>&lt;třetí&gt; &amp; \"x\"</Item2></Lines>"
       "<Mode>xmThird</Mode><Name>Jan Novák</Name><Port>8080</Port><Ratio> 1.50000000000000E+0000</Ratio>"
       "<Secure>True</Secure><Visible>False</Visible><Wide>žluťoučký</Wide></Obj>"},
      {"an enumeration value without a name is written as its number",
       [](TXmlSample& s) { s.Mode = static_cast<TXmlMode>(-1); },
       "<Obj><Big>0</Big><Columns Count=\"0\"/><Created> 0.00000000000000E+0000</Created>"
       "<Font><Size>0</Size><Tags Count=\"0\"/></Font><Letter>65</Letter><Lines Count=\"0\"/>"
       "<Mode>-1</Mode><Ratio> 0.00000000000000E+0000</Ratio></Obj>"},
  };
  // Even with a comma set, Ratio keeps the point in " 1.50000000000000E+0000".
  FormatSettings().DecimalSeparator = ',';  // never used for XML
  for (const auto& c : cases) {
    TXmlSample s;
    c.fill(s);
    // In the third case, -1 has no name, so Mode is written as "-1", and it is not omitted because
    // it differs from the default xmFirst.
    EXPECT_EQ(XmlOf(s), c.xml) << c.what;
  }
}

void ExpectSameSample(const TXmlSample& a, const TXmlSample& b, const std::string& what) {
  EXPECT_EQ(a.Port, b.Port) << what;
  EXPECT_EQ(a.Big, b.Big) << what;
  EXPECT_EQ(a.Secure, b.Secure) << what;
  EXPECT_EQ(a.Visible, b.Visible) << what;
  EXPECT_EQ(a.Mode, b.Mode) << what;
  EXPECT_EQ(a.Letter, b.Letter) << what;
  EXPECT_EQ(a.Name, b.Name) << what;
  EXPECT_EQ(a.Wide, b.Wide) << what;
  EXPECT_EQ(a.Ratio, b.Ratio) << what;
  // -0.0 equals 0.0 under ==, so the sign bit is compared on its own for the "extremes" case.
  EXPECT_EQ(std::signbit(a.Ratio), std::signbit(b.Ratio)) << what;
  EXPECT_EQ(a.Created, b.Created) << what;
  EXPECT_EQ(a.Data, b.Data) << what;
  EXPECT_EQ(a.Lines, b.Lines) << what;
  EXPECT_EQ(a.Font.Face, b.Font.Face) << what;
  EXPECT_EQ(a.Font.Size, b.Font.Size) << what;
  EXPECT_EQ(a.Font.Tags, b.Font.Tags) << what;
  ASSERT_EQ(a.Columns.Count(), b.Columns.Count()) << what;
  for (int i = 0; i < a.Columns.Count(); ++i) {
    EXPECT_EQ(a.Columns[i].FieldName, b.Columns[i].FieldName) << what;
    EXPECT_EQ(a.Columns[i].Precision, b.Columns[i].Precision) << what;
    EXPECT_EQ(a.Columns[i].Visible, b.Columns[i].Visible) << what;
  }
}

TEST(XmlVisitor, ReadsBackWhatItWrote) {
  std::vector<uint8_t> allBytes(256);
  // All 256 byte values go into Data, so its text form has to carry every possible byte.
  for (int i = 0; i < 256; ++i) allBytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  struct Case {
    const char* what;
    std::function<void(TXmlSample&)> fill;
  } cases[] = {
      {"defaults", [](TXmlSample&) {}},
      {"every kind set", FillSample},
      {"extremes",
       [&](TXmlSample& s) {
         // These minimum values have a minus sign and the most digits their types allow.
         s.Port = INT_MIN;
         s.Big = INT64_MIN;
         s.Letter = static_cast<char>(0xE1);  // a code page byte above 127
         s.Ratio = -0.0;
         // This is the smallest positive double, and its exponent of -324 needs all four exponent
         // digits.
         s.Created = 5e-324;
         s.Data = allBytes;
         // Leading, trailing and inner blanks, tabs and line ends must come back unchanged, not
         // trimmed.
         s.Name = "  blanks kept \t\r\n second line \r";
         s.Lines.Add(" ");
         s.Lines.Add("\r\n");
         // Markup, an entity and a CDATA end marker that the writer has to escape for the text to
         // survive.
         s.Wide = "<a href=\"x\">&amp;</a> ]]> '";
         // An item with Precision at INT_MAX, far from its default of 2, so it is written and must
         // be read back.
         s.Columns.Add().Precision = INT_MAX;
       }},
      {"strings of blanks only",
       [](TXmlSample& s) {
         // Strings made only of blanks must read back as written, not as empty.
         s.Name = " ";
         s.Wide = "\t\r\n";
         s.Columns.Add().FieldName = "  ";
       }},
      {"large and small floats",
       [](TXmlSample& s) {
         s.Ratio = 1e300;
         s.Created = -2.25e-10;
         // A negative Size checks signed integers inside a nested object.
         s.Font.Size = -1;
       }},
      {"enumeration value without a name", [](TXmlSample& s) { s.Mode = static_cast<TXmlMode>(-1); }},
  };
  FormatSettings().DecimalSeparator = ',';
  for (const auto& c : cases) {
    TXmlSample out;
    c.fill(out);
    std::string xml = XmlOf(out);
    // Values that must be replaced or reset by what is read.
    TXmlSample in;
    // Every field starts out different from what was written, with Secure and Visible the opposite
    // of out, so any property the reader skips shows as a mismatch. Lines and Columns stay empty
    // here because reading appends to them.
    in.Port = 1;
    in.Big = 5;
    in.Secure = !out.Secure;
    in.Visible = !out.Visible;
    in.Mode = TXmlMode::xmSecond;
    in.Letter = 'Q';
    in.Name = in.Wide = "old";
    in.Ratio = in.Created = 7;
    in.Data = {1, 2};
    in.Font.Face = "old";
    in.Font.Size = 99;
    ReadXml(in, xml);
    ExpectSameSample(in, out, c.what);
  }
}

TEST(XmlVisitor, MissingElementsResetStringsBytesAndOrdinalsWithDefaults) {
  TXmlSample s;
  FillSample(s);
  // An empty Obj resets strings, bytes and ordinals with declared defaults; the other properties
  // keep what FillSample gave them.
  ReadXml(s, "<Obj/>");
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(s.Wide, "");
  EXPECT_TRUE(s.Data.empty());
  EXPECT_EQ(s.Port, 0);
  EXPECT_FALSE(s.Secure);
  EXPECT_TRUE(s.Visible);  // absence restores a true default
  EXPECT_EQ(s.Mode, TXmlMode::xmFirst);
  // Ordinals without a declared default, floats, lists and objects stay.
  EXPECT_EQ(s.Big, -9000000000LL);
  EXPECT_EQ(s.Letter, 'A');
  EXPECT_EQ(s.Ratio, 1.5);
  EXPECT_EQ(s.Lines.Count(), 3);
  EXPECT_EQ(s.Columns.Count(), 2);
  EXPECT_EQ(s.Font.Face, "Arial");
  EXPECT_EQ(s.Font.Size, 12);
}

// Reading the same document twice appends a second copy instead of replacing the first.
TEST(XmlVisitor, ListsAndCollectionsAreAppendedTo) {
  TXmlSample out;
  out.Lines.Add("a");
  out.Columns.Add().FieldName = "F";
  std::string xml = XmlOf(out);
  TXmlSample in;
  ReadXml(in, xml);
  ReadXml(in, xml);
  // Text joins the lines and ends each one with CR LF.
  EXPECT_EQ(in.Lines.Text(), "a\r\na\r\n");
  ASSERT_EQ(in.Columns.Count(), 2);
  EXPECT_EQ(in.Columns[1].FieldName, "F");
  // The appended item is linked to the collection that received it.
  EXPECT_EQ(in.Columns[1].Collection(), &in.Columns);
}

// Names match with surrounding blanks trimmed and letter case ignored, numbers are accepted as
// well, and a name or number that is not in the enumeration, or empty text, stores -1.
TEST(XmlVisitor, ReadsOrdinalTextsByNameOrNumber) {
  struct Case {
    const char* xml;
    const char* prop;
    int64_t expected;
  } cases[] = {
      {"<Obj><Secure>True</Secure></Obj>", "Secure", 1},
      {"<Obj><Secure> true </Secure></Obj>", "Secure", 1},
      {"<Obj><Secure>1</Secure></Obj>", "Secure", 1},
      {"<Obj><Visible>False</Visible></Obj>", "Visible", 0},
      {"<Obj><Mode>xmThird</Mode></Obj>", "Mode", 2},
      {"<Obj><Mode>2</Mode></Obj>", "Mode", 2},
      {"<Obj><Mode>xmFourth</Mode></Obj>", "Mode", -1},
      {"<Obj><Mode></Mode></Obj>", "Mode", -1},
      {"<Obj><Mode>3</Mode></Obj>", "Mode", -1},  // no value has that number
      {"<Obj><Secure>2</Secure></Obj>", "Secure", 1},  // -1 in a bool
      {"<Obj><Port>-5</Port></Obj>", "Port", -5},
      {"<Obj><Big>9000000000</Big></Obj>", "Big", 9000000000LL},
      {"<Obj><Letter>90</Letter></Obj>", "Letter", 'Z'},
      {"<Obj><Letter>225</Letter></Obj>", "Letter", -31},  // the byte 0xE1 in a signed char
      {"<Obj><Letter>-31</Letter></Obj>", "Letter", -31},
  };
  for (const auto& c : cases) {
    TXmlSample s;
    // Starting from xmSecond shows that invalid text replaces the value with -1 instead of leaving
    // it as it was.
    s.Mode = TXmlMode::xmSecond;
    ReadXml(s, c.xml);
    // The value is read back by property name through the class info, so bools, enums and chars
    // all compare as plain integers.
    EXPECT_EQ(s.ClassInfo().FindProp(c.prop)->GetOrd(s), c.expected) << c.xml;
  }
}

// Letter accepts numbers from -128 to 255, so 225 and -31 pass while 256 and -129 fail;
// "99999999999" is beyond int for Port, and empty text fails as well.
TEST(XmlVisitor, NonNumberInIntegerOrCharacterElementRaisesConversionError) {
  struct Case {
    const char* element;
    const char* text;
  } cases[] = {{"Port", "abc"}, {"Port", ""}, {"Port", "99999999999"},
               {"Letter", "A"}, {"Letter", "256"}, {"Letter", "-129"}, {"Letter", "1167140532"}};
  for (const auto& c : cases) {
    TXmlSample s;
    std::string name = c.element;
    try {
      ReadXml(s, "<Obj><" + name + ">" + c.text + "</" + name + "></Obj>");
      ADD_FAILURE() << name << " " << c.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(c.text) + "' is not a valid integer value");
    }
  }
}

// Either separator is accepted and blanks are trimmed; text that is empty, blank, not a number, or
// mixes both separators as in "1.5,3" leaves Ratio at 7 without an error.
TEST(XmlVisitor, ReadsFloatsWithEitherSeparatorAndKeepsUnreadableOnes) {
  FormatSettings().DecimalSeparator = ',';
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"2.5", 2.5}, {" 2,5 ", 2.5}, {"-1.5E+0003", -1500}, {"", 7}, {"   ", 7}, {"abc", 7}, {"1.5,3", 7}};
  for (const auto& c : cases) {
    TXmlSample s;
    s.Ratio = 7;
    ReadXml(s, std::string("<Obj><Ratio>") + c.text + "</Ratio></Obj>");
    EXPECT_EQ(s.Ratio, c.expected) << c.text;
  }
}

TEST(XmlVisitor, IgnoresUnknownElementsAndReadsOnlyDirectText) {
  TXmlSample s;
  ReadXml(s,
          "<Obj><Unknown>1</Unknown><name>lower case is another name</name>"
          "<Name>first<!-- note --><![CDATA[ <raw> ]]><b>nested</b>last</Name><Name>second</Name>"
          "<Lines Count=\"2\">text between<Item0>a</Item0><!-- c --><Other>b</Other><Item2>c</Item2></Lines>"
          "<Columns Count=\"1\"><Item0><FieldName>F</FieldName><Extra>x</Extra></Item0></Columns>"
          "<Font><Size>3</Size><Bold>True</Bold></Font></Obj>");
  // The comment and the nested b element are skipped, while direct text and CDATA are joined in
  // order; the second Name element and the lower-case name are ignored.
  EXPECT_EQ(s.Name, "first <raw> last");
  // The first Count child elements are the items, whatever their names.
  EXPECT_EQ(s.Lines.Text(), "a\r\nb\r\n");
  ASSERT_EQ(s.Columns.Count(), 1);
  // Extra inside the column and Bold inside Font are unknown and are skipped.
  EXPECT_EQ(s.Columns[0].FieldName, "F");
  EXPECT_EQ(s.Font.Size, 3);
}

// Counts are refused when missing, not a number, negative, too large for int, or larger than the
// number of child elements present; text and comments do not count as items.
TEST(XmlVisitor, RefusesListsWithoutAValidCount) {
  struct Case {
    const char* xml;
    const char* element;
  } cases[] = {
      {"<Obj><Lines><Item0>a</Item0></Lines></Obj>", "Lines"},
      {"<Obj><Lines Count=\"x\"><Item0>a</Item0></Lines></Obj>", "Lines"},
      {"<Obj><Lines Count=\"-1\"></Lines></Obj>", "Lines"},
      {"<Obj><Lines Count=\"2\"><Item0>a</Item0>b<!-- c --></Lines></Obj>", "Lines"},
      {"<Obj><Lines Count=\"99999999999\"/></Obj>", "Lines"},
      {"<Obj><Columns Count=\"1000000\"><Item0/></Columns></Obj>", "Columns"},
      {"<Obj><Font><Tags Count=\"1\"/></Font></Obj>", "Tags"},
  };
  for (const auto& c : cases) {
    TXmlSample s;
    try {
      ReadXml(s, c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const EZMXmlVisitedError& e) {
      EXPECT_EQ(e.what(), std::string("ZMXmlVisited: invalid Count in element ") + c.element) << c.xml;
    }
    // Nothing is appended when a count is refused, not even the one Columns item that is present.
    EXPECT_EQ(s.Lines.Count(), 0) << c.xml;
    EXPECT_EQ(s.Columns.Count(), 0) << c.xml;
  }
}

TEST(XmlVisitor, CollectionKeepsOnlyItemsReadWhole) {
  TXmlSample s;
  EXPECT_THROW(ReadXml(s,
                       "<Obj><Columns Count=\"2\"><Item0><FieldName>A</FieldName></Item0>"
                       "<Item1><FieldName>B</FieldName><Precision>x</Precision></Item1></Columns></Obj>"),
               EConvertError);
  // Item1 fails on Precision "x" and is removed, while Item0, which was read whole, stays.
  ASSERT_EQ(s.Columns.Count(), 1);
  EXPECT_EQ(s.Columns[0].FieldName, "A");
}

// A dynamic array of anything but bytes has no byte accessors in its table entry.
class TWordArraySample : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TWordArraySample)
};

// The hand-made table entry has only a name and the dynamic array kind, with no byte accessors.
TPropInfo WordArrayProp() {
  TPropInfo p;
  p.Name = "Words";
  p.Kind = TTypeKind::tkDynArray;
  return p;
}

VORLIN_PUBLISH(TWordArraySample, TPersistent, WordArrayProp())

TEST(XmlVisitor, DynamicArrayOfOtherThanBytesIsRefused) {
  const std::string message = "ZMXmlVisited: unexpected data type in dynamic array conversion";
  TWordArraySample s;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Obj");
  // The empty text stands for a write; reading a Words element and reading a document without one
  // both end in the same error.
  for (const char* xml : {"", "<Obj><Words>AQI=</Words></Obj>", "<Obj/>"}) {
    try {
      if (*xml)
        ReadXml(s, xml);
      else
        Visited_WriteToXML(s, root);
      ADD_FAILURE() << xml;
    } catch (const EZMXmlVisitedError& e) {
      EXPECT_EQ(e.what(), message) << xml;
    }
  }
}

class TXmlNamed : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TXmlNamed)
  std::string Name;
  TStringList Tags;
};

VORLIN_PUBLISH(TXmlNamed, TPersistent, Published<&TXmlNamed::Name>("Name"), Published<&TXmlNamed::Tags>("Tags"))

TEST(XmlVisitor, ElementsDeclareTheVisitorsNamespaceWhereItDiffers) {
  // Each element the visitor writes takes the namespace given to the visitor, and an xmlns
  // attribute appears only where that differs from the one in scope; the Item elements inherit it
  // from Tags and do not repeat it.
  struct Case {
    const char* root;
    const char* ns;
    const char* xml;
  } cases[] = {
      {"<Obj/>", "", "<Obj><Name>n</Name><Tags Count=\"1\"><Item0>t</Item0></Tags></Obj>"},
      {"<Obj xmlns=\"urn:a\"/>", "urn:a",
       "<Obj xmlns=\"urn:a\"><Name>n</Name><Tags Count=\"1\"><Item0>t</Item0></Tags></Obj>"},
      {"<Obj xmlns=\"urn:a\"/>", "",
       "<Obj xmlns=\"urn:a\"><Name xmlns=\"\">n</Name><Tags xmlns=\"\" Count=\"1\"><Item0>t</Item0></Tags></Obj>"},
      {"<Obj/>", "urn:b",
       "<Obj><Name xmlns=\"urn:b\">n</Name><Tags xmlns=\"urn:b\" Count=\"1\"><Item0>t</Item0></Tags></Obj>"},
  };
  for (const auto& c : cases) {
    TXmlNamed named;
    named.Name = "n";
    named.Tags.Add("t");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.root));
    // The visitor is built directly with a namespace and driven by AcceptVisitor instead of
    // Visited_WriteToXML.
    tWriteXMLVisitor visitor(doc.document_element(), c.ns);
    AcceptVisitor(named, visitor);
    EXPECT_EQ(SaveRaw(doc.document_element()), c.xml) << c.root << " " << c.ns;
  }
}

TEST(XmlVisitor, RefusesToWriteIntoNoElement) {
  TXmlSample s;
  pugi::xml_document doc;
  pugi::xml_node text = doc.append_child(pugi::node_pcdata);
  // Both a null handle and a text node are refused as targets.
  for (pugi::xml_node node : {pugi::xml_node(), text}) {
    try {
      Visited_WriteToXML(s, node);
      ADD_FAILURE();
    } catch (const EZMXmlVisitedError& e) {
      EXPECT_STREQ(e.what(), "ZMXmlVisited: no XML element to write into");
    }
  }
}

// A class that holds itself through a collection: the only way to nest
// objects as deep as a document goes.
class TXmlTree : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TXmlTree)
  std::string Label;
  // Children holds further TXmlTree items, so each level is one more collection.
  TCollectionOf<TXmlTree> Children;
};

VORLIN_PUBLISH(TXmlTree, TCollectionItem,
               Published<&TXmlTree::Label>("Label"),
               Published<&TXmlTree::Children>("Children"))

// levels items, each inside the one before; the innermost has no children.
std::string NestedTreeXml(int levels) {
  // The string is built from the innermost item outward, so the outermost item carries L0, and
  // Children comes before Label to match the writer's name order. With levels 1 the result is
  // <Obj><Children Count="1"><Item0><Children
  // Count="0"/><Label>L0</Label></Item0></Children></Obj>.
  std::string xml = "<Children Count=\"0\"/>";
  for (int i = levels - 1; i >= 0; --i)
    xml = "<Children Count=\"1\"><Item0>" + xml + "<Label>L" + std::to_string(i) + "</Label></Item0></Children>";
  return "<Obj>" + xml + "</Obj>";
}

TEST(XmlVisitor, NestedCollectionsRoundTripUpToTheDepthLimit) {
  TXmlTree tree;
  // Exactly kMaxDepth levels are accepted and write back as the same text.
  ReadXml(tree, NestedTreeXml(tReadXMLVisitor::kMaxDepth));
  const TXmlTree* node = &tree;
  for (int i = 0; i < tReadXMLVisitor::kMaxDepth; ++i) {
    ASSERT_EQ(node->Children.Count(), 1);
    node = &node->Children[0];
    EXPECT_EQ(node->Label, "L" + std::to_string(i));
  }
  EXPECT_EQ(XmlOf(tree), NestedTreeXml(tReadXMLVisitor::kMaxDepth));

  TXmlTree tooDeep;
  try {
    // One more level than kMaxDepth raises the depth error.
    ReadXml(tooDeep, NestedTreeXml(tReadXMLVisitor::kMaxDepth + 1));
    ADD_FAILURE();
  } catch (const EZMXmlVisitedError& e) {
    EXPECT_STREQ(e.what(), "ZMXmlVisited: elements nested too deeply");
  }
  EXPECT_EQ(tooDeep.Children.Count(), 0);  // the failed item was taken out again
}

class TXmlSingle : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TXmlSingle)
  float Value = 1;
};

VORLIN_PUBLISH(TXmlSingle, TPersistent, Published<&TXmlSingle::Value>("Value"))

TEST(XmlVisitor, NarrowFloatRefusesValuesBeyondItsRange) {
  struct Case {
    const char* text;
    bool accepted;
    float expected;
  } cases[] = {{"3.4E38", true, 3.4e38f}, {"-3.4E38", true, -3.4e38f}, {"1E-50", true, 0.0f},
               {"3.5E38", false, 1}, {"-1E39", false, 1}};
  for (const auto& c : cases) {
    TXmlSingle s;
    std::string xml = std::string("<Obj><Value>") + c.text + "</Value></Obj>";
    if (c.accepted) {
      ReadXml(s, xml);
    } else {
      try {
        ReadXml(s, xml);
        ADD_FAILURE() << c.text;
      } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
      }
    }
    EXPECT_EQ(s.Value, c.expected) << c.text;
  }
}

// Documents that once broke the read, write, read-again cycle: what is
// accepted must be written back as the same text on every further cycle.
TEST(XmlVisitor, AcceptedDocumentsSurviveFurtherCycles) {
  const char* documents[] = {
      // a number cut to a character's width, written back as another one
      "<Obj><Letter>0000000000001167140532</Letter><Name>x</Name></Obj>",
      // a byte above 127 in a signed char
      "<Obj><Letter>200</Letter></Obj>",
      // an enumeration number far outside the enumeration
      "<Obj>ldreFon<Mode>1110010000000000000</Mode></Obj>",
  };
  // Each document is either refused or, once read, must give the same text on its second write as
  // on its first; only the two writes are compared.
  for (const char* document : documents) {
    TXmlSample first;
    try {
      ReadXml(first, document);
    } catch (const EConvertError&) {
      continue;  // refused documents are fine
    }
    std::string written = XmlOf(first);
    TXmlSample second;
    ReadXml(second, written);
    EXPECT_EQ(XmlOf(second), written) << document;
  }
}

}  // namespace
}  // namespace vorlin
