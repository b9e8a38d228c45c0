#include "common/model/ZMVisited.h"

namespace vorlin {

VORLIN_PUBLISH(tZMQVisited, TPersistent)

tPublishedPropertyVisitor::tPublishedPropertyVisitor()
    : VisitedKinds{TTypeKind::tkInteger, TTypeKind::tkChar,    TTypeKind::tkEnumeration, TTypeKind::tkWChar,
                   TTypeKind::tkInt64,   TTypeKind::tkString,  TTypeKind::tkLString,     TTypeKind::tkClass,
                   TTypeKind::tkFloat,   TTypeKind::tkWString, TTypeKind::tkVariant} {}

void tZMImplementsVisited::Accept(tPublishedPropertyVisitor& visitor) {
  for (const TPropInfo* p : VisitedObject.ClassInfo().SortedProps())
    if (visitor.VisitedKinds.Has(p->Kind)) visitor.VisitProperty(VisitedObject, *p);
}

tZMQVisited::tZMQVisited() : ImplVisited(std::make_unique<tZMImplementsVisited>(*this)) {}

void tZMQVisited::Accept(tPublishedPropertyVisitor& visitor) { ImplVisited->Accept(visitor); }

void DefaultAcceptPublishedPropertyVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor) {
  tZMImplementsVisited impl(obj);
  impl.Accept(visitor);
}

void AcceptVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor) {
  if (auto* visited = dynamic_cast<IZMVisited*>(&obj))
    visited->Accept(visitor);
  else
    DefaultAcceptPublishedPropertyVisitor(obj, visitor);
}

}  // namespace vorlin
