// Models built in code by tests: readable fixed identities and elements
// added to the model's own lists with them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "common/model/ObjModel.h"

namespace vorlin::testing {

// "{00000000-0000-0000-GGGG-NNNNNNNNNNNN}" with group and n in hex.
inline std::string ModelTestId(int n, int group = 0) {
  char text[40];
  std::snprintf(text, sizeof text, "{00000000-0000-0000-%04X-%012X}", group & 0xFFFF, n);
  return text;
}

// A new element of class T with the identity ModelTestId(id), added to the
// model's top-level list of its class; returns it.
template <class T>
T& AddWithTestId(TInetMgrModel& model, int id) {
  auto element = std::make_unique<T>();
  element->SetInstanceID(ModelTestId(id));
  return static_cast<T&>(model.TopLevelListFor(T::StaticClassInfo())->Add(std::move(element)));
}

}  // namespace vorlin::testing
