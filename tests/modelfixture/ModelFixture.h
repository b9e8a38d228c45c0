// Loading the compiled shop model and finding its elements by identity.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/model/ObjModel.h"

namespace vorlin::fixture {

// Loads both halves of the compiled model folder in mdmEndUser, as the
// server does.
void LoadShopModel(TInetMgrModel& model);

// The element of class T with that identity in the model's top-level list
// of T; fails the test (and returns none) when it is missing.
template <class T>
T* Find(const TInetMgrModel& model, std::string_view id) {
  T_V_DataElement* element = model.TopLevelListFor(T::StaticClassInfo())->FindByInstanceID(id);
  if (!element) ADD_FAILURE() << T::StaticClassInfo().Name << " " << id << " is missing";
  return static_cast<T*>(element);
}

// As Find, for tests that go on with the element: a missing one raises
// std::runtime_error (the test fails there).
template <class T>
T& Get(const TInetMgrModel& model, std::string_view id) {
  T* element = Find<T>(model, id);
  if (!element) throw std::runtime_error(std::string(id) + " is missing");
  return *element;
}

// The account of that user name; none.
const TUserAccount* FindAccountByUser(const TInetMgrModel& model, std::string_view username);

}  // namespace vorlin::fixture
