/*
 * Tests the rules in two layers. The pure functions are checked with tables of windows, monitors
 * and settings. The loop runs against a fake app and a fake watcher whose answers come from a
 * plain Desktop struct, which a test changes between passes. A pass works out the change and
 * pump() lets the posted work happen, after which the tests look at window visibility, trace
 * lines, emitted events and the shared state.
 */
#include "overlay/desktop_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "overlay/reconcile.h"
#include "overlay/repair.h"
#include "overlay/watchdog.h"

namespace velix {
namespace {

using platform::ActiveWindow;
using platform::KeyCombo;
using shell::Json;
using shell::fake::FakeApp;
using ::testing::ElementsAre;

// The desktop as a test sets it: the active window, combinations other
// programs hold, key presses waiting to be read.
struct Desktop {
  // Empty stands for a desktop with no active window, for which no overlay is hidden.
  std::optional<ActiveWindow> active;
  std::set<std::string> taken;
  std::vector<std::string> grabs;  // every grab asked for, "" for a release
  int presses = 0;
};

// Keeps a reference to the test's Desktop, so the test can go on changing it after the watcher has
// been handed over to the rules. The Desktop must outlive the watcher.
class FakeDesktopWatcher final : public platform::DesktopWatcher {
 public:
  explicit FakeDesktopWatcher(Desktop& desktop) : desktop_(desktop) {}
  std::optional<ActiveWindow> active_window() override { return desktop_.active; }
  Status grab_hotkey(const std::optional<KeyCombo>& combo) override {
    const std::string text = combo ? platform::key_combo_text(*combo) : "";
    // Recorded before the refusal below, so combinations that are taken show up in the list too.
    desktop_.grabs.push_back(text);
    if (desktop_.taken.contains(text)) return Status::fail(platform::kHotkeyTaken);
    return {};
  }
  // Returns at once whatever the interval and resets the count, so a press is reported a single
  // time.
  int wait(std::chrono::milliseconds) override { return std::exchange(desktop_.presses, 0); }
  [[nodiscard]] std::string hotkey_route() const override { return "on the X server"; }

 private:
  Desktop& desktop_;
};

ActiveWindow window_at(int32_t x, int32_t y, uint32_t w, uint32_t h, bool fullscreen = false,
                       std::string app_class = "XTerm") {
  return ActiveWindow{x, y, w, h, fullscreen, std::move(app_class)};
}

// Listed in a different order from the sorted one: primary, right, then the left monitor with its
// negative x.
const std::vector<MonitorGeometry> kThree = {
    {0, 0, 1920, 1080, 1000}, {1920, 0, 1280, 1024, 1000}, {-1600, 200, 1600, 900, 1000}};

TEST(DesktopRules, WindowBelongsToTheMonitorHoldingItsCentreElseTheMostOverlap) {
  std::vector<MonitorGeometry> sorted = kThree;
  // The expected indexes below refer to this order: 0 is the left monitor, 1 the primary and 2 the
  // right.
  sort_monitors(sorted);  // left, primary, right
  // The two straddling windows differ by 100 in x: 1800 + 200 puts the centre at 2000, on the
  // right monitor, and 1700 + 200 puts it at 1900, still on the primary. The empty window overlaps
  // nothing, but its centre at 100,100 still finds the primary.
  const std::tuple<ActiveWindow, std::optional<size_t>, const char*> cases[] = {
      {window_at(1920, 0, 1280, 1024), 2, "covers the right monitor exactly"},
      {window_at(-1600, 200, 1600, 900), 0, "covers the left monitor exactly"},
      {window_at(1800, 100, 400, 300), 2, "straddles, centre on the right"},
      {window_at(1700, 100, 400, 300), 1, "straddles, centre on the primary"},
      {window_at(1900, 1050, 300, 100), 1, "centre below all, more on the primary"},
      {window_at(5000, 5000, 100, 100), std::nullopt, "on no monitor"},
      {window_at(100, 100, 0, 0), 1, "empty window at a point"},
  };
  for (const auto& [window, expected, what] : cases) {
    EXPECT_EQ(monitor_of_window(sorted, window), expected) << what;
  }
}

TEST(DesktopRules, HidesTheActiveWindowsMonitorForFullScreenOrAListedApp) {
  const std::vector<MonitorGeometry> two = {{0, 0, 1920, 1080, 1000}, {1920, 0, 1920, 1080, 1000}};
  DesktopRuleSettings listed;
  listed.hide_over_apps = {"Firefox", "mpv"};
  DesktopRuleSettings off;
  off.hide_over_fullscreen = false;
  const auto full_right = window_at(1920, 0, 1920, 1080, true, "Game");
  // Monitor 0 carries the label "overlay" and monitor 1 "overlay-1". The full-screen window at
  // 1920 has its centre at x 2880, so it concerns the second one. The last window is full-screen
  // but on no monitor, so there is nothing to hide.
  const std::tuple<std::optional<ActiveWindow>, DesktopRuleSettings, HiddenOverlays> cases[] = {
      {std::nullopt, listed, {}},
      {full_right, listed, {{"overlay-1", "full-screen window active"}}},
      {full_right, off, {}},
      {window_at(0, 0, 800, 600, false, "Firefox"),
       listed,
       {{"overlay", "listed app Firefox active"}}},
      {window_at(0, 0, 800, 600, false, "firefox"), listed, {}},  // names match exactly
      {window_at(0, 0, 800, 600, false, "XTerm"), listed, {}},
      // Full-screen takes the reason when both apply.
      {window_at(0, 0, 1920, 1080, true, "mpv"),
       listed,
       {{"overlay", "full-screen window active"}}},
      {window_at(9000, 0, 10, 10, true), listed, {}},
  };
  for (const auto& [active, settings, expected] : cases) {
    EXPECT_EQ(overlays_to_hide(two, active, settings), expected);
  }
}

TEST(DesktopRules, SettingsAreCheckedFieldByField) {
  // Wraps the fields in the shape of a whole settings payload, so a case names just the global
  // fields it is about.
  auto read = [](Json global) {
    return desktop_rule_settings(Json{{"global", std::move(global)}, {"trails", Json::array()}});
  };
  const DesktopRuleSettings defaults = desktop_rule_settings(std::nullopt);
  EXPECT_TRUE(defaults.hide_over_fullscreen);
  EXPECT_TRUE(defaults.hide_over_apps.empty());
  EXPECT_EQ(defaults.toggle_hotkey, platform::parse_key_combo("Ctrl+Alt+Shift+T"));

  EXPECT_FALSE(read({{"hideOverFullscreen", false}}).hide_over_fullscreen);
  // A number is not taken for a boolean: 0 does not mean false, and the default true stays.
  EXPECT_TRUE(read({{"hideOverFullscreen", 0}}).hide_over_fullscreen);
  EXPECT_FALSE(read({{"toggleHotkey", ""}}).toggle_hotkey.has_value());
  EXPECT_EQ(read({{"toggleHotkey", "Super+F9"}}).toggle_hotkey,
            platform::parse_key_combo("Super+F9"));
  // A combination that does not parse and a value that is no text both fall back to the default;
  // the empty text above is what switches it off.
  EXPECT_EQ(read({{"toggleHotkey", "T"}}).toggle_hotkey, defaults.toggle_hotkey);
  EXPECT_EQ(read({{"toggleHotkey", 5}}).toggle_hotkey, defaults.toggle_hotkey);

  // Two of the eight entries survive: the first "mpv" and the name of exactly 100. The others are
  // not texts, empty, one too long at 101, or a repeat.
  Json apps = Json::array({"mpv", 7, "", std::string(101, 'x'), std::string(100, 'y'), "mpv",
                           nullptr, Json::array({"Nested"})});
  EXPECT_THAT(read({{"hideOverApps", apps}}).hide_over_apps,
              ElementsAre("mpv", std::string(100, 'y')));
  Json many = Json::array();
  for (int i = 0; i < 60; ++i) many.push_back("App" + std::to_string(i));
  const auto kept = read({{"hideOverApps", many}}).hide_over_apps;
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.back(), "App49");
  // A bare text is not read as a list of one name, and below, a "global" that is no object leaves
  // the defaults.
  EXPECT_TRUE(read({{"hideOverApps", "mpv"}}).hide_over_apps.empty());
  EXPECT_TRUE(desktop_rule_settings(Json{{"global", "x"}}).hide_over_fullscreen);
}

// The rules hold references to the app, the state and, through the watcher, the desktop. They are
// declared last and so destroyed first.
class DesktopRulesLoop : public ::testing::Test {
 protected:
  FakeApp app;
  AppState state;
  Desktop desktop;
  TraceLines trace;
  std::optional<DesktopRules> rules;

  void SetUp() override {
    // Three monitors side by side give the overlays "overlay", "overlay-1" and "overlay-2" from
    // left to right.
    app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0), monitor("C", 3840, 0)});
    (void)reconcile_and_store(app, state, true);
    rules.emplace(app, state, std::make_unique<FakeDesktopWatcher>(desktop));
    // Drops the lines of the set-up, so the tests see what the rules themselves trace.
    trace.clear();
  }

  // One pass of the loop, then the main thread runs what it posted.
  void pass() {
    rules->pass();
    app.pump();
  }

  void send_global(Json global) {
    auto guard = state.overlay.lock();
    // The payload and its revision change under one lock. Without the new revision the next pass
    // would keep its old settings and never look at the payload.
    guard->last_settings = Json{{"global", std::move(global)}, {"trails", Json::array()}};
    guard->revision = saturating_increment(guard->revision);
  }

  std::vector<bool> shown() {
    // Visibility in monitor order, so the position in the result is the index of the monitor.
    std::vector<bool> out;
    for (const char* label : {"overlay", "overlay-1", "overlay-2"}) {
      out.push_back(app.fake_window(label)->state().visible);
    }
    return out;
  }
};

TEST_F(DesktopRulesLoop, FullScreenWindowHidesExactlyItsMonitorUntilItLeaves) {
  pass();
  EXPECT_THAT(shown(), ElementsAre(true, true, true));

  // The centre at 1920 + 960 = 2880 lies on the middle monitor, which is why only the second entry
  // turns false.
  desktop.active = window_at(1920, 0, 1920, 1080, true, "mpv");
  pass();
  EXPECT_THAT(shown(), ElementsAre(true, false, true));
  EXPECT_TRUE(trace.contains("desktop_rules: hiding overlay-1 (full-screen window active)"));

  // Hidden by a rule is what is wanted: the watchdog, a repair and a switch
  // off and on all leave it hidden.
  watchdog_tick(app, state, false, true);
  EXPECT_FALSE(trace.contains("watchdog: showing overlay-1"));
  (void)repair_overlay(app, state);
  (void)set_overlay_enabled_internal(app, state, false);
  (void)set_overlay_enabled_internal(app, state, true);
  EXPECT_THAT(shown(), ElementsAre(true, false, true));

  // Leaves full-screen.
  desktop.active->fullscreen = false;
  pass();
  EXPECT_THAT(shown(), ElementsAre(true, true, true));
  EXPECT_TRUE(trace.contains("desktop_rules: showing overlay-1 (no rule applies)"));
  // Showing again went through the full enabling, so these two must hold as well as the
  // visibility.
  auto window = app.fake_window("overlay-1")->state();
  EXPECT_TRUE(window.ignore_cursor_events);
  EXPECT_TRUE(window.always_on_top);

  // The same state again posts nothing.
  trace.clear();
  pass();
  // The hidden set equals the last one posted, and the key combination is the same too, so neither
  // part of the pass traces a line.
  EXPECT_TRUE(trace.lines().empty());
}

TEST_F(DesktopRulesLoop, ListedAppFollowsTheSettingsAndTheOverlaySwitch) {
  // The centre is at 4400,400, on the third monitor. The window is not full-screen and its name is
  // not listed yet, so the first pass hides nothing.
  desktop.active = window_at(4000, 100, 800, 600, false, "Gimp");
  pass();
  EXPECT_THAT(shown(), ElementsAre(true, true, true));

  // Just the settings change here; the active window stays the same, so the new revision alone
  // must bring the rule into effect.
  send_global({{"hideOverApps", {"Gimp"}}});
  pass();
  EXPECT_THAT(shown(), ElementsAre(true, true, false));
  EXPECT_TRUE(trace.contains("desktop_rules: hiding overlay-2 (listed app Gimp active)"));

  // With the overlays off the rule changes are noted, and nothing is shown.
  (void)set_overlay_enabled_internal(app, state, false);
  // The rule ends while the overlays are off. The new, empty set is still stored, which is why
  // switching them on afterwards brings back all three, the third included.
  desktop.active.reset();
  pass();
  EXPECT_THAT(shown(), ElementsAre(false, false, false));
  (void)set_overlay_enabled_internal(app, state, true);
  EXPECT_THAT(shown(), ElementsAre(true, true, true));
}

TEST_F(DesktopRulesLoop, HotkeyIsTakenWhenItChangesAndItsStatusAnnounced) {
  // Marked as taken before the loop starts, but without effect until the settings ask for this
  // combination.
  desktop.taken = {"Ctrl+Alt+F5"};
  pass();
  // No settings were sent, so the first pass asks for the default.
  EXPECT_THAT(desktop.grabs, ElementsAre("Ctrl+Alt+Shift+T"));
  EXPECT_TRUE(trace.contains("hotkey: Ctrl+Alt+Shift+T registered on the X server"));
  pass();  // unchanged: not taken again
  EXPECT_EQ(desktop.grabs.size(), 1u);

  send_global({{"toggleHotkey", "Ctrl+Alt+F5"}});
  pass();
  EXPECT_TRUE(trace.contains(
      "hotkey: Ctrl+Alt+F5 not registered: taken by another program (on the X server)"));
  // The refused combination stays in the status together with the reason, so the pages can name
  // both.
  EXPECT_EQ(state.overlay.lock()->hotkey,
            (HotkeyStatus{"Ctrl+Alt+F5", false, "taken by another program"}));
  auto events = app.events_named("hotkey-state-changed");
  // One event from the first pass and one from the change; the unchanged pass between them sends
  // none.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload, (Json{{"hotkey", "Ctrl+Alt+F5"},
                                     {"registered", false},
                                     {"error", "taken by another program"}}));

  send_global({{"toggleHotkey", ""}});
  pass();
  // The empty text at the end is the release of the combination, which the watcher is told about
  // like a grab.
  EXPECT_THAT(desktop.grabs, ElementsAre("Ctrl+Alt+Shift+T", "Ctrl+Alt+F5", ""));
  EXPECT_EQ(state.overlay.lock()->hotkey, (HotkeyStatus{"", false, ""}));
}

TEST_F(DesktopRulesLoop, EachPressSwitchesTheOverlaysLikeTheSwitch) {
  pass();
  // The set-up and the first pass have sent events of their own, which would spoil the counts
  // below.
  app.clear_events();
  desktop.presses = 1;
  // Just posts the switch; nothing changes until the pump on the next line.
  rules->wait();
  app.pump();
  EXPECT_FALSE(state.overlay.lock()->enabled);
  EXPECT_THAT(shown(), ElementsAre(false, false, false));
  EXPECT_TRUE(trace.contains("hotkey: pressed, switching the overlays off"));
  auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["enabled"], false);

  desktop.presses = 2;  // off and on again
  rules->wait();
  app.pump();
  // The first press left the overlays off, so these two switch them on and then off. The result is
  // off again, and their two events join the earlier one to make three.
  EXPECT_FALSE(state.overlay.lock()->enabled);
  EXPECT_EQ(app.events_named("overlay-state-changed").size(), 3u);
}

}  // namespace

TEST(DesktopRules, GnomeHoldsEveryOverlayBackWhileTheFeedIsOnXWaylandsPointer) {
  using platform::CursorSource;
  // Both conditions are needed: the session must be GNOME on Wayland and the source must be
  // XWayland. Changing either one alone lifts the hold.
  const std::tuple<bool, std::optional<CursorSource>, bool> cases[] = {
      {true, CursorSource::XWayland, true},
      {true, CursorSource::GnomeExtension, false},
      {true, std::nullopt, false},             // the feed has not started yet
      {false, CursorSource::XWayland, false},  // sway, Weston: no such fault
      {false, CursorSource::X11, false},
  };
  for (const auto& [gnome, source, held] : cases) {
    EXPECT_EQ(overlays_held_back(gnome, source).has_value(), held)
        << gnome << " " << (source ? platform::cursor_source_name(*source) : "none");
  }
  const std::vector<MonitorGeometry> two = {{0, 0, 1920, 1080, 1000}, {1920, 0, 1920, 1080, 1000}};
  EXPECT_EQ(every_overlay(two, "why"), (HiddenOverlays{{"overlay", "why"}, {"overlay-1", "why"}}));
  // Without monitors there are no labels, so the reason alone hides nothing.
  EXPECT_EQ(every_overlay({}, "why"), HiddenOverlays{});
}

}  // namespace velix
