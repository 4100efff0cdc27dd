/*
 * Maps key chords and extra mouse buttons to shell controls, and works out the text and stepping
 * of a find bar's match counter. The functions keep no state: an answer depends on the arguments
 * alone, and an empty optional means the input asks for no control. Match numbers are 1-based,
 * with 0 standing for no current match.
 */
#include "shell/controls.h"

namespace corvane::shell {

std::optional<Control> control_for_key(const KeyChord& chord, KeyConventions conventions) {
  const std::string& key = chord.key;
  if (!chord.primary && !chord.alt && !chord.shift && key == "Escape") return Control::FindClose;
  if (chord.primary && !chord.alt) {
    // Zoom keys are read whatever Shift does: "+" needs it on many layouts, "=" does not.
    if (key == "=" || key == "+") return Control::ZoomIn;
    if (key == "-") return Control::ZoomOut;
    if (key == "0") return Control::ZoomReset;
    if (key == "g") return chord.shift ? Control::FindPrevious : Control::FindNext;
    // Zoom and "g" have been answered above, so they tolerate Shift; from here on a shifted chord,
    // such as primary+Shift+p, gets no control.
    if (chord.shift) return std::nullopt;
    if (key == "f") return Control::FindOpen;
    if (key == "p") return Control::Print;
    if (conventions == KeyConventions::Mac && key == "[") return Control::Back;
    if (conventions == KeyConventions::Mac && key == "]") return Control::Forward;
    return std::nullopt;
  }
  if (conventions == KeyConventions::Linux && chord.alt && !chord.primary && !chord.shift) {
    if (key == "Left") return Control::Back;
    if (key == "Right") return Control::Forward;
  }
  return std::nullopt;
}

std::optional<Control> find_bar_control(const KeyChord& chord) {
  if (chord.primary || chord.alt) return std::nullopt;
  if (chord.key != "Return" && chord.key != "KP_Enter") return std::nullopt;
  return chord.shift ? Control::FindPrevious : Control::FindNext;
}

std::optional<Control> control_for_mouse_button(unsigned button) {
  if (button == 8) return Control::Back;
  if (button == 9) return Control::Forward;
  return std::nullopt;
}

std::string find_status(size_t current, size_t count) {
  if (count == 0) return "No matches";
  return std::to_string(current) + " of " + std::to_string(count);
}

size_t step_match(size_t current, size_t count, bool forward) {
  if (count == 0) return 0;
  // A position of 0 or one beyond the count has no neighbour, so the step enters at an end: 7 of 3
  // gives 1 forwards and 3 backwards.
  if (current == 0 || current > count) return forward ? 1 : count;
  if (forward) return current == count ? 1 : current + 1;
  return current == 1 ? count : current - 1;
}

}  // namespace corvane::shell
