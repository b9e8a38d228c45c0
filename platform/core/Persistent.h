// Published properties: the run-time description of a persistable class.
//
// Every persistable class declares, once, a table of its published
// properties (name, kind, type, default, stored flag and accessors). The
// tables are the persistence schema of the whole system: INI sections,
// name=value lines, XML elements, binary component records and editor forms
// are all written and read by walking them, so none of those targets needs
// code in the classes themselves.
//
// Declaring a class:
//
//   class TFoo : public tZMQVisited {
//    public:
//     VORLIN_PUBLISHED_CLASS(TFoo)
//     std::string FName;
//     int FPort = 0;
//     bool FSecure = false;
//     TStringList FLines;
//   };
//
//   VORLIN_PUBLISH(TFoo, tZMQVisited,
//     Published<&TFoo::FName>("Name"),
//     Published<&TFoo::FPort>("Port").Default(0),
//     Published<&TFoo::FSecure>("Secure").Default(false),
//     Published<&TFoo::FLines>("Lines"))
//
// Accessor pairs are declared with PublishedRW<&T::GetX, &T::SetX>("X").
// Inherited properties come first in AllProps(); SortedProps() gives the
// order in which visitors walk them (see ComparePropNames).
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorlin {

enum class TTypeKind : uint8_t {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray
};

// A set of kinds, as a bit mask over TTypeKind.
class TTypeKinds {
 public:
  constexpr TTypeKinds() = default;
  constexpr TTypeKinds(std::initializer_list<TTypeKind> kinds) {
    for (auto k : kinds) bits_ |= Bit(k);
  }
  constexpr bool Has(TTypeKind k) const { return (bits_ & Bit(k)) != 0; }
  constexpr TTypeKinds& Add(TTypeKind k) { bits_ |= Bit(k); return *this; }
  constexpr TTypeKinds& Remove(TTypeKind k) { bits_ &= ~Bit(k); return *this; }

 private:
  static constexpr uint32_t Bit(TTypeKind k) { return 1u << static_cast<unsigned>(k); }
  uint32_t bits_ = 0;
};

// An enumeration type: its ordered value names.
struct TEnumTypeInfo {
  std::string_view Name;
  std::vector<std::string_view> Names;
  // Ordinal of a value name (compared without regard to ASCII case); -1 when unknown.
  int64_t OrdinalOf(std::string_view name) const;
  // Name of an ordinal; empty when out of range.
  std::string_view NameOf(int64_t ordinal) const;
};

// The Boolean enumeration ("False", "True").
const TEnumTypeInfo& BooleanTypeInfo();

// Enumerations used as published properties specialise this to name their
// values: template <> const TEnumTypeInfo& EnumTypeInfoOf<TMyEnum>() { ... }
// They must be scoped (enum class) or have a fixed underlying type: reading
// an unknown value name stores the ordinal -1.
template <typename E>
const TEnumTypeInfo& EnumTypeInfoOf();

// A set of values of the enumeration E (at most 32 of them), one bit per
// value ordinal. Published sets are persisted by component records only
// (as the names of their members); the visitors never visit them.
template <typename E>
struct TEnumSet {
  uint32_t Bits = 0;
  bool Contains(E e) const { return (Bits >> static_cast<unsigned>(e)) & 1u; }
  TEnumSet& Include(E e) { Bits |= 1u << static_cast<unsigned>(e); return *this; }
  TEnumSet& Exclude(E e) { Bits &= ~(1u << static_cast<unsigned>(e)); return *this; }
  bool operator==(const TEnumSet&) const = default;
};

class TPersistent;
struct TClassInfo;

// One published property. The accessors are type-erased over the owning
// object; only the group matching Kind is set.
struct TPropInfo {
  std::string_view Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  const TEnumTypeInfo* EnumType = nullptr;  // enumerations (Boolean included)
  int64_t MinValue = 0, MaxValue = 0;       // ordinal range
  // Class properties: the property's class description, when the class is
  // published. Looked up when asked for, so that a class may have properties
  // of its own class (or of a class that refers back to it).
  const TClassInfo* (*PropClassFn)() = nullptr;
  const TClassInfo* PropClass() const { return PropClassFn ? PropClassFn() : nullptr; }
  std::optional<int64_t> DefaultValue;      // ordinals only; none = "no default"
  bool Stored = true;
  // A string property standing for a variant of the data layer: component
  // records may give it any scalar value, which is read as text.
  bool VariantText = false;

  int64_t (*GetOrd)(const TPersistent&) = nullptr;
  void (*SetOrd)(TPersistent&, int64_t) = nullptr;
  std::string (*GetStr)(const TPersistent&) = nullptr;  // string and wide string kinds (UTF-8)
  void (*SetStr)(TPersistent&, const std::string&) = nullptr;
  double (*GetFloat)(const TPersistent&) = nullptr;
  void (*SetFloat)(TPersistent&, double) = nullptr;
  // Class kind: the object (none for an empty owning pointer); it stays with its owner.
  TPersistent* (*GetObject)(const TPersistent&) = nullptr;
  std::vector<uint8_t> (*GetBytes)(const TPersistent&) = nullptr;  // dynamic array of bytes
  void (*SetBytes)(TPersistent&, const std::vector<uint8_t>&) = nullptr;

  bool IsOrdinal() const;
  bool IsString() const;
  bool IsWideString() const;
  bool IsFloat() const;
  bool IsClass() const;
  bool IsVariant() const { return Kind == TTypeKind::tkVariant; }
  // A set: GetOrd/SetOrd carry its members as bits by ordinal, EnumType names them.
  bool IsSet() const { return Kind == TTypeKind::tkSet; }
  bool IsDynArray() const { return Kind == TTypeKind::tkDynArray; }

  // Builder-style refinements used in class declarations.
  // Any ordinal value: integers, Booleans, enumeration values, characters.
  template <typename V>
    requires std::is_integral_v<V> || std::is_enum_v<V>
  TPropInfo& Default(V v) { DefaultValue = static_cast<int64_t>(v); return *this; }
  TPropInfo& NoDefault() { DefaultValue.reset(); return *this; }
  TPropInfo& NotStored() { Stored = false; return *this; }
  TPropInfo& AsWideString() { if (Kind == TTypeKind::tkLString) Kind = TTypeKind::tkWString; return *this; }
  TPropInfo& AsVariantText() { VariantText = true; return *this; }
  TPropInfo& AsShortString() { if (Kind == TTypeKind::tkLString) Kind = TTypeKind::tkString; return *this; }
  TPropInfo& Range(int64_t lo, int64_t hi) { MinValue = lo; MaxValue = hi; return *this; }
};

// Name order of the visitors: characters compared with bit 0x20 cleared (so
// letters compare regardless of case and digits sort before letters); when
// one name is a prefix of the other, the shorter comes first.
bool ComparePropNames(std::string_view a, std::string_view b);

struct TClassInfo {
  TClassInfo(std::string_view name, const TClassInfo* parent, std::vector<TPropInfo> own,
             std::unique_ptr<TPersistent> (*create)() = nullptr);
  // SortedProps() points into AllProps(): a class description never moves.
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  std::string_view Name;
  const TClassInfo* Parent;
  std::unique_ptr<TPersistent> (*Create)();  // none for abstract classes
  const std::vector<TPropInfo>& OwnProps() const { return own_; }
  const std::vector<TPropInfo>& AllProps() const { return all_; }        // inherited first
  const std::vector<const TPropInfo*>& SortedProps() const { return sorted_; }
  const TPropInfo* FindProp(std::string_view name) const;  // regardless of ASCII case
  bool InheritsFrom(const TClassInfo& other) const;

 private:
  std::vector<TPropInfo> own_;
  std::vector<TPropInfo> all_;
  std::vector<const TPropInfo*> sorted_;
};

// Base of every persistable object.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  // Copies the state of another object; the base raises EConvertError
  // ("Cannot assign a X to a Y").
  virtual void Assign(const TPersistent& source);
};

// Class registry: creation of objects from a class name (component records
// name the class of each component). VORLIN_PUBLISH registers its class at
// start-up; a class described by hand registers itself here. Only the name
// and the function are stored, so no description is built during static
// initialisation. Names compare without regard to ASCII case and must be
// unique within a program: the first class registered under a name keeps it.
void RegisterPersistentClass(std::string_view name, const TClassInfo& (*classInfo)());
// The registered class of that name; none when there is no such class.
const TClassInfo* FindPersistentClass(std::string_view name);

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- declaration helpers -------------------------------------------------

namespace published_detail {

template <typename T> struct MemberTraits;
template <typename C, typename V> struct MemberTraits<V C::*> {
  using Class = C;
  using Value = V;
};

template <typename T> struct IsUniquePtr : std::false_type {};
template <typename T> struct IsEnumSet : std::false_type {};
template <typename E> struct IsEnumSet<TEnumSet<E>> : std::true_type {
  using Element = E;
};
template <typename T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {};

template <typename V> constexpr TTypeKind KindOf() {
  if constexpr (std::is_same_v<V, bool>) return TTypeKind::tkEnumeration;
  else if constexpr (std::is_same_v<V, char>) return TTypeKind::tkChar;
  else if constexpr (std::is_same_v<V, char16_t>) return TTypeKind::tkWChar;
  else if constexpr (std::is_enum_v<V>) return TTypeKind::tkEnumeration;
  else if constexpr (std::is_same_v<V, int64_t>) return TTypeKind::tkInt64;
  else if constexpr (std::is_integral_v<V>) return TTypeKind::tkInteger;
  else if constexpr (std::is_floating_point_v<V>) return TTypeKind::tkFloat;
  else if constexpr (std::is_same_v<V, std::string>) return TTypeKind::tkLString;
  else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) return TTypeKind::tkDynArray;
  else if constexpr (IsEnumSet<V>::value) return TTypeKind::tkSet;
  else if constexpr (IsUniquePtr<V>::value) return TTypeKind::tkClass;
  else if constexpr (std::is_base_of_v<TPersistent, V>) return TTypeKind::tkClass;
  else return TTypeKind::tkUnknown;
}

template <typename T> struct ClassOf { using Type = T; };
template <typename T> struct ClassOf<std::unique_ptr<T>> { using Type = T; };

// The published description of a class-typed property's class, when it has one.
template <typename V> const TClassInfo* PropClassOf() {
  using T = typename ClassOf<V>::Type;
  if constexpr (requires { { T::StaticClassInfo() } -> std::same_as<const TClassInfo&>; })
    return &T::StaticClassInfo();
  else
    return nullptr;
}

template <typename V> TPersistent* ObjectOf(const V& v) {
  if constexpr (IsUniquePtr<V>::value) return const_cast<TPersistent*>(static_cast<const TPersistent*>(v.get()));
  else return const_cast<TPersistent*>(static_cast<const TPersistent*>(&v));
}

// A value for a float property: a finite number beyond the range of a
// narrower type (float) would become infinite, or undefined, in the cast.
template <typename V> V NarrowFloat(double v) {
  if constexpr (std::numeric_limits<V>::max() < std::numeric_limits<double>::max())
    if (std::isfinite(v) && (v > std::numeric_limits<V>::max() || v < std::numeric_limits<V>::lowest()))
      throw EConvertError("Floating point overflow");
  return static_cast<V>(v);
}

template <typename V> void FillType(TPropInfo& p) {
  p.Kind = KindOf<V>();
  static_assert(KindOf<V>() != TTypeKind::tkUnknown, "type cannot be published");
  if constexpr (std::is_same_v<V, bool>) {
    p.EnumType = &BooleanTypeInfo();
    p.MinValue = 0;
    p.MaxValue = 1;
  } else if constexpr (std::is_enum_v<V>) {
    p.EnumType = &EnumTypeInfoOf<V>();
    p.MinValue = 0;
    p.MaxValue = static_cast<int64_t>(p.EnumType->Names.size()) - 1;
  } else if constexpr (IsEnumSet<V>::value) {
    p.EnumType = &EnumTypeInfoOf<typename IsEnumSet<V>::Element>();
    if (p.EnumType->Names.size() > 32) throw std::logic_error("a published set holds at most 32 values");
    p.MinValue = 0;
    p.MaxValue = (int64_t{1} << p.EnumType->Names.size()) - 1;
  } else if constexpr (std::is_integral_v<V>) {
    p.MinValue = static_cast<int64_t>(std::numeric_limits<V>::min());
    // Only a 64-bit unsigned type reaches beyond int64 (std::cmp_greater
    // would reject the character types).
    if constexpr (std::is_unsigned_v<V> && sizeof(V) >= sizeof(int64_t))
      p.MaxValue = std::numeric_limits<int64_t>::max();
    else
      p.MaxValue = static_cast<int64_t>(std::numeric_limits<V>::max());
  }
}

}  // namespace published_detail

// A published property backed by a field.
template <auto Member>
TPropInfo Published(std::string_view name) {
  using Traits = published_detail::MemberTraits<decltype(Member)>;
  using C = typename Traits::Class;
  using V = typename Traits::Value;
  TPropInfo p;
  p.Name = name;
  published_detail::FillType<V>(p);
  if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V> || std::is_integral_v<V>) {
    p.GetOrd = [](const TPersistent& o) { return static_cast<int64_t>(static_cast<const C&>(o).*Member); };
    p.SetOrd = [](TPersistent& o, int64_t v) { static_cast<C&>(o).*Member = static_cast<V>(v); };
  } else if constexpr (published_detail::IsEnumSet<V>::value) {
    p.GetOrd = [](const TPersistent& o) { return static_cast<int64_t>((static_cast<const C&>(o).*Member).Bits); };
    p.SetOrd = [](TPersistent& o, int64_t v) { (static_cast<C&>(o).*Member).Bits = static_cast<uint32_t>(v); };
  } else if constexpr (std::is_floating_point_v<V>) {
    p.GetFloat = [](const TPersistent& o) { return static_cast<double>(static_cast<const C&>(o).*Member); };
    p.SetFloat = [](TPersistent& o, double v) { static_cast<C&>(o).*Member = published_detail::NarrowFloat<V>(v); };
  } else if constexpr (std::is_same_v<V, std::string>) {
    p.GetStr = [](const TPersistent& o) { return static_cast<const C&>(o).*Member; };
    p.SetStr = [](TPersistent& o, const std::string& v) { static_cast<C&>(o).*Member = v; };
  } else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) {
    p.GetBytes = [](const TPersistent& o) { return static_cast<const C&>(o).*Member; };
    p.SetBytes = [](TPersistent& o, const std::vector<uint8_t>& v) { static_cast<C&>(o).*Member = v; };
  } else {
    p.PropClassFn = [] { return published_detail::PropClassOf<V>(); };
    p.GetObject = [](const TPersistent& o) { return published_detail::ObjectOf(static_cast<const C&>(o).*Member); };
  }
  return p;
}

// A published property backed by a getter and a setter (member functions).
template <auto Getter, auto Setter>
TPropInfo PublishedRW(std::string_view name) {
  using C = typename published_detail::MemberTraits<decltype(Getter)>::Class;
  using G = std::invoke_result_t<decltype(Getter), const C&>;
  using V = std::remove_cvref_t<G>;
  TPropInfo p;
  p.Name = name;
  published_detail::FillType<V>(p);
  if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V> || std::is_integral_v<V>) {
    p.GetOrd = [](const TPersistent& o) { return static_cast<int64_t>((static_cast<const C&>(o).*Getter)()); };
    p.SetOrd = [](TPersistent& o, int64_t v) { (static_cast<C&>(o).*Setter)(static_cast<V>(v)); };
  } else if constexpr (std::is_floating_point_v<V>) {
    p.GetFloat = [](const TPersistent& o) { return static_cast<double>((static_cast<const C&>(o).*Getter)()); };
    p.SetFloat = [](TPersistent& o, double v) { (static_cast<C&>(o).*Setter)(published_detail::NarrowFloat<V>(v)); };
  } else if constexpr (std::is_same_v<V, std::string>) {
    p.GetStr = [](const TPersistent& o) { return std::string((static_cast<const C&>(o).*Getter)()); };
    p.SetStr = [](TPersistent& o, const std::string& v) { (static_cast<C&>(o).*Setter)(v); };
  } else {
    static_assert(std::is_same_v<V, void>, "use Published<> for class and byte-array properties");
  }
  return p;
}

// In the class body: declares the class's run-time description.
#define VORLIN_PUBLISHED_CLASS(ClassName)                                   \
  static const ::vorlin::TClassInfo& StaticClassInfo();                     \
  const ::vorlin::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

#define VORLIN_PP_CAT2(a, b) a##b
#define VORLIN_PP_CAT(a, b) VORLIN_PP_CAT2(a, b)

// In one .cpp: defines it and registers the class for creation by name
// (FindPersistentClass). The class must be default-constructible; use
// VORLIN_PUBLISH_ABSTRACT otherwise.
#define VORLIN_PUBLISH(ClassName, ParentName, ...)                                                    \
  const ::vorlin::TClassInfo& ClassName::StaticClassInfo() {                                          \
    static const ::vorlin::TClassInfo info(                                                           \
        #ClassName, &ParentName::StaticClassInfo(), std::vector<::vorlin::TPropInfo>{__VA_ARGS__},    \
        []() -> std::unique_ptr<::vorlin::TPersistent> { return std::make_unique<ClassName>(); });    \
    return info;                                                                                      \
  }                                                                                                   \
  [[maybe_unused]] static const bool VORLIN_PP_CAT(vorlin_registered_class_, __COUNTER__) =           \
      (::vorlin::RegisterPersistentClass(#ClassName, &ClassName::StaticClassInfo), true);

#define VORLIN_PUBLISH_ABSTRACT(ClassName, ParentName, ...)                                           \
  const ::vorlin::TClassInfo& ClassName::StaticClassInfo() {                                          \
    static const ::vorlin::TClassInfo info(#ClassName, &ParentName::StaticClassInfo(),                \
                                           std::vector<::vorlin::TPropInfo>{__VA_ARGS__});            \
    return info;                                                                                      \
  }

}  // namespace vorlin
