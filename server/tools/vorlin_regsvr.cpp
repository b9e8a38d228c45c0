// Registers an in-process server library in the class registry, or removes
// its registration with -u, by calling the library's own entry point.
//   vorlin_regsvr [--home DIR] [-u] LIBRARY
// The registry file is the one the server reads: $VORLIN_COM_REGISTRY, else
// com-registry.ini in the application folder (--home DIR, else $VORLIN_HOME,
// else beside this program).
// Exit codes: 0 done, 1 the library or its entry point failed, 2 bad command
// line.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/ComServer.h"
#include "platform/core/AppPaths.h"

namespace {

int Usage() {
  std::fprintf(stderr, "Usage: vorlin_regsvr [--home DIR] [-u] LIBRARY\n");
  return 2;
}

int Run(const char* library, bool unregister) {
  // The registry records the path the library was loaded from, so load it by
  // its full, resolved path.
  char resolved[PATH_MAX];
  if (realpath(library, resolved) == nullptr) {
    std::fprintf(stderr, "vorlin_regsvr: cannot find the library \"%s\": %s\n", library, std::strerror(errno));
    return 1;
  }
  void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "vorlin_regsvr: cannot load \"%s\": %s\n", resolved, dlerror());
    return 1;
  }
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<vorlin::DllRegisterServerFunction>(dlsym(handle, entryName));
  int exitCode = 1;
  if (entry == nullptr) {
    std::fprintf(stderr, "vorlin_regsvr: \"%s\" has no entry point %s\n", resolved, entryName);
  } else if (vorlin::HRESULT status = entry(); vorlin::Failed(status)) {
    std::fprintf(stderr, "vorlin_regsvr: %s in \"%s\" failed with %s\n", entryName, resolved,
                 vorlin::HResultText(status).c_str());
  } else {
    std::printf("%s in \"%s\" succeeded.\n", entryName, resolved);
    exitCode = 0;
  }
  dlclose(handle);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  vorlin::InitAppPaths(argc, argv);
  // The library's registration code finds the application folder here.
  setenv("VORLIN_HOME", vorlin::ProgramFolder().c_str(), 1);
  if (argc == 2 && argv[1][0] != '-') return Run(argv[1], false);
  if (argc == 3 && std::strcmp(argv[1], "-u") == 0) return Run(argv[2], true);
  return Usage();
}
