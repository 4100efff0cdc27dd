#pragma once
// A throw-away certificate authority and one server certificate for every host name the
// e2e tests use, made with the openssl command at test time.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::e2e {

// The names the fixture server answers for (exact names and wildcards).
const std::vector<std::string>& fixture_host_names();

struct TestCertificates {
  std::filesystem::path ca_cert;      // PEM; what the shell is told to trust
  std::filesystem::path server_cert;  // PEM, signed by the CA
  std::filesystem::path server_key;   // PEM

  // Writes the files into `dir`; throws std::runtime_error when openssl fails.
  static TestCertificates create(const std::filesystem::path& dir,
                                 const std::vector<std::string>& host_names = fixture_host_names());
};

}  // namespace corvane::e2e
