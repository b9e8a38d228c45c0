// Sample classes with every kind of published property that component
// records carry; shared by the record tests and the record fuzzer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/model/StreamPers.h"
#include "platform/core/Collection.h"
#include "platform/core/StringList.h"

namespace vorlin {

enum class TSampleColor { scRed, scGreen, scBlue };

// A collection item whose own collection may hold items of its class, so
// that records can nest collections to any depth.
class TSampleItem : public TCollectionItem {
 public:
  VORLIN_PUBLISHED_CLASS(TSampleItem)
  std::string FCaption;
  int FWidth = 0;
  bool FVisible = true;
  TCollectionOf<TSampleItem> FChildren;
};

class TSampleInner : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TSampleInner)
  int FDepth = 0;
};

class TSampleNested : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TSampleNested)
  int FLeft = 0;
  std::string FRight;
  TSampleInner FInner;
};

// Every property kind.
class TSampleAll : public TComponent {
 public:
  VORLIN_PUBLISHED_CLASS(TSampleAll)
  int FInt = 0;
  int16_t FSmall = 0;
  int64_t FBig = 0;
  bool FFlag = false;
  TSampleColor FColor = TSampleColor::scRed;
  char FLetter = 'a';
  char16_t FWide = u'w';
  double FRatio = 0;
  std::string FText;
  std::string FWideText;
  std::vector<uint8_t> FBytes;
  TStringList FLines;
  TCollectionOf<TSampleItem> FItems;
  TSampleNested FNested;
  std::unique_ptr<TSampleNested> FOptional;  // often missing
  std::unique_ptr<TComponent> FLink;         // a reference to another component
};

// Not a component: written through a carrier.
class TSamplePlain : public TPersistent {
 public:
  VORLIN_PUBLISHED_CLASS(TSamplePlain)
  std::string FName;
  int FCount = 0;
  TStringList FLines;
};

}  // namespace vorlin
