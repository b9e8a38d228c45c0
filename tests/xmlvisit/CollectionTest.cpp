// Collections: items know their collection and index; assigning copies the
// items through their own Assign and changes nothing when that fails.
#include "platform/core/Collection.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlin {
namespace {

// Assign copies Text only from another TNote and hands any other source to the base Assign, which
// the second test expects to throw EConvertError.
class TNote : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TNote)
  std::string Text;
  void Assign(const TPersistent& source) override {
    if (auto* note = dynamic_cast<const TNote*>(&source))
      Text = note->Text;
    else
      TCollectionItem::Assign(source);
  }
};

VORLIN_PUBLISH(TNote, TCollectionItem, Published<&TNote::Text>("Text"))

// An item class without an Assign of its own.
class TPlainItem : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TPlainItem)
};

VORLIN_PUBLISH(TPlainItem, TCollectionItem)

TEST(Collection, ItemsKnowTheirCollectionAndIndex) {
  TCollectionOf<TNote> notes;
  TNote& a = notes.Add();
  TNote& b = notes.Add();
  TNote& c = notes.Add();
  EXPECT_EQ(&notes.ItemClass(), &TNote::StaticClassInfo());
  EXPECT_EQ(b.Collection(), &notes);
  EXPECT_EQ(c.Index(), 2);
  // Deleting index 1 moves c from index 2 to 1, and the address checks below show that the
  // remaining items are the same objects.
  notes.Delete(1);
  ASSERT_EQ(notes.Count(), 2);
  EXPECT_EQ(&notes[1], &c);
  EXPECT_EQ(c.Index(), 1);
  EXPECT_EQ(a.Index(), 0);
  // With Count at 2, index 2 is one past the end, so Delete throws instead of clamping; a negative
  // index to Items throws the same way.
  EXPECT_THROW(notes.Delete(2), std::out_of_range);
  EXPECT_THROW(notes.Items(-1), std::out_of_range);
  TNote loose;
  EXPECT_EQ(loose.Index(), -1);
}

TEST(Collection, AssignCopiesItemsOrChangesNothing) {
  TCollectionOf<TNote> source, dest;
  source.Add().Text = "one";
  source.Add().Text = "two";
  dest.Add().Text = "old";
  // Dest's "old" item is dropped, and two new items owned by dest are filled through
  // TNote::Assign.
  dest.Assign(source);
  ASSERT_EQ(dest.Count(), 2);
  EXPECT_EQ(dest[1].Text, "two");
  EXPECT_EQ(dest[1].Collection(), &dest);
  EXPECT_NE(&dest[0], &source[0]);

  TCollectionOf<TPlainItem> plain;
  plain.Add();
  try {
    // TPlainItem cannot take a TNote, so the whole Assign throws and plain keeps its single item.
    plain.Assign(source);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TNote to a TPlainItem");
  }
  EXPECT_EQ(plain.Count(), 1);
  // A single item is not a collection, so this Assign throws and dest keeps both of its items.
  EXPECT_THROW(dest.Assign(plain[0]), EConvertError);
  EXPECT_EQ(dest.Count(), 2);
}

TEST(Collection, ItemClassMustBeACollectionItem) {
  // TCollection's own class info is not a TCollectionItem class, so the constructor refuses it.
  EXPECT_THROW(TCollection(TCollection::StaticClassInfo()), std::logic_error);
}

}  // namespace
}  // namespace vorlin
