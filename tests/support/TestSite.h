// A server set up the way an installation is: a temporary application folder
// with vorlin.ini and a document root "www", run by the listener holder on a
// free loopback port.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "server/host/LX_HttpBrkr.h"
#include "tests/support/HttpClient.h"
#include "tests/support/TempDir.h"

namespace vorlin::testing {

class TestSite {
 public:
  using Options = std::vector<std::pair<std::string, std::string>>;

  TestSite();
  // Stops the server.
  ~TestSite();

  TempAppFolder& Folder() { return folder_; }
  int Port() const { return port_; }
  tMainServerHolderComponent& Holder() { return holder_; }
  HttpClient Client() const { return HttpClient(port_); }

  // A file below the document root; returns its full path.
  std::string WriteDoc(const std::string& name, const std::string& bytes) { return folder_.Write("www/" + name, bytes); }

  // Writes the section OPTIONS: Port, DOCROOT=www, FILES=html,htm,css,pdf,
  // DEFAULTDOC=index.html and SOAP=0 (so that no web module answers), each
  // replaced by an entry of the same name in overrides, which may add keys.
  void WriteOptions(const Options& overrides = {});
  // WriteOptions, then StartServer.
  void Start(const Options& overrides = {});

 private:
  TempAppFolder folder_;
  int port_;
  tMainServerHolderComponent holder_;
};

}  // namespace vorlin::testing
