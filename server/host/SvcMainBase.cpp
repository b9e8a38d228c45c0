#include "server/host/SvcMainBase.h"

#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/core/TextUtil.h"

namespace vorlin {

namespace {
constexpr int kStatusPollMs = 500;
constexpr char kNotListeningText[] = "no listener is open (every port is 0 or none could be opened)";
}  // namespace

bool FindCmdLineSwitch(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.empty() && (arg[0] == '-' || arg[0] == '/' || arg[0] == '\\') && SameText(arg.substr(1), name))
      return true;
  }
  return false;
}

TRunModeChoice DecideRunMode(int argc, char** argv) {
  TRunModeChoice choice;
  choice.Install = FindCmdLineSwitch(argc, argv, "INSTALL");
  choice.Uninstall = !choice.Install && FindCmdLineSwitch(argc, argv, "UNINSTALL");
  if (choice.Install || choice.Uninstall) {
    choice.RunMode = TRunMode::Install;
    choice.Silent = FindCmdLineSwitch(argc, argv, "SILENT");
  } else if (FindCmdLineSwitch(argc, argv, "AS_SERVICE")) {
    choice.RunMode = TRunMode::Service;
  }
  return choice;
}

TConsoleServiceMainBase::TConsoleServiceMainBase() : signals_({SIGINT, SIGTERM, SIGHUP}) {}

TConsoleServiceMainBase::~TConsoleServiceMainBase() = default;

void TConsoleServiceMainBase::ShowStatusWhenChanged() {
  std::string status = StatusText();
  if (shown_ && status == shownStatus_) return;
  shown_ = true;
  shownStatus_ = status;
  // The tip separates the plain and the SSL line by a CR; a terminal needs a line break.
  for (char& c : status)
    if (c == '\r') c = '\n';
  std::printf("%s\n", status.c_str());
  std::fflush(stdout);
}

int TConsoleServiceMainBase::Run() {
  adapter_ = CreateAdapter();
  if (adapter_) {
    // A console start that cannot serve ends at once: whoever started it
    // (a terminal, a script) sees why and gets a failure status, instead of
    // a process that lives on without listening.
    std::string failure;
    try {
      if (!adapter_->StartServer()) failure = kNotListeningText;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      std::fprintf(stderr, "%s\n", failure.c_str());
      std::fflush(stderr);
      adapter_.reset();
      return 1;
    }
  }
  for (;;) {
    ShowStatusWhenChanged();
    if (signals_.Wait(kStatusPollMs) != 0) break;
  }
  if (adapter_) {
    try {
      if (adapter_->IsActive()) adapter_->StopServer();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  adapter_.reset();
  return 0;
}

}  // namespace vorlin
