// The logins of the application's user accounts. The user ID of an account
// is its identity in the scrambled form (EncodeGUIDText) that the user
// cookie carries; the cookie's seal proves it was issued here.
#pragma once

#include <string>
#include <string_view>

namespace vorlin {

class TInetMgrModel;

// The user ID of the first account whose non-empty Username is username and
// whose Password is password (both exactly); empty when there is none.
std::string AccountLoginUserID(const TInetMgrModel& model, std::string_view username, std::string_view password);

// The user ID of the first account whose Username is username exactly (a
// user that another application vouches for); empty when there is none or
// the name is empty.
std::string AccountUserIDByName(const TInetMgrModel& model, std::string_view username);

// Whether the user ID names an account of the model: it decodes to a brace
// GUID that is the identity of one of the user accounts.
bool IsAccountUserID(const TInetMgrModel& model, std::string_view userID);

}  // namespace vorlin
