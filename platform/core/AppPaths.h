// The application folder ("the program's folder"): where vorlin.ini, the
// model files, the templates and the request logs live. One server instance
// runs per application folder.
#pragma once

#include <string>

namespace vorlin {

// Decides the application folder from the command line ("--home DIR"), else
// the environment variable VORLIN_HOME, else the executable's folder. Removes
// "--home DIR" from argv so later argument parsing does not see it.
void InitAppPaths(int& argc, char** argv);

// Sets the folder directly (tests, tools). The folder is made absolute.
void SetProgramFolder(const std::string& folder);

// Absolute, without trailing "/".
const std::string& ProgramFolder();
// The executable's file name without folder and extension ("vorlin_svc").
const std::string& ProgramName();
// The executable's full path as the system reports it.
const std::string& ProgramFilePath();

// A stored path: "\" becomes "/"; a non-empty path that does not begin with
// "/" gets the application folder in front; an empty path stays empty.
std::string MakeAbsolutePath(const std::string& path);
// ProgramFolder() + "/" + name.
std::string PathInProgramFolder(const std::string& name);

}  // namespace vorlin
