// corvane-bundle-files: writes the bundle's metadata files from their templates with the
// values of the configuration this tool is built with.
//
//   corvane-bundle-files fill <template> <output> [NAME=value ...]
//       NAME=value adds a build fact the configuration does not hold (the program's file
//       name, for instance). The output's name picks the escaping (see template_fill.h).
//   corvane-bundle-files value <NAME>
//       prints one value (VERSION, IDENTIFIER, ...), for file and package names.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "bundle/bundle_values.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: corvane-bundle-files fill <template> <output> [NAME=value ...]\n"
               "       corvane-bundle-files value <NAME>\n");
  return 2;
}

int error(const std::string& message) {
  std::fprintf(stderr, "corvane-bundle-files: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  bundle::TemplateValues values = bundle::bundle_values(build_app_config(), bundle::build_date());
  if (argc == 3 && std::string(argv[1]) == "value") {
    const auto value = values.find(std::string(argv[2]));
    if (value == values.end()) return error(std::string("no value named ") + argv[2]);
    std::printf("%s\n", value->second.text.c_str());
    return 0;
  }
  if (argc < 4 || std::string(argv[1]) != "fill") return usage();
  const std::filesystem::path input = argv[2];
  const std::filesystem::path output = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string fact = argv[i];
    const size_t equals = fact.find('=');
    if (equals == std::string::npos || equals == 0) return usage();
    values[fact.substr(0, equals)] = {fact.substr(equals + 1)};
  }
  auto format = bundle::format_for(output.filename().string());
  if (!format) return error(format.error().message);
  auto text = read_file(input);
  if (!text) return error(text.error().message);
  auto filled = bundle::fill_template(*text, values, *format);
  if (!filled) return error(input.string() + ": " + filled.error().message);
  // Scripts keep their execute bit.
  struct stat info {};
  const mode_t mode = ::stat(input.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) ? 0755 : 0644;
  if (auto written = write_file_atomically(output, *filled, mode); !written)
    return error(written.error().message);
  return 0;
}
