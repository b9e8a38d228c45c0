// Assigning between objects by property name: which source properties a
// destination property accepts, and how class properties are copied.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/model/ZMVisited.h"

namespace vorlin {
namespace {

// Published state without an Assign of its own: assigning it raises
// EConvertError, so only a stream copy can move it.
class TChild : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TChild)
  std::string Caption;
  int Width = 0;
};
VORLIN_PUBLISH(TChild, TPersistent, Published<&TChild::Caption>("Caption"), Published<&TChild::Width>("Width"))

// Its Assign fails with an error that is not a conversion error.
class TFailingChild : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TFailingChild)
  void Assign(const TPersistent&) override { throw std::runtime_error("disk full"); }
};
VORLIN_PUBLISH(TFailingChild, TPersistent)

class TRecordA : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TRecordA)
  std::string Name;    // long string
  std::string Wide;    // wide string
  std::string Short;   // short string
  int Count = 0;       // integer
  int64_t Big = 0;     // int64
  int Small = 0;       // integer; int64 in B
  bool Flag = false;
  double Ratio = 0;
  char Letter = 0;     // char; wide char in B
  TStringList Lines;
  std::unique_ptr<TChild> Child = std::make_unique<TChild>();
  std::unique_ptr<TChild> NoChild;  // empty
  std::unique_ptr<TFailingChild> Failing = std::make_unique<TFailingChild>();
  std::string OnlyA;
};
VORLIN_PUBLISH(TRecordA, tZMQVisited,
               Published<&TRecordA::Name>("Name"),
               Published<&TRecordA::Wide>("Wide").AsWideString(),
               Published<&TRecordA::Short>("Short").AsShortString(),
               Published<&TRecordA::Count>("Count"),
               Published<&TRecordA::Big>("Big"),
               Published<&TRecordA::Small>("Small"),
               Published<&TRecordA::Flag>("Flag"),
               Published<&TRecordA::Ratio>("Ratio"),
               Published<&TRecordA::Letter>("Letter"),
               Published<&TRecordA::Lines>("Lines"),
               Published<&TRecordA::Child>("Child"),
               Published<&TRecordA::NoChild>("NoChild"),
               Published<&TRecordA::Failing>("Failing"),
               Published<&TRecordA::OnlyA>("OnlyA"))

// The same names in other kinds and letter cases.
class TRecordB : public tZMQVisited {
 public:
  VORLIN_PUBLISHED_CLASS(TRecordB)
  std::string Name;    // wide string here
  std::string Wide;    // long string here
  std::string Short;   // long string here
  int Count = 0;
  int64_t Big = 0;
  int64_t Small = 0;   // int64 here
  bool Flag = false;
  double Ratio = 0;
  char16_t Letter = 0;
  TStringList Lines;
  std::unique_ptr<TChild> Child;  // empty here
  std::unique_ptr<TChild> NoChild = std::make_unique<TChild>();
  std::string OnlyB;
};
VORLIN_PUBLISH(TRecordB, tZMQVisited,
               Published<&TRecordB::Name>("NAME").AsWideString(),
               Published<&TRecordB::Wide>("wide"),
               Published<&TRecordB::Short>("Short"),
               Published<&TRecordB::Count>("Count"),
               Published<&TRecordB::Big>("Big"),
               Published<&TRecordB::Small>("Small"),
               Published<&TRecordB::Flag>("Flag"),
               Published<&TRecordB::Ratio>("Ratio"),
               Published<&TRecordB::Letter>("Letter"),
               Published<&TRecordB::Lines>("Lines"),
               Published<&TRecordB::Child>("Child"),
               Published<&TRecordB::NoChild>("NoChild"),
               Published<&TRecordB::OnlyB>("OnlyB"))

TRecordB FilledB() {
  TRecordB b;
  b.Name = "Novák";
  b.Wide = "žluťoučký";
  b.Short = "krátký";
  b.Count = -7;
  b.Big = 9000000000LL;
  b.Small = 5;
  b.Flag = true;
  b.Ratio = 0.1;
  b.Letter = u'Ž';
  b.Lines.SetText("a\r\nb\r\n");
  b.NoChild->Caption = "nowhere to go";
  b.OnlyB = "b";
  return b;
}

// Installs a copier for the time of a test and counts its calls.
class CopierScope {
 public:
  explicit CopierScope(TCopyByStreamFunc f) : previous_(Visited_SetCopyByStream(f)) { calls = 0; }
  ~CopierScope() { Visited_SetCopyByStream(previous_); }
  static inline int calls = 0;

 private:
  TCopyByStreamFunc previous_;
};

// Stands in for the component record: copies the published properties by name.
void CopyByProperties(TPersistent& dest, const TPersistent& source) {
  ++CopierScope::calls;
  Visited_AssignFrom(dest, source);
}

TEST(AssignVisitor, CopiesSameNamedPropertiesOfAcceptedKinds) {
  CopierScope copier(nullptr);
  TRecordA a;
  a.Small = 3;
  a.Letter = 'x';
  a.OnlyA = "a";
  a.Failing.reset();  // its failure is tested below
  TRecordB b = FilledB();
  Visited_AssignFrom(a, b);

  EXPECT_EQ(a.Name, "Novák");       // long string from wide string, name in other case
  EXPECT_EQ(a.Wide, "žluťoučký");   // wide string from long string
  EXPECT_EQ(a.Short, "krátký");     // short string from long string
  EXPECT_EQ(a.Count, -7);
  EXPECT_EQ(a.Big, 9000000000LL);   // int64 keeps all its bits
  EXPECT_EQ(a.Small, 3);            // integer does not take an int64
  EXPECT_EQ(a.Letter, 'x');         // char does not take a wide char
  EXPECT_TRUE(a.Flag);
  EXPECT_EQ(a.Ratio, 0.1);
  EXPECT_EQ(a.Lines, b.Lines);      // through the list's own Assign
  EXPECT_EQ(a.OnlyA, "a");
  EXPECT_EQ(a.Child->Caption, "");  // no source object: skipped
  EXPECT_EQ(a.NoChild, nullptr);    // no destination object: skipped
}

TEST(AssignVisitor, IntegerTakesAnIntegerAndInt64AnInt64) {
  TRecordB from = FilledB(), to;
  from.Small = -9000000000LL;
  from.Child.reset();
  to.NoChild.reset();
  Visited_AssignFrom(to, from);
  EXPECT_EQ(to.Small, -9000000000LL);
  EXPECT_EQ(to.Count, -7);
  EXPECT_EQ(to.Letter, u'Ž');
  EXPECT_EQ(to.Name, "Novák");
}

TEST(AssignVisitor, ClassWithoutAssignFallsBackToStreamCopy) {
  TRecordA a, source;
  a.Failing.reset();
  source.Failing.reset();
  source.Child->Caption = "Titulek";
  source.Child->Width = 120;

  {
    // Without a copier the conversion error reaches the caller.
    CopierScope none(nullptr);
    try {
      Visited_AssignFrom(a, source);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Cannot assign a TChild to a TChild");
    }
  }
  CopierScope copier(&CopyByProperties);
  Visited_AssignFrom(a, source);
  EXPECT_EQ(CopierScope::calls, 1);  // the child only; the string list assigns itself
  EXPECT_EQ(a.Child->Caption, "Titulek");
  EXPECT_EQ(a.Child->Width, 120);
}

TEST(AssignVisitor, OtherErrorsOfAssignPropagateWithoutFallback) {
  CopierScope copier(&CopyByProperties);
  TRecordA a, source;
  source.Child.reset();
  try {
    Visited_AssignFrom(a, source);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError&) {
    ADD_FAILURE() << "taken for a conversion error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  EXPECT_EQ(CopierScope::calls, 0);
}

}  // namespace
}  // namespace vorlin
