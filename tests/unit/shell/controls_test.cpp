/*
 * Runs tables through the shell's decision functions: keys and mouse buttons to controls, find and
 * zoom stepping, spelling languages, the choice of renderer and the single-instance decision. The
 * functions get their inputs as arguments, so no window is set up and the cases do not depend on
 * one another. Where a function may decline, an empty optional is the expected value.
 */
#include "shell/controls.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "shell/renderer_choice.h"
#include "shell/single_instance.h"
#include "shell/spelling.h"
#include "shell/zoom.h"

namespace corvane::shell {
namespace {

TEST(Controls, KeysMapToTheirControlOnEachPlatform) {
  struct Row {
    // The braces fill primary, alt, shift and key in that order.
    KeyChord chord;
    KeyConventions conventions;
    std::optional<Control> control;
  };
  const auto L = KeyConventions::Linux;
  const auto M = KeyConventions::Mac;
  // Shift matters: primary+f opens find while primary+shift+f is nothing, and shift turns g from
  // next to previous. Plus is accepted either way, because some layouts need shift to type it.
  const Row rows[] = {
      {{true, false, false, "f"}, L, Control::FindOpen},
      {{true, false, false, "f"}, M, Control::FindOpen},
      {{true, false, true, "f"}, L, std::nullopt},
      {{true, false, false, "g"}, L, Control::FindNext},
      {{true, false, true, "g"}, M, Control::FindPrevious},
      {{false, false, false, "Escape"}, L, Control::FindClose},
      {{false, false, true, "Escape"}, L, std::nullopt},
      {{true, false, false, "="}, L, Control::ZoomIn},
      {{true, false, true, "+"}, L, Control::ZoomIn},   // Shift+= on a US layout
      {{true, false, false, "+"}, M, Control::ZoomIn},  // the keypad's plus
      {{true, false, false, "-"}, L, Control::ZoomOut},
      {{true, false, false, "0"}, M, Control::ZoomReset},
      {{true, true, false, "0"}, L, std::nullopt},
      {{true, false, false, "p"}, L, Control::Print},
      {{false, false, false, "p"}, L, std::nullopt},
      {{false, true, false, "Left"}, L, Control::Back},
      {{false, true, false, "Right"}, L, Control::Forward},
      {{false, true, true, "Left"}, L, std::nullopt},
      {{false, true, false, "Left"}, M, std::nullopt},  // the Mac moves by word there
      {{true, false, false, "["}, M, Control::Back},
      {{true, false, false, "]"}, M, Control::Forward},
      {{true, false, false, "["}, L, std::nullopt},
      {{false, false, false, "f"}, L, std::nullopt},  // typing stays with the page
      {{true, false, false, "r"}, L, std::nullopt},   // the menu's own shortcut
  };
  for (const Row& r : rows) {
    EXPECT_EQ(control_for_key(r.chord, r.conventions), r.control)
        << r.chord.key << " primary=" << r.chord.primary << " alt=" << r.chord.alt
        << " shift=" << r.chord.shift;
  }
}

TEST(Controls, EnterInTheFindBarStepsAndMouseButtonsGoBackAndForward) {
  EXPECT_EQ(find_bar_control({false, false, false, "Return"}), Control::FindNext);
  EXPECT_EQ(find_bar_control({false, false, true, "KP_Enter"}), Control::FindPrevious);
  EXPECT_EQ(find_bar_control({true, false, false, "Return"}), std::nullopt);
  EXPECT_EQ(find_bar_control({false, false, false, "a"}), std::nullopt);

  EXPECT_EQ(control_for_mouse_button(8), Control::Back);
  EXPECT_EQ(control_for_mouse_button(9), Control::Forward);
  EXPECT_EQ(control_for_mouse_button(2), std::nullopt);
}

TEST(Controls, FindStatusCountsAndStepsWrapAround) {
  EXPECT_EQ(find_status(3, 12), "3 of 12");
  EXPECT_EQ(find_status(0, 0), "No matches");

  struct Row {
    // current counts from 1, as find_status prints it; 0 means no match is selected yet.
    size_t current, count;
    bool forward;
    size_t next;
  };
  // Past either end the step wraps: 3 of 3 forward gives 1 and 1 of 3 back gives 3. With nothing
  // current, forward starts at 1 and back at 3. A stale 5 of 3 restarts at 1, and with no matches
  // the answer stays 0.
  const Row rows[] = {
      {1, 3, true, 2}, {3, 3, true, 1},  {1, 3, false, 3}, {2, 3, false, 1},
      {0, 3, true, 1}, {0, 3, false, 3}, {5, 3, true, 1},  {0, 0, true, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(step_match(r.current, r.count, r.forward), r.next)
        << r.current << "/" << r.count << " " << r.forward;
  }
}

TEST(Zoom, StepsBetween50And300Percent) {
  struct Row {
    double level;
    bool in;
    double next;
  };
  // A level between two steps goes to its neighbour: 1.2 rises to 1.25 and falls to 1.1. Levels
  // outside the range behave as though clamped first, so 7.0 counts as 3.0 and falls to 2.5, and
  // 0.1 counts as 0.5 and rises to 0.67.
  const Row rows[] = {
      {1.0, true, 1.1},  {1.0, false, 0.9},      {1.2, true, 1.25}, {1.2, false, 1.1}, {3.0, true, 3.0},
      {0.5, false, 0.5}, {1.2500001, true, 1.5}, {7.0, false, 2.5}, {0.1, true, 0.67},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(zoom_step(r.level, r.in), r.next) << r.level << " " << r.in;

  EXPECT_DOUBLE_EQ(clamp_zoom(0.2), 0.5);
  EXPECT_DOUBLE_EQ(clamp_zoom(12), 3.0);
  // NaN fails every ordered comparison, so plain bounds checks would let it through; it and
  // infinity go back to 1.0, not to a limit.
  EXPECT_DOUBLE_EQ(clamp_zoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_DOUBLE_EQ(clamp_zoom(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(Spelling, LanguagesComeFromTheLocaleNamesWithoutEncodingOrTheCLocale) {
  // The part after a dot or an at sign is cut, C and POSIX are dropped, and a name seen before is
  // skipped, so five entries shrink to de_DE and de in the order they first appeared.
  EXPECT_EQ(spelling_languages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}),
            (std::vector<std::string>{"de_DE", "de"}));
  EXPECT_EQ(spelling_languages({"sr_RS@latin", "sr_RS", "en_GB.UTF-8", "C.UTF-8", "POSIX"}),
            (std::vector<std::string>{"sr_RS", "en_GB"}));
  EXPECT_TRUE(spelling_languages({"C"}).empty());
}

TEST(RendererChoice, DmabufIsTurnedOffWhereItCannotDrawUnlessTheUserChose) {
  struct Row {
    GraphicsFacts facts;
    bool off;
  };
  // The braces fill user_chose, render_node and nvidia_proprietary. A missing render node or the
  // proprietary driver is enough to turn dmabuf off, but user_chose overrides both.
  const Row rows[] = {
      {{false, true, false}, false}, {{false, false, false}, true}, {{false, true, true}, true},
      {{false, false, true}, true},  {{true, false, true}, false},  {{true, true, false}, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(dmabuf_renderer_off_reason(r.facts).has_value(), r.off)
        << r.facts.user_chose << r.facts.render_node << r.facts.nvidia_proprietary;
  }
  EXPECT_EQ(dmabuf_renderer_off_reason({false, true, true}), "NVIDIA's proprietary driver is loaded");
}

TEST(SingleInstance, TheBusDecidesAndTheLockStandsInWithoutIt) {
  struct Row {
    BusClaim bus;
    LockClaim lock;
    InstanceOutcome outcome;
    bool lock_asked;
  };
  // The lock is consulted only when there is no bus. In the first row another process holds it and
  // this one still runs first, because the bus has already answered.
  const Row rows[] = {
      {BusClaim::Primary, LockClaim::HeldByAnother, InstanceOutcome::RunFirst, false},
      {BusClaim::Remote, LockClaim::Taken, InstanceOutcome::HandOver, false},
      {BusClaim::NoBus, LockClaim::Taken, InstanceOutcome::RunFirst, true},
      {BusClaim::NoBus, LockClaim::HeldByAnother, InstanceOutcome::AlreadyRunning, true},
      {BusClaim::NoBus, LockClaim::Unavailable, InstanceOutcome::RunUnguarded, true},
  };
  for (const Row& r : rows) {
    bool asked = false;
    EXPECT_EQ(decide_instance(r.bus,
                              [&] {
                                asked = true;
                                return r.lock;
                              }),
              r.outcome);
    EXPECT_EQ(asked, r.lock_asked);
  }
}

}  // namespace
}  // namespace corvane::shell
