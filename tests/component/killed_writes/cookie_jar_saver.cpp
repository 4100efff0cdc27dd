// Writes the cookie jar in a tight loop until it is killed: the shell's real jar (its
// background writer and `flush`, the atomic file write) with one cookie changing between
// writes. The jar lies in the folder given as the only argument. Writes "ready\n" to
// standard output after the first write.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "services/http_fetch/cookie_jar.h"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc != 2) return 2;
  auto jar = http_fetch::CookieJarFile::open(argv[1]);
  if (!jar) return 2;
  // Enough cookies that one write is tens of kilobytes and takes a while.
  const std::string value(100, 'v');
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) lines.push_back("c" + std::to_string(i) + "=" + value + "; Path=/");
  (*jar)->store("https://app.corvane.com/", lines);
  for (uint32_t round = 0;; ++round) {
    (*jar)->store("https://app.corvane.com/", {"c0=" + std::to_string(round) + "; Path=/"});
    if (!(*jar)->flush()) return 3;
    if (round == 0) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
  }
}
