// Test certificates made with the openssl command: a self-signed certificate
// for "localhost" and its private key, encrypted with a passphrase.
#pragma once

#include <string>

namespace vorlin::testing {

struct TestCertificate {
  std::string certFile;  // PEM; also usable as the root certificate
  std::string keyFile;   // PEM, encrypted with password
  std::string password;
};

// Writes cert.pem and key.pem into folder. Throws std::runtime_error when
// openssl fails.
TestCertificate MakeTestCertificate(const std::string& folder, const std::string& password = "Heslo-42");

}  // namespace vorlin::testing
