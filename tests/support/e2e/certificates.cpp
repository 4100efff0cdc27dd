/*
 * Makes the TLS files for a test run by calling the openssl command three times: a self-signed
 * root, a signing request with the server's key, and the server certificate that the root signs.
 * The order matters, since the last call reads the files of the first two. Each call goes through
 * one helper that turns a failure into an exception, so a returned result means that all the calls
 * succeeded.
 */
#include "e2e/certificates.h"

#include <fstream>
#include <stdexcept>

#include "e2e/process.h"

namespace corvane::e2e {
namespace {

// The first argument is the subcommand and names the call in the error text, so the list must not
// be empty.
void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = run_command(argv, std::chrono::milliseconds(30000));
  if (!r.status.success())
    throw std::runtime_error("openssl " + args.front() + " failed: " + r.status.describe());
}

}  // namespace

const std::vector<std::string>& fixture_host_names() {
  // A wildcard stands for exactly one label and does not cover the bare domain, which is why
  // corvane.com is listed beside *.corvane.com.
  static const std::vector<std::string> names = {
      "localhost",     "corvane.com",          "*.corvane.com",    "accounts.google.com", "www.google.com",
      "*.google.com",  "accounts.youtube.com", "*.youtube.com",    "www.gstatic.com",     "ssl.gstatic.com",
      "*.gstatic.com", "appleid.apple.com",    "*.apple.com",      "*.cdn-apple.com",     "whop.com",
      "*.whop.com",    "checkout.stripe.com",  "hooks.stripe.com", "js.stripe.com",       "*.stripe.com",
      "x.supabase.co", "*.supabase.co",        "example.com",      "*.example.com",       "example.org",
      "*.example.org", "foreign.test",         "other.test",       "evil.test",
  };
  return names;
}

TestCertificates TestCertificates::create(const std::filesystem::path& dir,
                                          const std::vector<std::string>& host_names) {
  std::filesystem::create_directories(dir);
  TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  const auto ca_key = dir / "ca.key";
  const auto csr = dir / "server.csr";
  const auto ext = dir / "server.ext";

  std::string san = "subjectAltName=IP:127.0.0.1";
  for (const auto& name : host_names) san += ",DNS:" + name;
  {
    // The inner scope closes the stream, so the extensions are on disk before openssl reads them.
    std::ofstream out(ext);
    out << san << "\n"
        << "basicConstraints=critical,CA:FALSE\n"
        << "keyUsage=critical,digitalSignature,keyEncipherment\n"
        << "extendedKeyUsage=serverAuth\n";
  }
  // EC keys: quick to make, and every TLS stack of the engine accepts them.
  openssl({"req",      "-x509",
           "-new",     "-nodes",
           "-newkey",  "ec",
           "-pkeyopt", "ec_paramgen_curve:prime256v1",
           "-keyout",  ca_key.string(),
           "-out",     c.ca_cert.string(),
           "-days",    "30",
           "-subj",    "/O=Corvane Desktop tests/CN=Corvane Test Root",
           "-addext",  "basicConstraints=critical,CA:TRUE",
           "-addext",  "keyUsage=critical,keyCertSign,cRLSign"});
  openssl({"req", "-new", "-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-keyout",
           c.server_key.string(), "-out", csr.string(), "-subj",
           "/O=Corvane Desktop tests/CN=app.corvane.com"});
  // The extensions come from the separate file at signing time, as the request was made without
  // the host names.
  openssl({"x509", "-req", "-in", csr.string(), "-CA", c.ca_cert.string(), "-CAkey", ca_key.string(),
           "-set_serial", "1001", "-days", "30", "-extfile", ext.string(), "-out", c.server_cert.string()});
  return c;
}

}  // namespace corvane::e2e
