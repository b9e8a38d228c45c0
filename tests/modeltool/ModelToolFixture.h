// Model folders for the vorlin_model tests, and running the built tool.
#pragma once

#include <string>
#include <vector>

#include "common/model/ObjModel.h"

namespace vorlin::modeltool {

// "{00000000-0000-0000-0000-00000000000N}" with n in hex.
std::string Id(int n);

struct TAccountSample {
  const char* name;
  const char* role;      // "clerk" or "boss"
  const char* password;
  const char* branch;    // the per-account parameter of clerk accounts
  const char* username = nullptr;  // none: the account name
};

// Writes folder/lxrdef.idt and folder/user.idt:
//   application type "Shop" (catalog "SHOP") with the roles "clerk" and
//   "boss"; "clerk" publishes "Orders" with the parameters "branch" (a
//   per-account type) and "od" (a filter type), the detail pages "Order
//   lines" and "Invoice", the switch "By state" (open -> Order lines, else
//   Invoice) and the action "Close order" (success page Order lines);
//   "boss" publishes "Stock". The definition connection has a password
//   (kDefinitionPassword), the user connection a braced one.
//   The accounts are the given ones.
void WriteModelFolder(const std::string& folder, const std::vector<TAccountSample>& accounts);

// The accounts alice (clerk, Praha), bob (boss) and carol (clerk, Brno).
std::vector<TAccountSample> StandardAccounts();

inline constexpr const char* kDefinitionPassword = "s3cret";

// Loads folder's model (both halves) in mdmEndUser.
void LoadFolder(TInetMgrModel& model, const std::string& folder);

struct TToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the built tool with args and waits for its end.
TToolRun RunTool(const std::vector<std::string>& args);

// The names of the folder's entries, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace vorlin::modeltool
