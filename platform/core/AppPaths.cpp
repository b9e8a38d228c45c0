/*
 * Works out the program's folder, base name and executable path and keeps them in one
 * function-local static. InitAppPaths takes the folder from a --home argument, which it removes
 * from argv, then from VORLIN_HOME, then from the executable's folder. ProgramFolder applies the
 * last two rules itself when no folder has been set, and the path helpers build on it. The
 * executable path and name are read once, on first use, from /proc/self/exe.
 */
#include "platform/core/AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vorlin {

namespace fs = std::filesystem;

namespace {
struct Paths {
  std::string folder;
  std::string name;
  std::string exe;
};

Paths& State() {
  static Paths p;
  return p;
}

std::string ExecutablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string StripTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void EnsureExecutable() {
  Paths& p = State();
  // If reading the link failed, exe stays empty and the next call tries again.
  if (!p.exe.empty()) return;
  p.exe = ExecutablePath();
  p.name = fs::path(p.exe).stem().string();
}
}  // namespace

void SetProgramFolder(const std::string& folder) {
  EnsureExecutable();
  std::error_code ec;
  fs::path abs = fs::absolute(folder, ec);
  // If absolute() fails, the folder is kept as given, without normalizing.
  State().folder = StripTrailingSlash((ec ? fs::path(folder) : abs.lexically_normal()).string());
}

void InitAppPaths(int& argc, char** argv) {
  EnsureExecutable();
  std::string home;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      home = argv[i + 1];
      // The loop also copies argv[argc], the null terminator: with "prog --home /x -v" and i = 1,
      // argv becomes "prog -v" followed by null, and argc drops from 4 to 2.
      for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  }
  if (home.empty()) {
    if (const char* env = std::getenv("VORLIN_HOME"); env && *env) home = env;
  }
  if (home.empty()) home = fs::path(State().exe).parent_path().string();
  SetProgramFolder(home);
}

const std::string& ProgramFolder() {
  Paths& p = State();
  if (p.folder.empty()) {
    EnsureExecutable();
    const char* env = std::getenv("VORLIN_HOME");
    SetProgramFolder(env && *env ? std::string(env) : fs::path(p.exe).parent_path().string());
  }
  return p.folder;
}

const std::string& ProgramName() {
  EnsureExecutable();
  return State().name;
}

const std::string& ProgramFilePath() {
  EnsureExecutable();
  return State().exe;
}

std::string MakeAbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::string p = path;
  // Backslashes become slashes, so "data\x.ini" resolves to "<folder>/data/x.ini".
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p[0] == '/') return p;
  return ProgramFolder() + "/" + p;
}

std::string PathInProgramFolder(const std::string& name) { return ProgramFolder() + "/" + name; }

}  // namespace vorlin
