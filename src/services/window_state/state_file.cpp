/*
 * Converts the window-state cache to JSON text and back. Reading parses the whole document while
 * watching for repeated keys, then turns each label's value, object or array, into ten pointers in
 * field order, and finally checks those values and copies them into a record. There is no partial
 * result: one bad record, a repeated key or a syntax error fails the whole text. JSON library
 * exceptions raised while parsing or dumping become failed results.
 */
#include "services/window_state/state_file.h"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace corvane::window_state {
namespace {

using nlohmann::json;

// The position is part of the format: array records are read by these indices and read_fields
// assigns by the same numbers, so the order must change in both places or in neither.
constexpr std::array<std::string_view, 10> kFieldNames = {
    "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen",
};

bool is_field_name(const std::string& key) {
  for (auto name : kFieldNames) {
    if (key == name) return true;
  }
  return false;
}

// The containers open at the parser's current position, with the keys seen in each object.
struct OpenContainer {
  bool is_object;
  std::set<std::string> keys;
};

// nlohmann keeps the last of repeated keys without a word, so repeats are caught while
// parsing: a label twice at the top, or one of the ten fields twice inside a record.
// Returns the repeated key, if any.
std::optional<std::string> parse_json(std::string_view text, json& out) {
  std::vector<OpenContainer> open;
  std::optional<std::string> repeated;
  auto check = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open.push_back({true, {}});
        break;
      case json::parse_event_t::array_start:
        open.push_back({false, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        open.pop_back();
        break;
      case json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        // Depth tells what a key is: with one container open it is a label, with two, the outer an
        // object, it belongs to a record. In {"main": {"x": 1, "x": 2}} the second "x" arrives at
        // depth 2, fails to insert and is reported. Repeats of unknown or deeper keys pass.
        const bool label = open.size() == 1;
        const bool field = open.size() == 2 && open[0].is_object && is_field_name(key);
        if ((label || field) && !open.back().keys.insert(key).second && !repeated) repeated = key;
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    // Returning false would make the parser drop the element from the result.
    return true;
  };
  out = json::parse(text.begin(), text.end(), check);
  return repeated;
}

template <typename T>
Result<T> read_integer(const json& value) {
  if (!value.is_number_integer()) return fail("is not an integer");
  // The library stores a parsed non-negative integer as unsigned and a negative one as signed, so
  // each is compared in its own 64-bit type before narrowing. For int32_t, 3000000000 fails the
  // upper bound; for uint32_t, -1 fails the lower bound of 0.
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else {
    const auto n = value.get<int64_t>();
    if (n >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
        n <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(n);
    }
  }
  return fail("is out of range");
}

Result<bool> read_bool(const json& value) {
  if (!value.is_boolean()) return fail("is not a boolean");
  return value.get<bool>();
}

// Fills `state` from the ten values given in field order; stops at the first bad one.
Status read_fields(const std::array<const json*, 10>& values, SavedWindowState& state) {
  Status status;
  auto assign = [&](size_t i, auto& slot) {
    // Once a field has failed, the remaining calls do nothing, so the first error is the one
    // returned.
    if (!status) return;
    using T = std::decay_t<decltype(slot)>;
    Result<T> value;
    if constexpr (std::is_same_v<T, bool>) {
      value = read_bool(*values[i]);
    } else {
      value = read_integer<T>(*values[i]);
    }
    if (value) {
      slot = *value;
    } else {
      status = fail("\"" + std::string(kFieldNames[i]) + "\" " + value.error().message);
    }
  };
  assign(0, state.width);
  assign(1, state.height);
  assign(2, state.x);
  assign(3, state.y);
  assign(4, state.prev_x);
  assign(5, state.prev_y);
  assign(6, state.maximized);
  assign(7, state.visible);
  assign(8, state.decorated);
  assign(9, state.fullscreen);
  return status;
}

Result<SavedWindowState> read_record(const json& value) {
  // These point into `value` and must not outlive it. All ten are set before read_fields
  // dereferences them, because a missing key or a wrong array length returns first.
  std::array<const json*, 10> values{};
  if (value.is_object()) {
    for (size_t i = 0; i < kFieldNames.size(); ++i) {
      auto it = value.find(std::string(kFieldNames[i]));
      if (it == value.end()) return fail("missing \"" + std::string(kFieldNames[i]) + "\"");
      values[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() != kFieldNames.size())
      return fail("an array of " + std::to_string(value.size()) + " values");
    for (size_t i = 0; i < kFieldNames.size(); ++i) values[i] = &value[i];
  } else {
    return fail("neither an object nor an array");
  }
  SavedWindowState state;
  if (auto ok = read_fields(values, state); !ok) return fail(ok.error());
  return state;
}

}  // namespace

Result<std::string> serialize_window_states(const WindowStateCache& cache) {
  // Starting from an explicit object makes an empty cache come out as "{}" rather than "null"; the
  // ordered type keeps the fields as listed, where plain json would sort them.
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  for (const auto& [label, state] : cache) {
    file[label] = {
        {"width", state.width},
        {"height", state.height},
        {"x", state.x},
        {"y", state.y},
        {"prev_x", state.prev_x},
        {"prev_y", state.prev_y},
        {"maximized", state.maximized},
        {"visible", state.visible},
        {"decorated", state.decorated},
        {"fullscreen", state.fullscreen},
    };
  }
  try {
    return file.dump(2);
  } catch (const nlohmann::json::exception& e) {
    // A label that is not valid UTF-8.
    return fail(std::string("cannot serialize the window state: ") + e.what());
  }
}

Result<WindowStateCache> parse_window_states(std::string_view text) {
  json file;
  try {
    // A repeat is returned only after the whole text has parsed, so a syntax error further on is
    // reported in its place.
    if (auto repeated = parse_json(text, file))
      return fail("window state: \"" + *repeated + "\" appears twice");
  } catch (const json::exception& e) {
    return fail(std::string("window state: ") + e.what());
  }
  if (!file.is_object()) return fail("window state: not a JSON object");
  WindowStateCache cache;
  for (const auto& [label, value] : file.items()) {
    auto state = read_record(value);
    if (!state) return fail("window state of \"" + label + "\": " + state.error().message);
    cache.emplace(label, *state);
  }
  return cache;
}

}  // namespace corvane::window_state
