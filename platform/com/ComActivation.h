// Creating objects of registered classes: the class identifier is looked up in
// the class registry, its library is loaded once (and kept until no object of
// it lives), and the library's class factory makes the object.
//
// A library is loaded only from the absolute path the registry names, and
// only when neither the registry file nor the library can be changed by
// anybody but their owner (root or the user the server runs as): otherwise
// anyone who can write either could run code inside the server.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com/ComBase.h"

namespace vorlin {

class IClassFactory;

// A failed creation; Status() is the COM status that best describes it.
class EComError : public std::runtime_error {
 public:
  EComError(const std::string& message, HRESULT status) : std::runtime_error(message), status_(status) {}
  HRESULT Status() const { return status_; }

 private:
  HRESULT status_;
};

// A new object of class clsid, asked for interface iid; the caller owns the
// returned reference. A factory registered in the process comes first. Raises EComError: class not registered
// (CLASS_E_CLASSNOTAVAILABLE), unsafe or unloadable library, missing entry
// point (E_FAIL), no such interface (E_NOINTERFACE), or the factory's failure.
void* CreateComObject(const CLSID& clsid, const IID& iid);

template <class I>
ComPtr<I> CreateComObject(const CLSID& clsid) {
  return ComPtr<I>::Attach(static_cast<I*>(CreateComObject(clsid, I::iid)));
}

// Makes factory the maker of class clsid's objects in this process, asked
// before the registry: a program that carries a class itself needs no
// registry entry for it. A second registration of the class replaces the
// first; the process keeps a reference until RevokeClassFactory.
void RegisterClassFactory(const CLSID& clsid, IClassFactory* factory);
void RevokeClassFactory(const CLSID& clsid);

// Unloads every loaded library whose DllCanUnloadNow reports S_OK.
void FreeUnusedComLibraries();

// Whether the library at path (as the registry names it) is loaded now.
bool IsComLibraryLoaded(const std::string& path);

}  // namespace vorlin
