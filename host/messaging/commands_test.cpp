/*
 * Drives the dispatcher against a fake shell. A test sends named calls with JSON arguments, then
 * compares the answer or error text, the shared overlay state and the events the fake app
 * recorded. Expected JSON is compared as text, so member order is part of the contract. The test
 * thread also plays the main thread, so a call made from a second thread needs it to pump the fake
 * app.
 */
#include "messaging/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/test_support.h"
#include "common/trace_capture.h"
#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::Json;
using shell::fake::FakeApp;

// GoogleTest builds a new fixture for each test, so the state starts enabled at revision 0 and
// revisions can be checked as absolute numbers.
class CommandsTest : public testing::Test {
 protected:
  // With this single monitor a status record lists one window, `overlay`. Tests that need another
  // layout replace the list.
  void SetUp() override { app_.set_monitors({shell::Monitor{"DUMMY0", 0, 0, 1920, 1080, 1.0}}); }
  // Runs the command on the calling thread, with the label fixed at "main". The default is an
  // empty object, not null, so a call without arguments fails on a missing key.
  Result<Json> call(const std::string& command, Json args = Json::object()) {
    return dispatch_command(app_, state_, shell::CommandCall{command, "main", std::move(args)});
  }
  // What lock() returns is a temporary that ends with this statement, after the value is copied,
  // so it is gone before the next command runs.
  uint64_t revision() { return state_.overlay.lock()->revision; }
  bool enabled() { return state_.overlay.lock()->enabled; }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : app_.events()) out.push_back(e.name);
    return out;
  }
  // The qualifier is needed: inside the class the plain name finds this member, which takes no
  // argument, and hides the free function.
  void poison() { velix::poison(state_); }

  FakeApp app_;
  AppState state_;
  TraceCapture trace_;
};

TEST_F(CommandsTest, AnswersExactlyItsCommands) {
  EXPECT_EQ(command_names(),
            (std::vector<std::string>{
                "get_system_metrics", "get_monitor_count", "broadcast_settings",
                "set_overlay_enabled", "get_overlay_status", "get_overlay_snapshot",
                "repair_overlay", "overlay_renderer_heartbeat", "get_autostart", "set_autostart",
                "list_app_classes", "get_hotkey_status", "get_gnome_extension",
                "get_pointer_source", "get_session_kind", "enable_gnome_extension"}));
  // Called without arguments, several of these fail, and that is fine here. Only the "not found"
  // text would show a listed name that has no body behind it.
  for (const auto& name : command_names()) {
    auto result = call(name);
    EXPECT_TRUE(result.ok() || result.error() != "command " + name + " not found") << name;
  }
  EXPECT_EQ(call("open_file").error(), "command open_file not found");
}

TEST_F(CommandsTest, SettingsWindowCommandsAreItsAlone) {
  for (const char* command : {"get_autostart", "set_autostart", "list_app_classes",
                              "get_hotkey_status", "get_gnome_extension", "get_pointer_source",
                              "get_session_kind", "enable_gnome_extension"}) {
    EXPECT_TRUE(command_allowed("main", command)) << command;
    // The near misses matter: a numbered overlay, an unknown label and an empty one are refused
    // alike.
    for (const char* label : {"overlay", "overlay-3", "settings", ""}) {
      EXPECT_FALSE(command_allowed(label, command)) << command << " from " << label;
    }
  }
  EXPECT_TRUE(command_allowed("overlay-2", "get_overlay_snapshot"));
  EXPECT_TRUE(command_allowed("main", "broadcast_settings"));
  // Left to the shell, which answers "not found".
  EXPECT_TRUE(command_allowed("overlay", "open_file"));
}

// The settings window's notices hang on this answer: the hotkey needs an
// X11 window's focus in a Wayland session only.
TEST_F(CommandsTest, SessionKindFollowsTheSessionsEnvironment) {
  using Value = std::optional<std::string>;
  // Keeps unset apart from empty, since the cases below use both; an empty optional removes the
  // variable.
  auto set = [](const char* name, const Value& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  // Copies the value at once, because a later setenv may invalidate the pointer getenv returned.
  auto get = [](const char* name) -> Value {
    const char* value = std::getenv(name);
    return value != nullptr ? Value(value) : std::nullopt;
  };
  // The environment belongs to the whole process, so the old values are kept here and put back
  // after the loop for the tests that follow.
  const Value old_display = get("WAYLAND_DISPLAY");
  const Value old_type = get("XDG_SESSION_TYPE");
  struct Case {
    Value display, type;
    std::string kind;
  };
  // Either variable alone is enough for "wayland", and an empty WAYLAND_DISPLAY counts as none.
  // The answer changes from case to case within one process, so it has to be read from the
  // environment at each call.
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, "x11"},
                                         {std::nullopt, "x11", "x11"},
                                         {"", "x11", "x11"},
                                         {"wayland-0", std::nullopt, "wayland"},
                                         {std::nullopt, "wayland", "wayland"}}) {
    set("WAYLAND_DISPLAY", c.display);
    set("XDG_SESSION_TYPE", c.type);
    auto answer = call("get_session_kind");
    ASSERT_TRUE(answer.ok());
    // No desktop watcher runs here: in a Wayland session the hotkey is then
    // XWayland's, not global.
    const std::string global = c.kind == "x11" ? "true" : "false";
    EXPECT_EQ(answer->dump(), R"({"kind":")" + c.kind + R"(","hotkeyGlobal":)" + global + "}")
        << c.display.value_or("(unset)") << " " << c.type.value_or("(unset)");
  }
  set("WAYLAND_DISPLAY", old_display);
  set("XDG_SESSION_TYPE", old_type);
}

TEST_F(CommandsTest, ArgumentErrorsRejectAndChangeNothing) {
  // Well formed on purpose: in the case that uses it, the wrong key `settings` is the only thing
  // left to reject.
  const Json payload_ok = {{"global", Json::object()}, {"trails", Json::array()}};
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const std::string enabled_error = "invalid args `enabled` for command `set_overlay_enabled`: ";
  const std::string payload = "invalid args `payload` for command `broadcast_settings`: ";
  // The two cases with bad `trails` also carry `overlayEnabled` false. If the switch ran before
  // the whole payload was checked, the overlay would be off at the end and the enabled() check
  // below would fail.
  const std::vector<Case> cases = {
      {"set_overlay_enabled", Json::object(),
       enabled_error + "command set_overlay_enabled missing required key enabled"},
      {"set_overlay_enabled",
       {{"enabled", "false"}},
       enabled_error + "invalid type: string \"false\", expected a boolean"},
      {"set_overlay_enabled",
       {{"enabled", 0}},
       enabled_error + "invalid type: integer `0`, expected a boolean"},
      {"broadcast_settings",
       {{"settings", payload_ok}},
       payload + "command broadcast_settings missing required key payload"},
      {"broadcast_settings",
       {{"payload", 5}},
       payload + "invalid type: integer `5`, expected struct SettingsPayload"},
      {"broadcast_settings",
       {{"payload", {{"global", Json::object()}}}},
       payload + "missing field `trails`"},
      {"broadcast_settings",
       {{"payload", {{"trails", Json::array()}}}},
       payload + "missing field `global`"},
      {"broadcast_settings",
       {{"payload", {{"global", {{"overlayEnabled", false}}}, {"trails", Json::object()}}}},
       payload + "invalid type: map, expected a sequence"},
      {"broadcast_settings",
       {{"payload", {{"global", {{"overlayEnabled", false}}}, {"trails", nullptr}}}},
       payload + "invalid type: null, expected a sequence"},
      {"overlay_renderer_heartbeat",
       {{"label", 7}},
       "invalid args `label` for command `overlay_renderer_heartbeat`: invalid type: integer `7`, "
       "expected a string"},
  };
  // All cases share one state, so the checks after the loop cover every rejected call together.
  for (const Case& c : cases) {
    auto result = call(c.command, c.args);
    ASSERT_FALSE(result.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(revision(), 0u);
  EXPECT_TRUE(enabled());
  EXPECT_FALSE(state_.overlay.lock()->last_settings.has_value());
  EXPECT_TRUE(state_.overlay.lock()->heartbeats.empty());
  EXPECT_TRUE(app_.events().empty());
  EXPECT_TRUE(app_.windows().empty());
  // Even the "received" trace line must wait until the arguments have passed.
  EXPECT_EQ(trace_.text(), "");
}

TEST_F(CommandsTest, BroadcastStoresEchoesAndRaisesTheRevision) {
  EXPECT_EQ(call("get_overlay_snapshot")->dump(),
            R"({"enabled":true,"revision":0,"settings":null})");

  // An opaque global and an empty trail list are accepted as they are.
  ASSERT_TRUE(
      call("broadcast_settings", {{"payload", {{"global", 5}, {"trails", Json::array()}}}}).ok());
  // Asserted rather than expected, because the next lines index the first event.
  ASSERT_EQ(app_.events().size(), 1u);
  EXPECT_EQ(app_.events()[0].name, "settings-changed");
  EXPECT_EQ(app_.events()[0].payload_json, R"({"global":5,"trails":[]})");
  EXPECT_EQ(call("get_overlay_snapshot")->dump(),
            R"({"enabled":true,"revision":1,"settings":{"global":5,"trails":[]}})");

  // Members the host does not know come back as received, trails first on the
  // way in but global first on the way out; the same payload twice counts twice.
  const Json args = Json::parse(
      R"({"payload":{"trails":[{"zeta":1,"alpha":1.50,"nested":{"b":[true,null]}}],"global":{"theme":"x","unknown":12}}})");
  // Inside a trail the order stays as received, `zeta` before `alpha`; only the two top members
  // are put in fixed order. 1.50 returns as 1.5 because the number is parsed and written anew.
  const std::string echoed =
      R"({"global":{"theme":"x","unknown":12},"trails":[{"zeta":1,"alpha":1.5,"nested":{"b":[true,null]}}]})";
  // One broadcast came before, so two more bring the revision to 3.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(call("broadcast_settings", args).ok());
  EXPECT_EQ(app_.events().back().payload_json, echoed);
  EXPECT_EQ(revision(), 3u);
  EXPECT_EQ((*call("get_overlay_snapshot"))["settings"].dump(), echoed);
  // This global has no `overlayEnabled`, so the switch must leave no trace line.
  EXPECT_EQ(trace_.text().find("set_overlay_enabled_internal"), std::string::npos);
  EXPECT_NE(trace_.text().find("broadcast_settings: received"), std::string::npos);
}

TEST_F(CommandsTest, BroadcastRunsTheSwitchOnlyWhenTheFlagDiffers) {
  ASSERT_TRUE(call("set_overlay_enabled", {{"enabled", true}}).ok());  // creates "overlay"
  app_.clear_events();
  // Read after the setup call, which may raise the revision itself; the loop counts from here.
  const uint64_t before = revision();

  struct Case {
    Json global;
    bool switch_runs;
    bool enabled_after;
  };
  // Order matters, as each case starts from the flag the last one left: the second `false` finds
  // the overlay already off and only stores. The string "false" and null are not booleans and
  // count as no flag.
  const std::vector<Case> cases = {
      {{{"overlayEnabled", true}}, false, true},    {{{"overlayEnabled", "false"}}, false, true},
      {{{"overlayEnabled", nullptr}}, false, true}, {{{"other", false}}, false, true},
      {{{"overlayEnabled", false}}, true, false},   {{{"overlayEnabled", false}}, false, false},
      {{{"overlayEnabled", true}}, true, true},
  };
  uint64_t expected = before;
  for (const Case& c : cases) {
    app_.clear_events();
    ASSERT_TRUE(
        call("broadcast_settings", {{"payload", {{"global", c.global}, {"trails", Json::array()}}}})
            .ok());
    // A switch raises the revision once and the store once more. Over the seven cases that is
    // 1+1+1+1+2+1+2, so 9 above the starting value.
    expected += c.switch_runs ? 2 : 1;
    EXPECT_EQ(revision(), expected) << c.global.dump();
    EXPECT_EQ(enabled(), c.enabled_after) << c.global.dump();
    // Pages hear of the new overlay state before the settings that caused it.
    const auto want = c.switch_runs
                          ? std::vector<std::string>{"overlay-state-changed", "settings-changed"}
                          : std::vector<std::string>{"settings-changed"};
    EXPECT_EQ(event_names(), want) << c.global.dump();
  }
}

TEST_F(CommandsTest, BroadcastGoesOnWhenTheSwitchFailsAndReportsAFailedEmit) {
  // The switch cannot reach the main thread: the broadcast still stores and relays.
  app_.shutdown("event loop is not running");
  ASSERT_TRUE(
      call("broadcast_settings",
           {{"payload", {{"global", {{"overlayEnabled", false}}}, {"trails", Json::array()}}}})
          .ok());
  EXPECT_EQ(event_names(), std::vector<std::string>{"settings-changed"});
  // Only the store counted; the failed switch added nothing.
  EXPECT_EQ(revision(), 1u);

  app_.fail_emit("no web views");
  auto failed =
      call("broadcast_settings", {{"payload", {{"global", 1}, {"trails", Json::array()}}}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "failed to broadcast settings: no web views");
  // The store comes before the emit, so a rejected broadcast has still raised the revision and
  // replaced the settings. A caller must not read this error as "nothing changed".
  EXPECT_EQ(revision(), 2u);
  EXPECT_EQ(state_.overlay.lock()->last_settings->dump(), R"({"global":1,"trails":[]})");
}

TEST_F(CommandsTest, PoisonedOverlayLockRejectsBroadcastWithoutStoring) {
  poison();
  auto result =
      call("broadcast_settings", {{"payload", {{"global", 1}, {"trails", Json::array()}}}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "overlay state lock poisoned");
  EXPECT_TRUE(app_.events().empty());
  // Reads are refused with the same text, instead of answering from state that may be half
  // written.
  EXPECT_EQ(call("get_overlay_snapshot").error(), "overlay state lock poisoned");
}

TEST_F(CommandsTest, BroadcastFromACommandThreadWaitsForTheSwitchOnTheMainThread) {
  // Creates the window first, so that the switch has a visible one to hide.
  ASSERT_TRUE(call("set_overlay_enabled", {{"enabled", true}}).ok());
  app_.clear_events();
  // A placeholder the command thread overwrites; it is read only after join(), which makes the
  // access free of a race.
  Result<Json> result = Json(nullptr);
  std::thread command([&] {
    result =
        call("broadcast_settings",
             {{"payload", {{"global", {{"overlayEnabled", false}}}, {"trails", Json::array()}}}});
  });
  // Must come before join(): the command thread is blocked until the switch has run here, so
  // joining first would wait forever. The count of 1 is the switch alone.
  EXPECT_EQ(app_.pump_wait(), 1u);
  command.join();
  app_.pump();  // the broadcast's own event, sent from the command thread
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(enabled());
  EXPECT_FALSE(app_.fake_window("overlay")->state().visible);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"overlay-state-changed", "settings-changed"}));
}

TEST_F(CommandsTest, SetOverlayEnabledTracesAndAnswersTheStatusRecord) {
  auto result = call("set_overlay_enabled", {{"enabled", false}});
  ASSERT_TRUE(result.ok()) << result.error();
  // Switching off still creates the window, hidden, and raises the revision. No heartbeat has been
  // sent yet in this test, and the renderer is reported as not healthy.
  EXPECT_EQ(result->dump(),
            R"({"enabled":false,"revision":1,"windows":[{"label":"overlay","visible":false,)"
            R"("alwaysOnTop":true,"boundsCorrect":true,"rendererHealthy":false}],"errors":[]})");
  const auto lines = trace_.messages();
  ASSERT_FALSE(lines.empty());
  // The request is traced ahead of anything the switch itself logs.
  EXPECT_EQ(lines.front(), "set_overlay_enabled: enabled=false");
  EXPECT_EQ(call("overlay_renderer_heartbeat", {{"label", "overlay"}})->dump(), "null");
}

TEST_F(CommandsTest, MonitorCountFallsBackToTheFirstMonitorOrZeros) {
  const shell::Monitor a{"DUMMY0", 0, 0, 1920, 1080, 1.0};
  // Sits left of the other one, from x -2560 to 0, and is listed first but is not primary. A width
  // of 2560 therefore shows the fallback and 1920 the real primary.
  const shell::Monitor b{"DUMMY1", -2560, 0, 2560, 1440, 1.0};
  app_.set_monitors({b, a});
  app_.set_primary("DUMMY0");
  EXPECT_EQ(call("get_monitor_count")->dump(),
            R"({"count":2,"primary_width":1920,"primary_height":1080})");
  app_.set_primary(std::nullopt);
  EXPECT_EQ(get_monitor_count(app_).primary_width, 2560u);
  app_.set_primary("DUMMY0");
  // A failed query for the primary falls back just as a missing one does.
  app_.fail_primary_monitor("no primary");
  EXPECT_EQ(get_monitor_count(app_).primary_width, 2560u);
  app_.fail_primary_monitor(std::nullopt);
  // Failing to list the monitors is answered with a count of 0, not with an error; an empty list
  // gives the same zeros below.
  app_.fail_monitors("no screen");
  const MonitorCount failed = get_monitor_count(app_);
  EXPECT_EQ(failed.count, 0u);
  app_.fail_monitors(std::nullopt);
  app_.set_monitors({});
  EXPECT_EQ(call("get_monitor_count")->dump(),
            R"({"count":0,"primary_width":0,"primary_height":0})");
}

TEST_F(CommandsTest, SystemMetricsAnswersPlausibleFiguresInFieldOrder) {
  const Json m = *call("get_system_metrics");
  std::vector<std::string> keys;
  for (const auto& item : m.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"cpu_usage", "memory_used_mb", "memory_total_mb",
                                            "memory_percent"}));
  // Without this, a record of zeros would pass the comparison that follows.
  EXPECT_GT(m["memory_total_mb"].get<uint64_t>(), 0u);
  EXPECT_LE(m["memory_used_mb"].get<uint64_t>(), m["memory_total_mb"].get<uint64_t>());
  // The figures are live, so only bounds can be checked. A reading that is not finite is written
  // as null, and get<double>() throws on that.
  EXPECT_GE(m["cpu_usage"].get<double>(), 0.0);
  EXPECT_LE(m["cpu_usage"].get<double>(), 100.0);
}

}  // namespace
}  // namespace velix
