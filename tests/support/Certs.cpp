/*
 * Makes a fresh self-signed P-256 certificate and its passphrase-encrypted key by running the
 * openssl command through the shell. They are valid for two days, for the name localhost and the
 * address 127.0.0.1.
 */
#include "tests/support/Certs.h"

#include <cstdlib>
#include <stdexcept>

namespace vorlin::testing {

namespace {
// Single quotes for the shell; the test paths and passwords hold none.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }
}  // namespace

TestCertificate MakeTestCertificate(const std::string& folder, const std::string& password) {
  TestCertificate c{folder + "/cert.pem", folder + "/key.pem", password};
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2"
                        " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1"
                        " -keyout " + Quoted(c.keyFile) + " -out " + Quoted(c.certFile) +
                        " -passout " + Quoted("pass:" + password) + " >/dev/null 2>&1";
  // A nonzero status covers both a shell that cannot run and an openssl failure. Output goes to
  // /dev/null, so the exception carries no detail.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
  return c;
}

}  // namespace vorlin::testing
