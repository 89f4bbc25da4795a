/*
 * Pins how window labels decide what a window is and what it may do. The label tests fix the names
 * given to overlays and the roles read back from them. The capability tests then pass such labels
 * to the access checks for commands and window operations, and the last test compares the
 * configurations built from them. A label can count as an overlay's by its form and still be
 * refused by `capability_covers`.
 */
#include "roles/roles.h"

#include <gtest/gtest.h>

#include <utility>

namespace velix {
namespace {

TEST(OverlayLabel, NumbersEveryMonitorButTheFirst) {
  EXPECT_EQ(overlay_label(0), "overlay");
  EXPECT_EQ(overlay_label(1), "overlay-1");
  EXPECT_EQ(overlay_label(12), "overlay-12");
}

// The check is on the form alone: "overlay-" and "overlay-x" pass although no number follows the
// dash. Case, a leading space and the separator matter, so "Overlay", " overlay" and "overlay_1"
// fail.
TEST(OverlayLabel, RecognisesOverlayLabelsOnly) {
  for (const char* yes : {"overlay", "overlay-", "overlay-1", "overlay-7", "overlay-x"}) {
    EXPECT_TRUE(is_overlay_label(yes)) << yes;
    EXPECT_EQ(role_of(yes), WindowRole::Overlay) << yes;
  }
  for (const char* no :
       {"main", "", "overla", "overlay1", "overlay_1", "Overlay", "OVERLAY-1", " overlay"}) {
    EXPECT_FALSE(is_overlay_label(no)) << no;
  }
  EXPECT_EQ(role_of("main"), WindowRole::Settings);
  EXPECT_EQ(role_of("main2"), std::nullopt);
}

TEST(Capability, CoversTheApplicationWindowsOnly) {
  for (const char* label : {"main", "overlay", "overlay-1", "overlay-12"}) {
    EXPECT_TRUE(capability_covers(label)) << label;
  }
  // Stricter than `is_overlay_label`: "overlay-" has the overlay role but is not covered here.
  for (const char* label : {"", "overlay-", "overlays", "main2", "other", "Overlay"}) {
    EXPECT_FALSE(capability_covers(label)) << label;
  }
}

TEST(Capability, SettingsOnlyAccessIsTheSettingsWindowsAlone) {
  EXPECT_TRUE(window_may_call("main", CommandAccess::SettingsOnly));
  // "settings" is no alias for "main". With `AnyWindow` even the empty label passes, so that level
  // does not check the label's form.
  for (const char* label : {"overlay", "overlay-3", "settings", ""}) {
    EXPECT_FALSE(window_may_call(label, CommandAccess::SettingsOnly)) << label;
    EXPECT_TRUE(window_may_call(label, CommandAccess::AnyWindow)) << label;
  }
}

TEST(Capability, AnOverlaysPageNeverMinimizesMaximizesOrDragsItsWindow) {
  const std::pair<const char*, const char*> refused[] = {
      {"minimize", "an overlay window cannot be minimized"},
      {"toggleMaximize", "an overlay window cannot be maximized"},
      {"startDragging", "an overlay window cannot be dragged"},
  };
  for (const auto& [op, error] : refused) {
    for (const char* label : {"overlay", "overlay-2"}) {
      EXPECT_EQ(window_op_allowed(label, op).error(), error) << label;
    }
    EXPECT_TRUE(window_op_allowed("main", op).ok()) << op;
  }
  // The refusals are per operation: an overlay may still hide itself.
  EXPECT_TRUE(window_op_allowed("overlay", "hide").ok());
}

TEST(WindowConfig, EveryOverlayIsTheSameHiddenClickThroughPopup) {
  const auto configured = configured_windows();
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(configured.size(), 2u);
  EXPECT_EQ(configured[0].label, "main");
  EXPECT_TRUE(configured[0].visible);
  EXPECT_FALSE(configured[0].popup);
  // Started at login: the same windows, the settings window hidden.
  const auto quiet = configured_windows(true);
  ASSERT_EQ(quiet.size(), 2u);
  EXPECT_FALSE(quiet[0].visible);
  EXPECT_EQ(quiet[0].label, "main");
  EXPECT_EQ(quiet[1].label, "overlay");

  const shell::WindowConfig& first = configured[1];
  // A monitor left of the origin: its x of -1920 and its width of 1920 must come back unchanged in
  // the configuration, while the first overlay has no x at all.
  const shell::WindowConfig later =
      overlay_window_config(overlay_label(2), MonitorGeometry{-1920, 0, 1920, 1080, 1000});
  for (const auto& c : {first, later}) {
    EXPECT_EQ(c.url, "/overlay.html");
    EXPECT_FALSE(c.visible);
    EXPECT_TRUE(c.transparent);
    EXPECT_TRUE(c.always_on_top);
    EXPECT_TRUE(c.skip_taskbar);
    EXPECT_TRUE(c.popup);
    EXPECT_FALSE(c.decorations);
    EXPECT_FALSE(c.resizable);
  }
  EXPECT_EQ(first.label, "overlay");
  EXPECT_FALSE(first.x.has_value());
  EXPECT_EQ(later.label, "overlay-2");
  EXPECT_EQ(later.x, -1920);
  EXPECT_EQ(later.width, 1920);
}

}  // namespace
}  // namespace velix
