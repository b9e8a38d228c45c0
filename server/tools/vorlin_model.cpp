// vorlin_model: the administrator's tool over a model folder (DIR holds
// "lxrdef.idt", the definition, and "user.idt", the user half).
//
//   vorlin_model info DIR
//   vorlin_model export-definition DIR -o FILE
//   vorlin_model build-definition FILE -o DIR/lxrdef.idt
//   vorlin_model export-accounts DIR -o FILE
//   vorlin_model import-accounts FILE DIR
//   vorlin_model import-roles FILE DIR
//
// info prints a summary with the passwords of connection strings masked.
// The definition commands turn a definition into a whole-model XML exchange
// document and back, so a definition can be kept as readable XML and
// compiled into "lxrdef.idt"; elements that hang under no application type
// have no place in that document and are named in warnings. The account commands write every account as an
// exchange document and import one into the folder's user file, with the
// import log in "import.log" beside it. import-roles reads the end user's
// role names and notice boards (role overrides) into the user file. Errors go to standard error with exit
// status 1; no command leaves a half-written file.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/model/ObjModel.h"
#include "server/tools/ModelSummary.h"
#include "server/tools/ModelTool.h"

namespace {

using namespace vorlin;

constexpr const char* kUsage =
    "usage: vorlin_model info DIR\n"
    "       vorlin_model export-definition DIR -o FILE\n"
    "       vorlin_model build-definition FILE -o DIR/lxrdef.idt\n"
    "       vorlin_model export-accounts DIR -o FILE\n"
    "       vorlin_model import-accounts FILE DIR\n"
    "       vorlin_model import-roles FILE DIR\n"
    "DIR is a model folder holding lxrdef.idt and user.idt.\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::string command;
  std::vector<std::string> operands;
  std::string output;
  bool haveOutput = false;
  bool help = false;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "-o") {
      if (i + 1 >= argc) throw UsageError("-o needs a file name");
      if (a.haveOutput) throw UsageError("-o given twice");
      a.output = argv[++i];
      a.haveOutput = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else if (a.command.empty()) {
      a.command = arg;
    } else {
      a.operands.push_back(arg);
    }
  }
  return a;
}

// The operands a command takes and whether it needs -o.
void Expect(const Arguments& a, size_t operands, bool output) {
  if (a.operands.size() < operands) throw UsageError(a.command + ": missing argument");
  if (a.operands.size() > operands) throw UsageError(a.command + ": too many arguments");
  if (output && !a.haveOutput) throw UsageError(a.command + ": -o FILE is required");
  if (!output && a.haveOutput) throw UsageError(a.command + ": -o is not used");
}

int Run(const Arguments& a) {
  if (a.command == "info") {
    Expect(a, 1, false);
    TInetMgrModel model;
    LoadModelFolder(model, a.operands[0]);
    std::cout << ModelSummary(model);
  } else if (a.command == "export-definition") {
    Expect(a, 1, true);
    TDefinitionExport exported = ExportDefinition(a.operands[0], a.output);
    for (const TLeftOutElement& e : exported.LeftOut)
      std::cerr << "warning: " << e.ClassName << " \"" << e.Name << "\" " << e.InstanceID
                << " hangs under no application type and is not exported\n";
    if (exported.HoldsPassword)
      std::cerr << "warning: " << a.output
                << " holds the password of the definition connection; keep it out of shared version control\n";
  } else if (a.command == "build-definition") {
    Expect(a, 1, true);
    BuildDefinition(a.operands[0], a.output);
  } else if (a.command == "export-accounts") {
    Expect(a, 1, true);
    int count = ExportAccounts(a.operands[0], a.output);
    std::cout << "Exported accounts: " << count << "\n";
  } else if (a.command == "import-accounts") {
    Expect(a, 2, false);
    TAccountImportResult r = ImportAccountsFromFile(a.operands[0], a.operands[1]);
    std::cout << r.added << " uživatelských účtů bude přidáno\n"
              << r.updated << " uživatelských účtů bude aktualizováno\n"
              << r.rejected << " uživatelských účtů NEbude naimportováno z důvodu chybného zadání\n"
              << "Bylo importováno " << r.imported << " uživatelských účtů\n"
              << "Log importu byl zapsán do " << r.logFile << "\n";
  } else if (a.command == "import-roles") {
    Expect(a, 2, false);
    const int count = ImportRoleOverrides(a.operands[0], a.operands[1]);
    std::cout << "Imported role overrides: " << count << "\n";
  } else {
    throw UsageError(a.command.empty() ? "no command given" : "unknown command " + a.command);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "vorlin_model: " << e.what() << "\n" << kUsage;
    return 1;
  }
  if (arguments.help) {
    std::cout << kUsage;
    return 0;
  }
  try {
    return Run(arguments);
  } catch (const UsageError& e) {
    std::cerr << "vorlin_model: " << e.what() << "\n" << kUsage;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return 1;
}
