// The real server program on an application folder of a test's own: a
// compiled model (lxrdef.idt, user.idt) copied in, the server.ini given, and
// libraries registered into the folder's class registry with the real
// registration tool, as an administrator installs an application. Header
// only: the registration tool's path (VORLIN_REGSVR_PATH) is a definition of
// the test programs that run it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/TextUtil.h"
#include "tests/support/PageServer.h"

namespace vorlin::testing {

class ApplicationServer : public PageServer {
 public:
  // modelDir: a folder with lxrdef.idt and user.idt; libraries: registered
  // in this order (each registration rewrites the whole registry file).
  ApplicationServer(const std::string& modelDir, const std::string& serverIni,
                    const std::vector<std::string>& libraries, const Lines& options = {}) {
    for (const char* file : {"lxrdef.idt", "user.idt"}) {
      std::filesystem::copy_file(modelDir + "/" + file, Folder().File(file));
    }
    Folder().Write("server.ini", serverIni);
    for (const std::string& library : libraries) Register(library);
    Start(options);
  }

  // A server.ini whose database, for reading and for writing, is connection.
  static std::string ServerIniFor(const std::string& connection) {
    return "[CONNECTION]\nCommandTimeout=30\nRW_ConnectionString=" + connection + "\nR_ConnectionString=" +
           connection + "\nSupportsCatalogs=0\n";
  }

 private:
  void Register(const std::string& library) {
    const std::string registration =
        std::string(VORLIN_REGSVR_PATH) + " --home " + Folder().Path() + " " + library + " >/dev/null";
    const int status = std::system(registration.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cannot run " + registration);
  }
};

// A client logged in through the login form, as a browser does, on the main
// page (which gives the form token of the session the login began).
inline BrowserClient LogIn(const PageServer& server, const std::string& user, const std::string& password) {
  BrowserClient client = server.ClientWithSession();
  client.PostForm("/CheckLogin", {{"USRNAME", user}, {"PSWD", password}, {"logdest", "/main"}});
  client.Get("/main");
  return client;
}

// The message that an action's result URL carries, decoded as the next page
// decodes it ("" without one).
inline std::string ActionResultOf(const std::string& url) {
  const size_t at = url.find("actionresult=");
  if (at == std::string::npos) return {};
  std::string field = url.substr(at + 13);
  field = StringReplace(field.substr(0, field.find('&')), "%2b", "+", rfReplaceAll);
  field = StringReplace(field, "%2f", "/", rfReplaceAll);
  return Base64Decode(StringReplace(field, "%3d", "=", rfReplaceAll));
}

}  // namespace vorlin::testing
