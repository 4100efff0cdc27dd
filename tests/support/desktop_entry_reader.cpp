/*
 * Looks up one key of a desktop entry through GLib's key-file parser and turns the Exec value into
 * an argument list. The command function builds on the value function, then resolves percent
 * signs, then splits the line with shell rules. GLib errors come back as failed results.
 */
#include "desktop_entry_reader.h"

#include <glib.h>

#include <memory>

namespace corvane::testing {
namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// Copies the message before freeing the error, so the caller must not use its pointer afterwards.
Error taken(GError* error) {
  Error result(error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  return result;
}

}  // namespace

Result<std::string> desktop_entry_value(const std::filesystem::path& entry, const std::string& key) {
  std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, &error))
    return fail(taken(error));
  gchar* value = g_key_file_get_string(file.get(), "Desktop Entry", key.c_str(), &error);
  if (value == nullptr) return fail(taken(error));
  std::string text = value;
  g_free(value);
  return text;
}

Result<std::vector<std::string>> desktop_entry_command(const std::filesystem::path& entry) {
  auto exec = desktop_entry_value(entry, "Exec");
  if (!exec) return fail(exec.error());
  // Field codes come first: "%%" is a percent sign, and an entry of a program that takes no
  // arguments has no other code.
  std::string line;
  // For example, "app 50%%" becomes "app 50%", while "app %u" and a lone percent sign at the end
  // both fail.
  for (size_t i = 0; i < exec->size(); ++i) {
    if ((*exec)[i] != '%') {
      line += (*exec)[i];
    } else if (i + 1 < exec->size() && (*exec)[i + 1] == '%') {
      line += '%';
      ++i;
    } else {
      return fail("the Exec line has a field code: " + *exec);
    }
  }
  gchar** parts = nullptr;
  GError* error = nullptr;
  // An empty line is an error for GLib too, so a successful result holds at least one word.
  if (!g_shell_parse_argv(line.c_str(), nullptr, &parts, &error)) return fail(taken(error));
  std::vector<std::string> argv;
  for (gchar** part = parts; *part != nullptr; ++part) argv.emplace_back(*part);
  g_strfreev(parts);
  return argv;
}

}  // namespace corvane::testing
