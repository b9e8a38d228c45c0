/*
 * Writes vorlin.ini into the temporary application folder from fixed defaults merged with the
 * caller's overrides, then starts the holder's server on the loopback port picked at construction.
 */
#include "tests/support/TestSite.h"

#include "platform/core/TextUtil.h"
#include "tests/support/Ports.h"

namespace vorlin::testing {

TestSite::TestSite() : port_(FreeLoopbackPort()) {}

TestSite::~TestSite() { holder_.StopServer(); }

void TestSite::WriteOptions(const Options& overrides) {
  Options options = {{"Port", std::to_string(port_)},
                     {"DOCROOT", "www"},
                     {"FILES", "html,htm,css,pdf"},
                     {"DEFAULTDOC", "index.html"},
                     {"SOAP", "0"}};
  for (const auto& [name, value] : overrides) {
    // Names are matched case-insensitively and every default of that name is replaced, so
    // {"port","8080"} changes Port, while an unknown name such as {"Extra","1"} is appended at the
    // end.
    bool replaced = false;
    for (auto& option : options)
      if (SameText(option.first, name)) {
        option.second = value;
        replaced = true;
      }
    if (!replaced) options.emplace_back(name, value);
  }
  // Lines end in CRLF.
  std::string ini = "[OPTIONS]\r\n";
  for (const auto& [name, value] : options) ini += name + "=" + value + "\r\n";
  folder_.Write("vorlin.ini", ini);
}

void TestSite::Start(const Options& overrides) {
  WriteOptions(overrides);
  holder_.StartServer();
}

}  // namespace vorlin::testing
