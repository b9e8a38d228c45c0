/*
 * Type information for persistent classes: enum names, property kinds, class descriptors that
 * merge inherited and own properties, and a process-wide registry from upper-cased class names to
 * functions that return class descriptors. The registry is guarded by a mutex, and a lookup calls
 * the found function only after releasing it.
 */
#include "platform/core/Persistent.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/core/TextUtil.h"

namespace vorlin {

// A case-insensitive linear search, so the first matching name wins; -1 when none matches.
int64_t TEnumTypeInfo::OrdinalOf(std::string_view name) const {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], name)) return static_cast<int64_t>(i);
  return -1;
}

std::string_view TEnumTypeInfo::NameOf(int64_t ordinal) const {
  // An ordinal out of range gives an empty view instead of failing.
  if (ordinal < 0 || ordinal >= static_cast<int64_t>(Names.size())) return {};
  return Names[static_cast<size_t>(ordinal)];
}

const TEnumTypeInfo& BooleanTypeInfo() {
  static const TEnumTypeInfo info{"Boolean", {"False", "True"}};
  return info;
}

bool TPropInfo::IsOrdinal() const {
  return Kind == TTypeKind::tkInteger || Kind == TTypeKind::tkChar || Kind == TTypeKind::tkEnumeration ||
         Kind == TTypeKind::tkWChar || Kind == TTypeKind::tkInt64;
}
bool TPropInfo::IsString() const { return Kind == TTypeKind::tkString || Kind == TTypeKind::tkLString; }
bool TPropInfo::IsWideString() const { return Kind == TTypeKind::tkWString; }
bool TPropInfo::IsFloat() const { return Kind == TTypeKind::tkFloat; }
bool TPropInfo::IsClass() const { return Kind == TTypeKind::tkClass; }

// Clearing bit 0x20 makes 'a' (0x61) and 'A' (0x41) compare equal; when one name is a prefix of
// the other, the shorter sorts first.
bool ComparePropNames(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]) & ~0x20u;
    unsigned char y = static_cast<unsigned char>(b[i]) & ~0x20u;
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

TClassInfo::TClassInfo(std::string_view name, const TClassInfo* parent, std::vector<TPropInfo> own,
                       std::unique_ptr<TPersistent> (*create)())
    : Name(name), Parent(parent), Create(create), own_(std::move(own)) {
  // The parent's properties come first, so FindProp, searching from the start, returns an
  // inherited property before an own one of the same name.
  if (parent) all_ = parent->AllProps();
  all_.insert(all_.end(), own_.begin(), own_.end());
  sorted_.reserve(all_.size());
  // sorted_ points into all_, so all_ must not grow after this point; the stable sort keeps
  // parent-before-own order for names that compare equal.
  for (const auto& p : all_) sorted_.push_back(&p);
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const TPropInfo* x, const TPropInfo* y) { return ComparePropNames(x->Name, y->Name); });
}

const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  for (const auto& p : all_)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // The walk starts at this class, so every class counts as inheriting from itself.
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info("TPersistent", nullptr, {});
  return info;
}

namespace {
struct ClassRegistry {
  std::mutex lock;
  std::map<std::string, const TClassInfo& (*)()> byUpperName;
};
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}
}  // namespace

void RegisterPersistentClass(std::string_view name, const TClassInfo& (*classInfo)()) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // emplace keeps the first function registered under an upper-cased name and ignores later ones.
  r.byUpperName.emplace(UpperCase(name), classInfo);
}

const TClassInfo* FindPersistentClass(std::string_view name) {
  const TClassInfo& (*classInfo)() = nullptr;
  {
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byUpperName.find(UpperCase(name));
    if (it == r.byUpperName.end()) return nullptr;
    classInfo = it->second;
  }
  // Called outside the lock, so the function may itself use the registry without blocking on the
  // mutex.
  return &classInfo();
}

// The base version always throws EConvertError naming both classes.
void TPersistent::Assign(const TPersistent& source) {
  throw EConvertError("Cannot assign a " + std::string(source.ClassInfo().Name) + " to a " +
                      std::string(ClassInfo().Name));
}

}  // namespace vorlin
