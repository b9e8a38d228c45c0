// Systemd unit files: the registration of a service with the system's
// service manager. A unit is kept as its lines, so that changing one setting
// leaves every other line (comments, order, settings this program does not
// know) exactly as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

class TUnitFile {
 public:
  TUnitFile() = default;
  static TUnitFile FromText(std::string_view text);
  // Throws std::system_error carrying the errno (ENOENT when the file is missing).
  static TUnitFile LoadFromFile(const std::string& path);

  // Writes a temporary file beside the target and renames it over the target,
  // so that neither the manager nor a reader ever sees a half-written unit.
  // Throws std::system_error carrying the errno; the old file then stays.
  void SaveToFile(const std::string& path) const;

  // The lines, each followed by "\n".
  std::string Text() const;

  // The value of the first "key=value" entry of [section], continuation lines
  // ("\" at a line's end) joined with a blank; nothing when absent. Section and
  // key names are case-sensitive, as systemd reads them.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Replaces the first such entry (all its continuation lines) by one line
  // "key=value"; else appends the line to the section; else appends the
  // section at the end. Throws std::invalid_argument when a part holds a
  // line break (it would turn into settings of its own).
  void SetValue(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Entry {
    size_t first;  // line index of "key="
    size_t last;   // last continuation line
  };
  std::optional<Entry> Find(std::string_view section, std::string_view key) const;
  // Index after the last line of the section, or nothing when it is absent.
  std::optional<size_t> SectionEnd(std::string_view section) const;

  std::vector<std::string> lines_;
};

// The folder of system unit files: $VORLIN_UNIT_DIR when set and not empty,
// else "/etc/systemd/system".
std::string UnitFolder();
// UnitFolder() + "/" + serviceName + ".service".
std::string UnitFilePath(const std::string& serviceName);

// One word of an ExecStart command line, taken literally by systemd: quoted
// when it holds blanks, quotes, backslashes or other special characters;
// "%" and "$" doubled so that no specifier or variable is expanded.
std::string QuoteExecWord(std::string_view word);

// True when systemd manages this system (it booted with systemd as PID 1).
bool SystemdIsRunning();
// Runs systemctl with args (at least one) and returns its standard output;
// throws std::runtime_error when it cannot be run or ends with a failure.
std::string RunSystemctl(const std::vector<std::string>& args);
// Runs "systemctl daemon-reload" and waits for it.
void ReloadSystemdUnits();

}  // namespace vorlin
