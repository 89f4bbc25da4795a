#include "app/tray.h"

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::fake::FakeApp;
using shell::fake::Op;

class TrayTest : public testing::Test {
 protected:
  void SetUp() override {
    shell::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(app_.create_window(main).ok());
    ASSERT_TRUE(build_velix_tray(app_, [this] { ++repairs_; }).ok());
    app_.fake_window("main")->clear_calls();
  }
  void click(const std::string& id) { app_.tray()->on_menu_item(id); }

  FakeApp app_;
  int repairs_ = 0;
};

TEST_F(TrayTest, BuildsTooltipAndMenuInOrder) {
  const auto tray = app_.tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->tooltip, "Velix");
  ASSERT_EQ(tray->items.size(), 3u);
  EXPECT_EQ(tray->items[0].id, "restore");
  EXPECT_EQ(tray->items[0].text, "Show Settings");
  EXPECT_EQ(tray->items[1].id, "repair");
  EXPECT_EQ(tray->items[1].text, "Repair Overlay");
  EXPECT_EQ(tray->items[2].id, "quit");
  EXPECT_EQ(tray->items[2].text, "Quit Velix");
}

TEST_F(TrayTest, MenuItemsRunTheirActions) {
  click("repair");
  EXPECT_EQ(repairs_, 1);
  EXPECT_FALSE(app_.exit_code().has_value());
  EXPECT_TRUE(app_.fake_window("main")->calls().empty());

  click("unknown");
  EXPECT_EQ(repairs_, 1);
  EXPECT_FALSE(app_.exit_code().has_value());

  click("quit");
  EXPECT_EQ(app_.exit_code(), 0);
}

TEST_F(TrayTest, RestoreShowsUnminimizesAndFocusesEvenWhenAStepFails) {
  auto main = app_.fake_window("main");
  ASSERT_TRUE(main->minimize().ok());
  main->clear_calls();
  main->fail(Op::Show, "cannot show");
  click("restore");
  EXPECT_EQ(main->calls(), (std::vector<Op>{Op::Show, Op::Unminimize, Op::SetFocus}));
  EXPECT_FALSE(main->state().minimized);
  EXPECT_TRUE(main->state().focused);

  main->clear_calls();
  app_.tray()->on_activate();  // a double click on the icon
  EXPECT_EQ(main->calls(), (std::vector<Op>{Op::Show, Op::Unminimize, Op::SetFocus}));
}

TEST(Tray, RestoreWithoutASettingsWindowAndAFailedBuild) {
  FakeApp app;
  app.fail_build_tray("no status notifier");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(build_velix_tray(app, nullptr).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[tray] failed to build tray icon: no status notifier\n");
  ASSERT_TRUE(app.create_window(shell::WindowConfig{.label = "overlay", .visible = false}).ok());
  restore_settings_window(app);  // no "main": nothing happens
  EXPECT_TRUE(app.fake_window("overlay")->calls().empty());
  EXPECT_FALSE(app.fake_window("overlay")->state().visible);
}

}  // namespace
}  // namespace velix

namespace velix {
namespace {

TEST(Tray, RepairRunsTheTrayRepairAndAnnouncesAStatusWithoutErrors) {
  FakeApp app;
  AppState state;
  app.set_monitors({shell::Monitor{"DUMMY0", 0, 0, 1920, 1080, 1.0}});
  state.overlay.lock()->enabled = false;
  ASSERT_TRUE(build_velix_tray(app, state).ok());
  app.fail_create_window("cannot create");
  testing::internal::CaptureStderr();
  app.tray()->on_menu_item("repair");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[overlay] tray repair: "),
            std::string::npos);
  const auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["errors"], shell::Json::array());
  EXPECT_EQ(events[0].payload["enabled"], false);
  EXPECT_EQ(state.overlay.lock()->revision, 0u);
}

}  // namespace
}  // namespace velix
