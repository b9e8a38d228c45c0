/*
 * Creates COM objects for a class identifier, using either a factory registered in this process or
 * the factory of a shared library that the class registry names. CreateComObject asks
 * RegisteredFactory first. Otherwise RegisteredLibrary reads and checks the registry entry, Load
 * opens the library once and keeps its two entry points in g_libraries by path, and CreateWith
 * asks the factory for the interface. Two separate mutexes guard the factory map and the library
 * map, and Load expects its caller to hold g_librariesLock. FreeUnusedComLibraries closes and
 * forgets each library whose DllCanUnloadNow gives S_OK, so the next creation for it loads it
 * again.
 */
#include "platform/com/ComActivation.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/com/ComRegistry.h"
#include "platform/com/ComServer.h"
#include "platform/core/AppPaths.h"

namespace vorlin {

namespace {

struct LoadedLibrary {
  void* handle = nullptr;
  DllGetClassObjectFunction getClassObject = nullptr;
  DllCanUnloadNowFunction canUnloadNow = nullptr;
};

std::mutex g_librariesLock;
std::map<std::string, LoadedLibrary> g_libraries;

std::mutex g_factoriesLock;
// Keyed by the identifier's text, so equal CLSID values share one entry, and a second registration
// overwrites the first.
std::map<std::string, ComPtr<IClassFactory>> g_factories;  // by GuidText

ComPtr<IClassFactory> RegisteredFactory(const CLSID& clsid) {
  std::lock_guard guard(g_factoriesLock);
  auto found = g_factories.find(GuidText(clsid));
  return found == g_factories.end() ? ComPtr<IClassFactory>() : found->second;
}

// Only root and the server's own user may own what the server trusts, and
// neither group nor others may write it.
void RequireOwnerOnlyWritable(const std::string& path, const std::string& what) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    throw EComError("The " + what + " \"" + path + "\" cannot be read", E_FAIL);
  }
  // Uid 0 is root and geteuid is the server's effective user. A file owned by uid 1000 is refused
  // when the server runs as uid 1001.
  if (info.st_uid != 0 && info.st_uid != geteuid()) {
    throw EComError("The " + what + " \"" + path + "\" is refused: it belongs to another user", E_FAIL);
  }
  // Mode 0644 passes; 0664 is refused because S_IWGRP is set.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    throw EComError("The " + what + " \"" + path + "\" is refused: others than its owner may change it", E_FAIL);
  }
}

std::string RegisteredLibrary(const CLSID& clsid) {
  std::string registryPath = ComRegistryPath(ProgramFolder());
  // A missing registry file reports the class as not registered, the same as a missing entry.
  if (access(registryPath.c_str(), F_OK) != 0) {
    throw EComError("Class " + GuidText(clsid) + " is not registered", CLASS_E_CLASSNOTAVAILABLE);
  }
  RequireOwnerOnlyWritable(registryPath, "class registry");
  std::string library = ComRegistryFile(registryPath).Read(InprocServerKey(clsid), kDefaultValue);
  if (library.empty()) {
    throw EComError("Class " + GuidText(clsid) + " is not registered", CLASS_E_CLASSNOTAVAILABLE);
  }
  // Only a path starting with '/' is accepted, so dlopen never searches library paths or resolves
  // the name against the working directory.
  if (library[0] != '/') {
    throw EComError("The library \"" + library + "\" of class " + GuidText(clsid) + " is not an absolute path", E_FAIL);
  }
  return library;
}

template <class F>
F EntryPoint(void* handle, const char* name, const std::string& library) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw EComError("The library \"" + library + "\" has no entry point " + name, E_FAIL);
  }
  return reinterpret_cast<F>(symbol);
}

// Call with g_librariesLock held.
LoadedLibrary& Load(const std::string& library) {
  // A cached library skips both the ownership check and dlopen, so each path string is opened at
  // most once while it stays in the map.
  if (auto found = g_libraries.find(library); found != g_libraries.end()) return found->second;
  RequireOwnerOnlyWritable(library, "library");
  // RTLD_NOW resolves every symbol here, so unresolved symbols fail at load time. RTLD_LOCAL keeps
  // the library's symbols from resolving other libraries' references.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw EComError("Cannot load the library \"" + library + "\": " + (reason ? reason : "unknown reason"), E_FAIL);
  }
  try {
    LoadedLibrary loaded{handle, EntryPoint<DllGetClassObjectFunction>(handle, "DllGetClassObject", library),
                         EntryPoint<DllCanUnloadNowFunction>(handle, "DllCanUnloadNow", library)};
    return g_libraries.emplace(library, loaded).first->second;
  } catch (...) {
    // If either entry point is missing, the handle is closed, so a rejected library is neither
    // left open nor cached.
    dlclose(handle);
    throw;
  }
}

void Check(HRESULT status, const std::string& what, const CLSID& clsid) {
  if (Failed(status))
    throw EComError(what + " of class " + GuidText(clsid) + " failed with " + HResultText(status), status);
}

void* CreateWith(IClassFactory& factory, const CLSID& clsid, const IID& iid) {
  void* object = nullptr;
  HRESULT status = factory.CreateInstance(nullptr, iid, &object);
  // E_NOINTERFACE gets its own message naming the interface; every other failure goes through
  // Check.
  if (status == E_NOINTERFACE) {
    throw EComError("Class " + GuidText(clsid) + " does not support interface " + GuidText(iid), status);
  }
  Check(status, "Creating an object", clsid);
  return object;
}

}  // namespace

void RegisterClassFactory(const CLSID& clsid, IClassFactory* factory) {
  ComPtr<IClassFactory> held(factory);
  std::lock_guard guard(g_factoriesLock);
  g_factories[GuidText(clsid)] = held;
}

void RevokeClassFactory(const CLSID& clsid) {
  // Declared before guard, so the erased entry's reference is dropped after the lock is released.
  ComPtr<IClassFactory> released;
  std::lock_guard guard(g_factoriesLock);
  if (auto found = g_factories.find(GuidText(clsid)); found != g_factories.end()) {
    released = found->second;
    g_factories.erase(found);
  }
}

void* CreateComObject(const CLSID& clsid, const IID& iid) {
  ComPtr<IClassFactory> factory = RegisteredFactory(clsid);
  if (factory) return CreateWith(*factory, clsid, iid);
  std::string library = RegisteredLibrary(clsid);
  // The lock is held across Load and getClassObject, so two threads cannot both dlopen one
  // library, and FreeUnusedComLibraries cannot close it in between.
  std::lock_guard guard(g_librariesLock);
  LoadedLibrary& loaded = Load(library);
  Check(loaded.getClassObject(&clsid, &IClassFactory::iid, reinterpret_cast<void**>(factory.Receive())),
        "Getting the class factory", clsid);
  return CreateWith(*factory, clsid, iid);
}

void FreeUnusedComLibraries() {
  std::lock_guard guard(g_librariesLock);
  std::erase_if(g_libraries, [](auto& entry) {
    // Only S_OK unloads; S_FALSE or any other status keeps the library loaded.
    if (entry.second.canUnloadNow() != S_OK) return false;
    dlclose(entry.second.handle);
    return true;
  });
}

bool IsComLibraryLoaded(const std::string& path) {
  std::lock_guard guard(g_librariesLock);
  return g_libraries.count(path) > 0;
}

}  // namespace vorlin
