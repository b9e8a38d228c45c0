/*
 * Registers the sample classes for streaming: the enumeration's names, and for each class its
 * published fields with their record names and any declared defaults.
 */
#include "tests/stream/StreamSamples.h"

namespace vorlin {

// Names are listed in enumerator order, and records carry them as Ident values such as scBlue.
template <>
const TEnumTypeInfo& EnumTypeInfoOf<TSampleColor>() {
  static const TEnumTypeInfo info{"TSampleColor", {"scRed", "scGreen", "scBlue"}};
  return info;
}

// Children lets TSampleItem collections nest, which the deep-nesting malformed case relies on.
VORLIN_PUBLISH(TSampleItem, TCollectionItem, Published<&TSampleItem::FCaption>("Caption"),
               Published<&TSampleItem::FWidth>("Width").Default(0),
               Published<&TSampleItem::FVisible>("Visible").Default(true),
               Published<&TSampleItem::FChildren>("Children"))

VORLIN_PUBLISH(TSampleInner, TPersistent, Published<&TSampleInner::FDepth>("Depth").Default(0))

VORLIN_PUBLISH(TSampleNested, TPersistent, Published<&TSampleNested::FLeft>("Left").Default(0),
               Published<&TSampleNested::FRight>("Right"), Published<&TSampleNested::FInner>("Inner"))

VORLIN_PUBLISH(TSampleAll, TComponent, Published<&TSampleAll::FInt>("Int").Default(0),
               Published<&TSampleAll::FSmall>("Small").Default(0), Published<&TSampleAll::FBig>("Big").Default(0),
               Published<&TSampleAll::FFlag>("Flag").Default(false),
               Published<&TSampleAll::FColor>("Color").Default(TSampleColor::scRed),
               Published<&TSampleAll::FLetter>("Letter").Default('a'),
               Published<&TSampleAll::FWide>("Wide").Default(u'w'), Published<&TSampleAll::FRatio>("Ratio"),
               Published<&TSampleAll::FText>("Text"), Published<&TSampleAll::FWideText>("WideText").AsWideString(),
               Published<&TSampleAll::FBytes>("Bytes"), Published<&TSampleAll::FLines>("Lines"),
               Published<&TSampleAll::FItems>("Items"), Published<&TSampleAll::FNested>("Nested"),
               Published<&TSampleAll::FOptional>("Optional"), Published<&TSampleAll::FLink>("Link"))

VORLIN_PUBLISH(TSamplePlain, TPersistent, Published<&TSamplePlain::FName>("Name"),
               Published<&TSamplePlain::FCount>("Count"), Published<&TSamplePlain::FLines>("Lines"))

}  // namespace vorlin
