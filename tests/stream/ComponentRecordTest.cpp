/*
 * Checks the component record format end to end. Small published classes are saved through
 * Visited_SaveToStream, compared byte for byte with hand-written records in hex, and loaded back
 * through Visited_LoadFromStream or ReadComponentRecord. Classes that are not components are
 * wrapped in a carrier record whose properties carry a "Persistent." prefix. Malformed records
 * must raise EReadError with an exact message and leave the stream position within its size. The
 * last tests cover the copy-by-stream hook that Visited_AssignFrom falls back to.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/model/StreamPers.h"
#include "common/model/ZMVisited.h"
#include "tests/stream/StreamSamples.h"
#include "tests/stream/StreamTestUtil.h"

namespace vorlin {

// Collection item with a single published integer, used by TSmall's Items and by the carrier
// collection test.
class TSmallItem : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TSmallItem)
  int FWidth = 0;
};

// Component whose publish list gives one property a declared default (Active) and leaves the rest
// without one, so the tests can see which properties a fresh object writes.
class TSmall : public TComponent {
 public:
  VORLIN_PUBLISHED_CLASS(TSmall)
  bool FActive = false;
  TSampleColor FColor = TSampleColor::scRed;
  double FRatio = 0;
  std::string FText;
  TStringList FLines;
  TCollectionOf<TSmallItem> FItems;
};

// The record lists properties in this order, after the inherited Tag, as the exact bytes in
// SmallRecordHasExactBytes show.
VORLIN_PUBLISH(TSmallItem, TCollectionItem, Published<&TSmallItem::FWidth>("Width"))
VORLIN_PUBLISH(TSmall, TComponent, Published<&TSmall::FActive>("Active").Default(false),
               Published<&TSmall::FColor>("Color"), Published<&TSmall::FRatio>("Ratio"),
               Published<&TSmall::FText>("Text"), Published<&TSmall::FLines>("Lines"),
               Published<&TSmall::FItems>("Items"))

// A settings object whose nested object has no Assign of its own.
class TPlainHolder : public tZMQVisited {
 public:
  // Used only to drive Visited_AssignFrom into its copy-by-stream fallback.
  VORLIN_PUBLISHED_CLASS(TPlainHolder)
  TSamplePlain FPlain;
};
VORLIN_PUBLISH(TPlainHolder, tZMQVisited, Published<&TPlainHolder::FPlain>("Plain"))

namespace {

using namespace std::string_literals;

// Writes obj as one record into a fresh stream and returns the bytes as a string, so they can be
// compared with literals through Hex.
std::string Save(const TPersistent& obj) {
  TMemoryStream stream;
  Visited_SaveToStream(stream, obj);
  return BytesOf(stream);
}

// Fails the test if bytes are left over, which catches a reader that leaves the end-of-properties
// or end-of-children byte unread.
void Load(const std::string& bytes, TPersistent& obj) {
  TMemoryStream stream = StreamOf(bytes);
  Visited_LoadFromStream(stream, obj);
  EXPECT_EQ(stream.Remaining(), 0u) << "one record is read whole";
}

TEST(ComponentRecord, DefaultsAreLeftOut) {
  // The empty name appears as the zero length byte right after the length-prefixed class name (06
  // "TSmall" 00), and Color's value is an Ident (07) of five letters.
  TSmall fresh;
  // Only the colour, whose property declares no default, is written.
  EXPECT_EQ(Hex(Save(fresh)), Hex("TPF0\x06TSmall\x00\x05" "Color\x07\x05scRed\x00\x00"s));
}

TEST(ComponentRecord, SmallRecordHasExactBytes) {
  TSmall small;
  small.FName = "C1";
  small.FTag = 5;
  small.FActive = true;
  small.FColor = TSampleColor::scBlue;
  small.FRatio = 1.5;
  small.FText = "Ω";
  small.FLines = TStringList({"a", "č"});
  small.FItems.Add().FWidth = 7;
  // After the class name comes the component name "C1", then each property as a length-prefixed
  // name, a type byte and the value: Tag 5 fits Int8 (02 05), true is the lone byte 09, 1.5 uses
  // the ten-byte Extended form, "Ω" is outside code page 1250 so Text becomes a WString of one
  // UTF-16 unit (A9 03), Lines is a list of short strings named Lines.Strings, and Items is a
  // collection (0E) whose item opens with 01 and ends with 00.
  const std::string expected =
      "TPF0\x06TSmall\x02" "C1"
      "\x03Tag\x02\x05"
      "\x06" "Active\x09"
      "\x05" "Color\x07\x06scBlue"
      "\x05Ratio\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F"
      "\x04Text\x12\x01\x00\x00\x00\xA9\x03"
      "\x0DLines.Strings\x01\x06\x01" "a\x06\x01\xE8\x00"
      "\x05Items\x0E\x01\x05Width\x02\x07\x00\x00"
      "\x00"   // end of the properties
      "\x00"s;  // end of the children
  std::string bytes = Save(small);
  EXPECT_EQ(Hex(bytes), Hex(expected));

  // A fresh object shows that every field round-trips, including text that travelled as UTF-16 and
  // a string that travelled in code page 1250.
  TSmall back;
  Load(bytes, back);
  EXPECT_EQ(back.FName, "C1");
  EXPECT_EQ(back.FTag, 5);
  EXPECT_TRUE(back.FActive);
  EXPECT_EQ(back.FColor, TSampleColor::scBlue);
  EXPECT_EQ(back.FRatio, 1.5);
  EXPECT_EQ(back.FText, "Ω");
  EXPECT_EQ(back.FLines, TStringList({"a", "č"}));
  ASSERT_EQ(back.FItems.Count(), 1);
  EXPECT_EQ(back.FItems[0].FWidth, 7);
}

TEST(ComponentRecord, CarrierWritesAnObjectAsNestedProperties) {
  TSamplePlain plain;
  plain.FName = "Ab";
  plain.FCount = 300;
  std::string bytes = Save(plain);
  // TSamplePlain is written under the class TCarrier with an empty name; 300 needs Int16, stored
  // little-endian as 2C 01, and the empty Lines does not appear at all.
  EXPECT_EQ(Hex(bytes), Hex("TPF0\x08TCarrier\x00"
                            "\x0FPersistent.Name\x06\x02" "Ab"
                            "\x10Persistent.Count\x03\x2C\x01"
                            "\x00\x00"s));
  TSamplePlain back;
  Load(bytes, back);
  EXPECT_EQ(back.FName, "Ab");
  EXPECT_EQ(back.FCount, 300);
}

// Both targets start with stale content, so equality shows that loading replaces the list and the
// collection instead of adding to them.
TEST(ComponentRecord, CarrierTakesStringListsAndCollections) {
  TStringList lines({"jedna", "dvě"});
  TStringList linesBack({"stale"});
  Load(Save(lines), linesBack);
  EXPECT_EQ(linesBack, lines);

  TCollectionOf<TSmallItem> items;
  items.Add().FWidth = 1;
  items.Add().FWidth = 2;
  std::string bytes = Save(items);
  // The whole collection travels as the single property Persistent with the Collection type byte.
  EXPECT_NE(bytes.find("\x0APersistent\x0E"s), std::string::npos);
  TCollectionOf<TSmallItem> itemsBack;
  itemsBack.Add().FWidth = 99;
  Load(bytes, itemsBack);
  ASSERT_EQ(itemsBack.Count(), 2);
  EXPECT_EQ(itemsBack[0].FWidth, 1);
  EXPECT_EQ(itemsBack[1].FWidth, 2);
}

// Moves every TSampleAll property off its default, including a text over 255 bytes that needs the
// long string form, a collection nested two levels deep, and both pointer properties.
void FillEverything(TSampleAll& all) {
  all.FName = "Everything";
  all.FTag = -7;
  all.FInt = 123456;
  all.FSmall = -300;
  all.FBig = int64_t{1} << 40;
  all.FFlag = true;
  all.FColor = TSampleColor::scGreen;
  all.FLetter = '\xE8';
  all.FWide = u'Ω';
  all.FRatio = -0.125;
  all.FText = "Žluťoučký kůň " + std::string(300, 'x');
  all.FWideText = "plain";
  all.FBytes = {0, 1, 2, 255};
  all.FLines = TStringList({"první", "Ω line", ""});
  TSampleItem& first = all.FItems.Add();
  first.FCaption = "první";
  first.FWidth = 10;
  TSampleItem& second = all.FItems.Add();
  second.FVisible = false;
  second.FChildren.Add().FCaption = "vnořená";
  all.FNested.FLeft = 4;
  all.FNested.FRight = "r";
  all.FNested.FInner.FDepth = 9;
  all.FOptional = std::make_unique<TSampleNested>();
  all.FOptional->FLeft = 1;
  all.FLink = std::make_unique<TComponent>();
  all.FLink->FName = "Other";
}

TEST(ComponentRecord, EveryPropertyKindRoundTrips) {
  TSampleAll all;
  FillEverything(all);
  std::string bytes = Save(all);
  // Nested objects are written as dotted names, a component as its name.
  EXPECT_NE(bytes.find("\x12Nested.Inner.Depth\x02\x09"s), std::string::npos);
  EXPECT_NE(bytes.find("\x04Link\x07\x05Other"s), std::string::npos);
  EXPECT_NE(bytes.find("\x08WideText\x12\x05\x00\x00\x00"s), std::string::npos) << "wide properties stay wide";

  // Optional must already exist, because a record can only fill a nested object that is present
  // (see the "missing object" malformed case); the stale list and item must be replaced on load.
  TSampleAll back;
  back.FOptional = std::make_unique<TSampleNested>();
  back.FLines = TStringList({"stale"});
  back.FItems.Add().FCaption = "stale";
  Load(bytes, back);
  EXPECT_EQ(back.FName, "Everything");
  EXPECT_EQ(back.FTag, -7);
  EXPECT_EQ(back.FInt, 123456);
  EXPECT_EQ(back.FSmall, -300);
  EXPECT_EQ(back.FBig, int64_t{1} << 40);
  EXPECT_TRUE(back.FFlag);
  EXPECT_EQ(back.FColor, TSampleColor::scGreen);
  EXPECT_EQ(back.FLetter, '\xE8');
  EXPECT_EQ(back.FWide, u'Ω');
  EXPECT_EQ(back.FRatio, -0.125);
  EXPECT_EQ(back.FText, all.FText);
  EXPECT_EQ(back.FWideText, "plain");
  EXPECT_EQ(back.FBytes, all.FBytes);
  EXPECT_EQ(back.FLines, all.FLines) << "lines are replaced, not appended";
  ASSERT_EQ(back.FItems.Count(), 2) << "items are replaced, not appended";
  EXPECT_EQ(back.FItems[0].FCaption, "první");
  EXPECT_EQ(back.FItems[0].FWidth, 10);
  EXPECT_TRUE(back.FItems[0].FVisible);
  EXPECT_FALSE(back.FItems[1].FVisible);
  ASSERT_EQ(back.FItems[1].FChildren.Count(), 1);
  EXPECT_EQ(back.FItems[1].FChildren[0].FCaption, "vnořená");
  EXPECT_EQ(back.FNested.FLeft, 4);
  EXPECT_EQ(back.FNested.FRight, "r");
  EXPECT_EQ(back.FNested.FInner.FDepth, 9);
  EXPECT_EQ(back.FOptional->FLeft, 1);
  EXPECT_EQ(back.FLink, nullptr) << "a reference by name is not resolved";
}

// WriteComponentRecord also writes owned components as child records; ReadComponentRecord without
// a target creates the root and each child from the class name in its record and makes the root
// the child's owner.
TEST(ComponentRecord, RecordCreatesComponentsByClassNameWithChildren) {
  TSampleAll root;
  root.FInt = 1;
  auto child = std::make_unique<TSmall>();
  child->FName = "Kid";
  child->FText = "dítě";
  root.InsertComponent(std::move(child));
  TMemoryStream stream;
  WriteComponentRecord(stream, root);
  // Rewind so that the reader starts at the signature.
  stream.SetPosition(0);

  std::unique_ptr<TComponent> read = ReadComponentRecord(stream);
  auto* all = dynamic_cast<TSampleAll*>(read.get());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->FInt, 1);
  ASSERT_EQ(all->ComponentCount(), 1);
  auto* kid = dynamic_cast<TSmall*>(&all->Components(0));
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->FName, "Kid");
  EXPECT_EQ(kid->FText, "dítě");
  EXPECT_EQ(kid->Owner(), all);
}

TEST(ComponentRecord, PrefixFlagsAreSkipped) {
  // Inherited and child-position flags, position 3, then an ordinary record.
  TMemoryStream stream = StreamOf("TPF0\xF3\x02\x03\x06TSmall\x00\x04Text\x06\x01y\x00\x00"s);
  TSmall small;
  // The overload taking a target fills that object instead of creating one; the position value (02
  // 03) is consumed and discarded before the class name is read.
  ReadComponentRecord(stream, small);
  EXPECT_EQ(small.FText, "y");
}

// Opens Items and then, levels times, an item whose first property is Children, never closing any
// of them, so with enough levels the nesting limit has to stop the reader before the data runs
// out.
std::string DeeplyNestedItems(int levels) {
  std::string bytes = "TPF0\x0ATSampleAll\x00\x05Items"s;
  for (int i = 0; i < levels; ++i) bytes += "\x0E\x01\x08" "Children"s;
  return bytes;
}

// One bad input of a table-driven test: a trace label, the bytes to read and the exact EReadError
// message expected.
struct MalformedCase {
  const char* name;
  std::string bytes;
  std::string message;
};

// Signature, class name TSampleAll and an empty component name; most malformed cases append their
// properties to it.
const std::string kHeader = "TPF0\x0ATSampleAll\x00"s;

TEST(ComponentRecord, MalformedRecordsRaiseTheirMessage) {
  const MalformedCase cases[] = {
      {"empty", "", kBadSignature},
      {"wrong signature", "TPF1\x0ATSampleAll\x00\x00\x00"s, kBadSignature},
      {"signature only", "TPF0", kStreamReadError},
      {"class name past the end", "TPF0\x10TSa", kStreamReadError},
      {"unknown prefix flags", "TPF0\xF8\x06TSmall\x00\x00\x00"s, "Invalid component record: unknown prefix flags 8"},
      {"component name that is no identifier", "TPF0\x0ATSampleAll\x03" "a b\x00\x00"s,
       "Invalid component record: invalid component name \"a b\""},
      {"Name property that is no identifier", kHeader + "\x04Name\x06\x03" "a b\x00\x00"s,
       "Invalid value for property Name"},
      {"unknown value type", kHeader + "\x03Int\x20"s, "Invalid component record: unknown value type 32"},
      {"unknown property", kHeader + "\x04Nope\x02\x01\x00\x00"s, "Property Nope does not exist in TSampleAll"},
      {"unknown nested property", kHeader + "\x0BNested.Nope\x02\x01\x00\x00"s,
       "Property Nested.Nope does not exist in TSampleNested"},
      {"nested property of a missing object", kHeader + "\x0DOptional.Left\x02\x01\x00\x00"s,
       "Property Optional.Left does not exist in TSampleAll"},
      {"string list property other than Strings", kHeader + "\x0ALines.Text\x06\x00\x00\x00"s,
       "Property Lines.Text does not exist in TStringList"},
      {"string for an integer", kHeader + "\x03Int\x06\x01x\x00\x00"s, "Invalid value for property Int"},
      {"integer out of range", kHeader + "\x05Small\x04\x70\x11\x01\x00\x00\x00"s, "Invalid value for property Small"},
      {"Boolean out of range", kHeader + "\x04" "Flag\x02\x02\x00\x00"s, "Invalid value for property Flag"},
      {"unknown enumeration name", kHeader + "\x05" "Color\x07\x06scPink\x00\x00"s, "Invalid value for property Color"},
      {"two letters for a character", kHeader + "\x06Letter\x06\x02xy\x00\x00"s, "Invalid value for property Letter"},
      {"string for a byte array", kHeader + "\x05" "Bytes\x06\x00\x00\x00"s, "Invalid value for property Bytes"},
      {"integer for a component", kHeader + "\x04Link\x02\x01\x00\x00"s, "Invalid value for property Link"},
      {"integer for a nested object", kHeader + "\x06Nested\x02\x01\x00\x00"s, "Invalid value for property Nested"},
      {"long string past the end", kHeader + "\x04Text\x0C\xFF\xFF\x00\x00" "a"s, kStreamReadError},
      {"negative string length", kHeader + "\x04Text\x0C\xFF\xFF\xFF\xFF"s, "Invalid component record: negative length -1"},
      {"integer in a string list", kHeader + "\x0DLines.Strings\x01\x02\x01\x00\x00\x00"s,
       "Invalid value for property Lines.Strings"},
      {"collection item without its list", kHeader + "\x05Items\x0E\x05Width\x02\x01\x00\x00\x00\x00"s,
       "Invalid value for property Items"},
      {"children list missing", kHeader + "\x03Int\x02\x01\x00"s, kStreamReadError},
      {"child of an unknown class", kHeader + "\x00\x05TNone\x00\x00\x00\x00"s, "Class TNone not found"},
      {"collections nested without end", DeeplyNestedItems(kMaxRecordNesting + 5),
       "Invalid component record: nested too deeply"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream = StreamOf(c.bytes);
    // A fresh target for each case, so a property set by an earlier case cannot change the outcome
    // of a later one.
    TSampleAll target;
    try {
      ReadComponentRecord(stream, target);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Even on failure the reader must not leave the position past the end of the stream.
    EXPECT_LE(stream.Position(), stream.Size());
  }
}

// Without a target the reader creates the object itself, so the class in the record must be
// registered and must derive from TComponent.
TEST(ComponentRecord, RecordsOfUnknownOrNonComponentClassesAreRefused) {
  const MalformedCase cases[] = {
      {"unknown class", "TPF0\x05TNone\x00\x00\x00"s, "Class TNone not found"},
      {"class that is no component", "TPF0\x0CTSamplePlain\x00\x00\x00"s, "Class TSamplePlain is not a component"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream = StreamOf(c.bytes);
    try {
      ReadComponentRecord(stream);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ComponentRecord, ObjectStaysUsableAfterAFailedRead) {
  TSampleAll target;
  // Int is set to 5 before the unknown property Nope raises, and the later checks show that this
  // value survives.
  TMemoryStream bad = StreamOf(kHeader + "\x03Int\x02\x05\x04Nope\x02\x01\x00\x00"s);
  EXPECT_THROW(ReadComponentRecord(bad, target), EReadError);
  EXPECT_EQ(target.FInt, 5) << "properties before the fault are kept";

  TSampleAll copy;
  Load(Save(target), copy);
  EXPECT_EQ(copy.FInt, 5);
}

TEST(ComponentRecord, WritingRefusesNamesThatCannotBeReadBack) {
  // Each name is refused at write time: 256 characters cannot fit a one-byte length, and the
  // others contain a space, start with a digit or hold a non-ASCII letter, which the reader
  // rejects as no identifier.
  for (const std::string& name : {std::string(256, 'n'), std::string("a b"), std::string("1st"), std::string("jméno")}) {
    TSampleAll all;
    all.FName = name;
    TMemoryStream stream;
    EXPECT_THROW(WriteComponentRecord(stream, all), EWriteError) << name;
  }
}

TEST(ComponentRecord, AssignFallsBackToACopyThroughARecord) {
  // Passing null returns the installed hook, which is put back at once so that later tests still
  // run with it.
  TCopyByStreamFunc installed = Visited_SetCopyByStream(nullptr);
  Visited_SetCopyByStream(installed);
  EXPECT_EQ(installed, &StreamPers_CopyByStream);

  TPlainHolder source, dest;
  source.FPlain.FName = "nové";
  source.FPlain.FCount = 0;
  dest.FPlain.FName = "staré";
  dest.FPlain.FCount = 5;
  dest.FPlain.FLines = TStringList({"stale"});
  // Every destination field starts different from the source, so each one must visibly change
  // through the record copy.
  Visited_AssignFrom(dest, source);
  EXPECT_EQ(dest.FPlain.FName, "nové");
  EXPECT_EQ(dest.FPlain.FCount, 0) << "values at their default overwrite too";
  EXPECT_TRUE(dest.FPlain.FLines.Empty());
}

TEST(ComponentRecord, CopyByStreamBetweenComponentsCopiesDefaultsToo) {
  TSmall source, dest;
  source.FText = "";
  source.FActive = false;
  dest.FText = "old";
  dest.FActive = true;
  dest.FItems.Add();
  // Calls the copy directly between two components: empty text, false Active and an empty
  // collection must replace the destination's values.
  StreamPers_CopyByStream(dest, source);
  EXPECT_EQ(dest.FText, "");
  EXPECT_FALSE(dest.FActive);
  EXPECT_EQ(dest.FItems.Count(), 0);
}

}  // namespace
}  // namespace vorlin
