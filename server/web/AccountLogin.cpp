/*
 * Maps a login (name and password, or a bare name vouched for elsewhere) to the user ID that the
 * user cookie carries, and checks such an ID against the model's user accounts.
 */
#include "server/web/AccountLogin.h"

#include "common/html/acgiLow.h"
#include "common/model/ObjModel.h"
#include "common/model/UserObjects.h"

namespace vorlin {

namespace {

// A null account gives an empty ID, which callers take as no login.
std::string UserIDOf(const TUserAccount* account) {
  return account ? EncodeGUIDText(account->InstanceID()) : std::string();
}

}  // namespace

std::string AccountLoginUserID(const TInetMgrModel& model, std::string_view username, std::string_view password) {
  return UserIDOf(model.FindAccountByLogin(username, password));
}

std::string AccountUserIDByName(const TInetMgrModel& model, std::string_view username) {
  // An empty name is refused here so it never matches an account whose Username is empty.
  if (username.empty()) return {};
  TUserAccountsList& accounts = model.UserAccounts();
  for (int i = 0; i < accounts.Count(); ++i)
    if (accounts.Items(i).Username == username) return UserIDOf(&accounts.Items(i));
  return {};
}

bool IsAccountUserID(const TInetMgrModel& model, std::string_view userID) {
  // The empty check comes first, so text that does not decode never reaches the GUID test or the
  // lookup.
  const std::string decoded = DecodeGUIDText(userID);
  return !decoded.empty() && IsGUIDString(decoded) && model.UserAccounts().FindByInstanceID(decoded) != nullptr;
}

}  // namespace vorlin
