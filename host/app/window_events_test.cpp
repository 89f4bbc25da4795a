#include "app/window_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "common/trace_capture.h"
#include "roles/roles.h"
#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::WindowEvent;
using shell::fake::FakeApp;
using shell::fake::Op;
using testing::ElementsAre;
using testing::IsEmpty;

class WindowEvents : public testing::Test {
 protected:
  WindowEvents() {
    app_.set_window_event_handler(on_window_event);
    for (const char* label : {"main", "overlay", "overlay-1", "overlay-", "overlays"}) {
      shell::WindowConfig config = overlay_window_config(kFirstOverlayLabel);
      config.label = label;
      if (std::string(label) == "main") config = settings_window_config();
      (void)app_.create_window(config);
    }
  }
  FakeApp app_;
};

TEST_F(WindowEvents, OverlayCloseIsRefusedAndTraced) {
  TraceCapture capture;
  for (const char* label : {"overlay", "overlay-1", "overlay-"}) {
    EXPECT_TRUE(app_.raise_window_event(WindowEvent::Kind::CloseRequested, label).prevent_close);
    EXPECT_NE(app_.window(label), nullptr);
  }
  EXPECT_THAT(capture.messages(), ElementsAre("window_event: prevented close of overlay",
                                              "window_event: prevented close of overlay-1",
                                              "window_event: prevented close of overlay-"));
}

TEST_F(WindowEvents, OtherWindowsCloseAndEveryDestroyIsTraced) {
  TraceCapture capture;
  EXPECT_FALSE(
      app_.raise_window_event(WindowEvent::Kind::CloseRequested, "overlays").prevent_close);
  EXPECT_EQ(app_.window("overlays"), nullptr);
  ASSERT_TRUE(app_.window("overlay-1")->destroy());
  EXPECT_THAT(capture.messages(),
              ElementsAre("window_event: overlays destroyed", "window_event: overlay-1 destroyed"));
}

TEST_F(WindowEvents, SettingsWindowCloseHidesIt) {
  TraceCapture capture;
  auto main = app_.fake_window("main");
  ASSERT_TRUE(main->state().visible);
  EXPECT_TRUE(main->request_close().ok());
  EXPECT_NE(app_.window("main"), nullptr);
  EXPECT_FALSE(main->state().visible);
  EXPECT_THAT(capture.messages(), IsEmpty());
}

TEST_F(WindowEvents, FailedHideIsReportedOnStderrAndTheWindowStays) {
  auto main = app_.fake_window("main");
  main->fail(Op::Hide, "window is gone");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(app_.raise_window_event(WindowEvent::Kind::CloseRequested, "main").prevent_close);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[main] failed to hide settings window: window is gone\n");
  EXPECT_TRUE(main->state().visible);
  EXPECT_NE(app_.window("main"), nullptr);
}

TEST_F(WindowEvents, OnlyOverlayFocusIsTraced) {
  TraceCapture capture;
  app_.raise_window_event(WindowEvent::Kind::Focused, "main");
  app_.raise_window_event(WindowEvent::Kind::Focused, "overlay-1");
  app_.raise_window_event(WindowEvent::Kind::Focused, "overlays");
  EXPECT_THAT(capture.messages(),
              ElementsAre("window_event: overlay overlay-1 gained focus (unexpected)"));
}

}  // namespace
}  // namespace velix

namespace velix {
namespace {

// What the host holds of the settings page decides whether its hidden page may go.
TEST(SettingsPageRelease, KeptWhileItsSwapRunsOrItsSettingsAreUnknown) {
  using shell::Json;
  struct Case {
    const char* what;
    std::optional<Json> last_settings;
    bool released;
  };
  const Case cases[] = {
      {"no settings from the page yet", std::nullopt, false},
      {"swap off", Json{{"global", {{"autoSwapBundles", false}}}, {"trails", Json::array()}}, true},
      {"swap on", Json{{"global", {{"autoSwapBundles", true}}}, {"trails", Json::array()}}, false},
      {"swap field missing", Json{{"global", Json::object()}, {"trails", Json::array()}}, true},
      {"swap not a boolean", Json{{"global", {{"autoSwapBundles", "true"}}}}, true},
      {"global not an object", Json{{"global", 3}, {"trails", Json::array()}}, true},
  };
  for (const Case& c : cases) {
    AppState state;
    state.overlay.lock()->last_settings = c.last_settings;
    EXPECT_EQ(settings_page_may_be_released(state), c.released) << c.what;
  }
  AppState poisoned;
  poisoned.overlay.lock()->last_settings = Json{{"global", Json::object()}};
  poison(poisoned);
  EXPECT_FALSE(settings_page_may_be_released(poisoned)) << "poisoned";
}

}  // namespace
}  // namespace velix
