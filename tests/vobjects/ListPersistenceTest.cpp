/*
 * Exercises saving and loading element lists in a binary stream format and in XML, checking that a
 * reloaded model describes the same parents, children and group members as the one it came from.
 * BuildSample fills a model, SaveSample writes its three lists in file order, and LoadSample reads
 * them back under a loading scope before LinkAll rebuilds the relations. Describe flattens a model
 * into comparable lines. Further tests cover malformed streams and XML, identity-sorted XML
 * output, single-element XML, and XML items whose identities already exist.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/model/ZMXMLVisited.h"
#include "tests/vobjects/VObjectsFixtures.h"

namespace vorlin {
namespace {

using Strings = std::vector<std::string>;

// kP1 sorts after kP2 by identity, so output in list order and output in identity order can be
// told apart.
constexpr const char* kP1 = "{5A000000-0000-0000-0000-000000000001}";
constexpr const char* kP2 = "{1B000000-0000-0000-0000-000000000002}";
constexpr const char* kG = "{77000000-0000-0000-0000-000000000003}";

// Two parents with children, one child also in a group.
void BuildSample(TVoModel& model) {
  // Non-ASCII titles and captions check that text survives both the stream and the XML formats
  // unchanged.
  TVoParent& p1 = NewParent(model, "První", kP1);
  TVoParent& p2 = NewParent(model, "Second", kP2);
  TVoGroup& group = NewGroup(model, kG);
  // A non-zero order is set here because the other children keep the default Order of 0.
  NewChild(p1, "žlutý", "{C3000000-0000-0000-0000-000000000001}").FOrder = 7;
  TVoChild& shared = NewChild(p1, "shared", "{A1000000-0000-0000-0000-000000000002}");
  NewChild(p2, "third", "{B2000000-0000-0000-0000-000000000003}");
  // The shared child belongs to both p1 and the group, so a reload has to restore two relations
  // for one element.
  group.Members().Add(shared);
}

// Parents, groups, children: the order in which a model file holds them.
std::string SaveSample(const TVoModel& model) {
  TMemoryStream stream;
  model.Parents().SaveToStream(stream);
  model.Groups().SaveToStream(stream);
  model.Children().SaveToStream(stream);
  auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The lists are read flat inside the loading scope, and relations are rebuilt by LinkAll only
// after the scope has closed.
void LoadSample(TVoModel& model, const std::string& bytes) {
  TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  {
    T_V_ModelStateScope loading(model, T_V_ModelStateScope::Flag::Loading);
    model.Parents().LoadFromStream(stream);
    model.Groups().LoadFromStream(stream);
    model.Children().LoadFromStream(stream);
  }
  model.LinkAll();
}

// "parent: child(order) child ..." per parent, then the group's members.
Strings Describe(const TVoModel& model) {
  Strings lines;
  for (int p = 0; p < model.Parents().Count(); ++p) {
    const TVoParent& parent = model.Parents().Items(p);
    std::string line = parent.InstanceID() + " " + parent.FTitle + ":";
    parent.Children().ForEach([&line](T_V_DataElement& e) {
      auto& child = static_cast<TVoChild&>(e);
      line += " " + child.FCaption + "(" + std::to_string(child.FOrder) + ")" + child.InstanceID();
    });
    lines.push_back(line);
  }
  for (int g = 0; g < model.Groups().Count(); ++g) {
    std::string line = model.Groups().Items(g).InstanceID() + ":";
    model.Groups().Items(g).Members().ForEach([&line](T_V_DataElement& e) { line += " " + e.DisplayName(); });
    lines.push_back(line);
  }
  return lines;
}

TEST(ListPersistence, StreamRoundTripRestoresElementsAndRelations) {
  TVoModel original;
  BuildSample(original);
  std::string bytes = SaveSample(original);
  // A list section: its count as 32-bit little-endian, then component records.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x02\x00\x00\x00TPF0", 8));
  // The class name is preceded by its length: "TVoParent" has 9 characters.
  EXPECT_EQ(bytes.substr(8, 10), "\x09TVoParent");

  TVoModel loaded;
  TEventLog log(loaded);
  LoadSample(loaded, bytes);
  EXPECT_EQ(Describe(loaded), Describe(original));
  EXPECT_EQ(loaded.Children().Count(), 3);
  // The additions went through Add: 6 elements loaded, 4 relations linked.
  EXPECT_EQ(log.Events.size(), 2u * (6 + 4));
  // Loaded children were not notified, so they keep the identities they hold.
  EXPECT_TRUE(loaded.Children().Items(0).Notifications.empty());
  EXPECT_EQ(loaded.Children().Items(0).Model(), &loaded);
  // Saving the reloaded model gives identical bytes, so element order and every published field,
  // including the rebuilt ParentIDs, round-trip exactly.
  EXPECT_EQ(SaveSample(loaded), bytes);
}

// Each case uses a fresh model holding one parent, so a failed load must leave both the children
// and that parent as they were.
TEST(ListPersistence, MalformedStreamsRaiseAndLeaveTheListUnchanged) {
  TVoModel source;
  BuildSample(source);
  TMemoryStream good;
  source.Children().SaveToStream(good);
  std::string bytes(good.Bytes().begin(), good.Bytes().end());
  TMemoryStream parents;
  source.Parents().SaveToStream(parents);
  std::string parentBytes(parents.Bytes().begin(), parents.Bytes().end());

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"cut short", bytes.substr(0, bytes.size() - 3), "Stream read error: the data ends too early"},
      {"no count", std::string("\x01\x00", 2), "Stream read error: the data ends too early"},
      {"count beyond the data", std::string("\xFF\xFF\x00\x00TPF0", 8), "Stream read error: the data ends too early"},
      {"negative count", std::string("\xFF\xFF\xFF\xFF", 4), "Invalid component record: negative length -1"},
      {"bad signature", std::string("\x01\x00\x00\x00TPF1\x00\x00\x00\x00", 12),
       "Invalid component record: bad signature"},
      {"records of another class", parentBytes, "Property Title does not exist in TVoChild"},
  };
  for (const Case& c : cases) {
    TVoModel model;
    NewParent(model, "P");
    TMemoryStream stream(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    try {
      model.Children().LoadFromStream(stream);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(model.Children().Count(), 0) << c.name;
    EXPECT_EQ(model.Parents().Count(), 1) << c.name;
  }
  // None of the children created during the failed loads is still alive.
  EXPECT_EQ(TVoChild::Alive, 3);  // only the source's children
}

// format_raw writes no indentation or newlines, which lets the tests compare the exact text.
std::string XmlText(pugi::xml_node node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

TEST(ListPersistence, XmlListNodeHoldsItemsInIdentityOrderAndTheListKeepsItsOrder) {
  TVoModel model;
  BuildSample(model);
  // The flag changes only the order of the XML output; the list itself keeps its own order, as the
  // check on Items(0) shows.
  model.Children().SetSortByIDBeforeXML(true);
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("Children");
  model.Children().SaveToXML(node);
  EXPECT_STREQ(node.attribute("ElementClass").value(), "TVoChild");
  EXPECT_STREQ(node.attribute("Count").value(), "3");
  Strings names, captions;
  for (pugi::xml_node child : node.children()) {
    names.push_back(child.name());
    captions.push_back(child.child("Caption").text().get());
  }
  EXPECT_EQ(names, (Strings{"VoChild", "VoChild", "VoChild"}));
  // Identity order: shared {A1…}, then third {B2…}, then žlutý {C3…}.
  EXPECT_EQ(captions, (Strings{"shared", "third", "žlutý"}));
  EXPECT_EQ(model.Children().Items(0).FCaption, "žlutý");  // the list's own order

  // Without the flag, the list's order.
  pugi::xml_node unsorted = doc.append_child("Parents");
  model.Parents().SaveToXML(unsorted);
  // Without sorting, "První" comes first, although by identity kP2 would come first.
  EXPECT_STREQ(unsorted.first_child().child("Title").text().get(), "První");

  // One element of a list: Count 1 and only that element.
  pugi::xml_node single = doc.append_child("List");
  model.Children().SaveToXML(single, &model.Children().Items(2));
  // This expected text omits Order, whose value 0 is its declared default, and also omits the
  // empty GroupID.
  EXPECT_EQ(XmlText(single), "<List ElementClass=\"TVoChild\" Count=\"1\"><VoChild><Caption>third</Caption>"
                             "<InstanceID>{B2000000-0000-0000-0000-000000000003}</InstanceID>"
                             "<ParentID>{1B000000-0000-0000-0000-000000000002}</ParentID></VoChild></List>");

  pugi::xml_node empty = doc.append_child("Empty");
  // A list with no owner and no items still writes its ElementClass and a Count of 0.
  TVoChildrenList none(nullptr);
  none.SaveToXML(empty);
  EXPECT_EQ(XmlText(empty), "<Empty ElementClass=\"TVoChild\" Count=\"0\"/>");
}

TEST(ListPersistence, XmlRoundTripRestoresElementsAndRelations) {
  TVoModel original;
  BuildSample(original);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Vorlin");
  original.Parents().SaveToXML(root.append_child("Parents"));
  original.Groups().SaveToXML(root.append_child("Groups"));
  original.Children().SaveToXML(root.append_child("Children"));
  std::ostringstream text;
  doc.save(text);

  pugi::xml_document reread;
  // The text is parsed again with the same options the visited reader uses, so the round trip goes
  // through real XML text.
  ASSERT_TRUE(reread.load_string(text.str().c_str(), kVisitedXmlParseOptions));
  TVoModel loaded;
  {
    T_V_ModelStateScope loading(loaded, T_V_ModelStateScope::Flag::Loading);
    loaded.Parents().LoadFromXML(reread.child("Vorlin").child("Parents"));
    loaded.Groups().LoadFromXML(reread.child("Vorlin").child("Groups"));
    loaded.Children().LoadFromXML(reread.child("Vorlin").child("Children"));
  }
  loaded.LinkAll();
  EXPECT_EQ(Describe(loaded), Describe(original));
}

// Identities match regardless of case: the lowercase {a1…} replaces "shared", and the replacement
// is appended after "third" rather than taking the old element's position. The second item gives
// its InstanceID as an attribute, not as a child element.
TEST(ListPersistence, XmlItemsWithIdentitiesAlreadyPresentReplaceThoseElements) {
  TVoModel model;
  BuildSample(model);
  TVoParent& p1 = model.Parents().Items(0);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<L ElementClass=\"TVoChild\" Count=\"2\">"
      "<VoChild><Caption>renamed</Caption><InstanceID>{a1000000-0000-0000-0000-000000000002}</InstanceID></VoChild>"
      "<VoChild InstanceID=\"{D4000000-0000-0000-0000-000000000004}\"><Caption>new</Caption></VoChild>"
      "</L>"));
  model.Children().LoadFromXML(doc.child("L"));
  ASSERT_EQ(model.Children().Count(), 4);
  EXPECT_EQ(TVoChild::Alive, 4);  // the replaced element was freed
  Strings captions;
  model.Children().ForEach([&captions](T_V_DataElement& e) { captions.push_back(e.DisplayName()); });
  EXPECT_EQ(captions, (Strings{"žlutý", "third", "renamed", "new"}));
  // The replaced element left its parent and group; the new one is not linked yet.
  EXPECT_EQ(p1.Children().Count(), 1);
  EXPECT_EQ(model.Groups().Items(0).Members().Count(), 0);
}

TEST(ListPersistence, XmlListWithoutAValidCountIsRefusedAndTheListUnchanged) {
  // An empty entry means the Count attribute is left out. "3" is more than the two items present,
  // so it is refused like the malformed values.
  const char* const counts[] = {"", "x", "-1", "3"};
  for (const char* count : counts) {
    std::string xml = std::string("<L ElementClass=\"TVoChild\"") + (*count ? " Count=\"" + std::string(count) + "\"" : "") +
                      "><VoChild><Caption>a</Caption></VoChild><VoChild><Caption>b</Caption></VoChild></L>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    TVoModel model;
    try {
      model.Children().LoadFromXML(doc.child("L"));
      ADD_FAILURE() << "Count \"" << count << "\" accepted";
    } catch (const EZMXmlVisitedError& e) {
      EXPECT_STREQ(e.what(), "ZMXmlVisited: invalid Count in element L") << count;
    }
    EXPECT_EQ(model.Children().Count(), 0);
  }
  // A Count below the number of children reads that many.
  pugi::xml_document doc;
  // This list has no ElementClass attribute. Reading stops after one item, so the empty second
  // VoChild is never read.
  ASSERT_TRUE(doc.load_string("<L Count=\"1\"><VoChild><Caption>a</Caption></VoChild><VoChild/></L>"));
  TVoModel model;
  model.Children().LoadFromXML(doc.child("L"));
  EXPECT_EQ(model.Children().Count(), 1);
}

}  // namespace
}  // namespace vorlin
