// The component object model shared by the server and its plug-in libraries:
// status codes, interface identifiers, the IUnknown-shaped base, a reference
// counted implementation helper and a smart pointer.
//
// Binary rules across a library boundary (a plug-in is built separately, from
// the headers of this folder and the contract alone, with the same compiler
// and libstdc++):
// - An interface is a class of pure virtual functions only, no data and no
//   virtual destructor, so its vtable holds QueryInterface, AddRef, Release
//   and then its own methods in declaration order. Objects are destroyed only
//   by their own Release, inside the library that made them.
// - Status-returning methods return HRESULT and deliver results through
//   trailing out pointers; they never let an exception escape.
// - Values cross as Variant (Variant.h), whose layout is fixed in its header;
//   memory a Variant owns comes from malloc and is freed with free, which is
//   one heap for every library of the process.
// - Everything here is header-only, so a plug-in links nothing of the server.
//   A plug-in is compiled with -fvisibility=hidden -fno-gnu-unique (only its
//   entry points are exported): the per-library object count below then stays
//   the library's own, and no unique symbol pins the library in memory, so it
//   can be unloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/core/Guid.h"

namespace vorlin {

using HRESULT = int32_t;
using IID = TGUID;
using CLSID = TGUID;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

// Success is decided by the sign bit alone.
constexpr bool Succeeded(HRESULT status) { return status >= 0; }
constexpr bool Failed(HRESULT status) { return status < 0; }

// "0x8000FFFF": how statuses appear in messages.
inline std::string HResultText(HRESULT status) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// Names compared without regard to ASCII case (registry keys, list names).
inline bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The brace form of a GUID without the core library, for plug-ins.
inline std::string GuidText(const TGUID& guid) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.D1, guid.D2, guid.D3,
                guid.D4[0], guid.D4[1], guid.D4[2], guid.D4[3], guid.D4[4], guid.D4[5], guid.D4[6], guid.D4[7]);
  return text;
}

class IUnknown {
 public:
  static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Objects (and server locks) alive in this library; the library may be
// unloaded when both are zero.
inline std::atomic<long> g_comLibraryObjects{0};
inline std::atomic<long> g_comLibraryLocks{0};

// Reference counting and QueryInterface for a class implementing the listed
// interfaces (each derived from IUnknown and naming its identifier `iid`).
// Starts with no reference: the creator takes the first through a ComPtr or
// QueryInterface.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() { ++g_comLibraryObjects; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(const IID& wanted, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (wanted == IUnknown::iid) {
      *object = static_cast<IUnknown*>(static_cast<FirstInterface*>(this));
    } else {
      ((wanted == Interfaces::iid && *object == nullptr ? (*object = static_cast<Interfaces*>(this)) : nullptr), ...);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() { --g_comLibraryObjects; }

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<uint32_t> references_{0};
};

// Holds one reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* object) : object_(object) {  // NOLINT: adopting a raw pointer takes a new reference
    if (object_) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference already counted (an out parameter's result).
  static ComPtr Attach(T* object) {
    ComPtr result;
    result.object_ = object;
    return result;
  }
  void Reset() {
    if (auto* object = std::exchange(object_, nullptr)) object->Release();
  }
  // For out parameters: releases what is held and lends the slot.
  T** Receive() {
    Reset();
    return &object_;
  }
  T* Detach() { return std::exchange(object_, nullptr); }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // The object's interface U, or an empty pointer when it has none.
  template <class U>
  ComPtr<U> As() const {
    void* found = nullptr;
    if (object_ == nullptr || Failed(object_->QueryInterface(U::iid, &found))) return {};
    return ComPtr<U>::Attach(static_cast<U*>(found));
  }

 private:
  T* object_ = nullptr;
};

}  // namespace vorlin
