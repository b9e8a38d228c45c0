// Visiting published properties: the walk over a class's property table and
// the base class of all settings objects.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Persistent.h"

namespace vorlin {

class TZMQIniFile;

// A visitor: called once per published property of the kinds it wants.
class tPublishedPropertyVisitor {
 public:
  virtual ~tPublishedPropertyVisitor() = default;
  // By default: ordinal, string, class, float, wide string and variant kinds.
  TTypeKinds VisitedKinds;
  tPublishedPropertyVisitor();
  virtual void VisitProperty(TPersistent& instance, const TPropInfo& prop) = 0;
};

class IZMVisited {
 public:
  virtual ~IZMVisited() = default;
  virtual void Accept(tPublishedPropertyVisitor& visitor) = 0;
};

// Walks an object's published properties of the visitor's kinds in name order.
class tZMImplementsVisited : public IZMVisited {
 public:
  explicit tZMImplementsVisited(TPersistent& visited) : VisitedObject(visited) {}
  void Accept(tPublishedPropertyVisitor& visitor) override;
  TPersistent& VisitedObject;
};

// Base class of settings objects.
class tZMQVisited : public TPersistent, public IZMVisited {
 public:
  VORLIN_PUBLISHED_CLASS(tZMQVisited)
  tZMQVisited();
  void Accept(tPublishedPropertyVisitor& visitor) override;

 private:
  std::unique_ptr<tZMImplementsVisited> ImplVisited;
};

// Visits obj through its own IZMVisited when it has one, else through a
// temporary tZMImplementsVisited.
void DefaultAcceptPublishedPropertyVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor);
void AcceptVisitor(TPersistent& obj, tPublishedPropertyVisitor& visitor);

}  // namespace vorlin
