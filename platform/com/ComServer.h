// The in-process server side of a plug-in library: the class factory and the
// four entry points with C linkage that the loader and the registration tool
// call. A library implements them for its one class with
//   VORLIN_INPROC_SERVER(TMyClass, "TMyClass", clsid, description)
// in one of its source files. Instancing is multiple (each creation makes a
// new object); the threading model registered is "Both".
#pragma once

#include <dlfcn.h>

#include <new>
#include <string>

#include "platform/com/ComBase.h"
#include "platform/com/ComRegistry.h"

namespace vorlin {

class IClassFactory : public IUnknown {
 public:
  static constexpr IID iid{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The entry points' C signatures, as the loader looks them up.
extern "C" {
using DllGetClassObjectFunction = HRESULT (*)(const CLSID* clsid, const IID* iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
}

template <class T>
class TComClassFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, const IID& wanted, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
      ComPtr<T> instance(new T());
      return instance->QueryInterface(wanted, object);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT LockServer(int32_t lock) override {
    lock ? ++g_comLibraryLocks : --g_comLibraryLocks;
    return S_OK;
  }
};

// One registered class of a library: what the entry points need to know.
struct ComClassInfo {
  CLSID clsid;
  std::string className;
  std::string description;
};

namespace inproc {

// The library's own file, found from an address inside it.
inline std::string LibraryPath(const void* anyAddressInside) {
  Dl_info info{};
  if (dladdr(anyAddressInside, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

// "<file name without extension>.<class name>".
inline std::string ProgId(const std::string& libraryPath, const std::string& className) {
  std::string name = libraryPath.substr(libraryPath.rfind('/') + 1);
  return name.substr(0, name.find('.')) + "." + className;
}

inline HRESULT Register(const ComClassInfo& info, const void* anyAddressInside) noexcept {
  try {
    std::string library = LibraryPath(anyAddressInside);
    if (library.empty() || library[0] != '/') return E_UNEXPECTED;
    std::string progId = ProgId(library, info.className);
    ComRegistryFile registry(ComRegistryPath());
    registry.Write(ClassKey(info.clsid), kDefaultValue, info.description);
    registry.Write(InprocServerKey(info.clsid), kDefaultValue, library);
    registry.Write(InprocServerKey(info.clsid), "ThreadingModel", "Both");
    registry.Write(ClassKey(info.clsid) + "\\ProgID", kDefaultValue, progId);
    registry.Write(progId, kDefaultValue, info.description);
    registry.Write(progId + "\\Clsid", kDefaultValue, GuidText(info.clsid));
    registry.Save();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

inline HRESULT Unregister(const ComClassInfo& info, const void* anyAddressInside) noexcept {
  try {
    ComRegistryFile registry(ComRegistryPath());
    registry.Remove(ClassKey(info.clsid));
    registry.Remove(ProgId(LibraryPath(anyAddressInside), info.className));
    registry.Save();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

template <class T>
HRESULT GetClassObject(const ComClassInfo& info, const CLSID* clsid, const IID* iid, void** object) noexcept {
  if (clsid == nullptr || iid == nullptr || object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(*clsid == info.clsid)) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    ComPtr<TComClassFactory<T>> factory(new TComClassFactory<T>());
    return factory->QueryInterface(*iid, object);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

inline HRESULT CanUnloadNow() noexcept { return g_comLibraryObjects == 0 && g_comLibraryLocks == 0 ? S_OK : S_FALSE; }

}  // namespace inproc
}  // namespace vorlin

#define VORLIN_INPROC_EXPORT extern "C" __attribute__((visibility("default")))

// The four entry points of a library whose one class is Type.
#define VORLIN_INPROC_SERVER(Type, ClassName, ClassId, Description)                                                \
  static const ::vorlin::ComClassInfo& VorlinLibraryClass() {                                                      \
    static const ::vorlin::ComClassInfo info{(ClassId), (ClassName), (Description)};                               \
    return info;                                                                                                   \
  }                                                                                                                \
  VORLIN_INPROC_EXPORT ::vorlin::HRESULT DllGetClassObject(const ::vorlin::CLSID* clsid, const ::vorlin::IID* iid, \
                                                           void** object) {                                        \
    return ::vorlin::inproc::GetClassObject<Type>(VorlinLibraryClass(), clsid, iid, object);                       \
  }                                                                                                                \
  VORLIN_INPROC_EXPORT ::vorlin::HRESULT DllCanUnloadNow() { return ::vorlin::inproc::CanUnloadNow(); }            \
  VORLIN_INPROC_EXPORT ::vorlin::HRESULT DllRegisterServer() {                                                     \
    return ::vorlin::inproc::Register(VorlinLibraryClass(), reinterpret_cast<const void*>(&DllCanUnloadNow));      \
  }                                                                                                                \
  VORLIN_INPROC_EXPORT ::vorlin::HRESULT DllUnregisterServer() {                                                   \
    return ::vorlin::inproc::Unregister(VorlinLibraryClass(), reinterpret_cast<const void*>(&DllCanUnloadNow));    \
  }
