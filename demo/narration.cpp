#include "narration.h"

namespace corvane::demo {

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F are C2 80..C2 9F in UTF-8; some terminals act on them as on ESC.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      out += ' ';
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string describe_open(const std::vector<std::string>& arguments) {
  std::string line = "the shell asked the system to open";
  for (const auto& argument : arguments) line += " " + printable(argument);
  return line;
}

}  // namespace corvane::demo
