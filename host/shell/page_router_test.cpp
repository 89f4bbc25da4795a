// The page protocol end to end against the fake shell: the same router, command
// runner and capability check the real shell uses, without a display.

#include "shell/page_router.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "shell/fake/fake_shell.h"

namespace velix::shell {
namespace {

using fake::FakeApp;
using fake::Op;
using testing::ElementsAre;

// The title is built from c.label because the parameter has already been moved from. Each window
// gets its own title, so a title query shows which window answered: "main" gives "Title of main".
WindowConfig window_config(std::string label, bool popup = false) {
  WindowConfig c;
  c.label = std::move(label);
  c.title = "Title of " + c.label;
  c.popup = popup;
  return c;
}

// Requests travel as text, so a test can also pass a broken string directly instead of going
// through this helper.
std::string request(const Json& message) { return message.dump(); }
Json invoke(const std::string& cmd, Json args = Json::object()) {
  return {{"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}};
}
// `op` takes the page's spelling of an operation, such as "setAlwaysOnTop", not the name of the
// C++ method behind it.
Json window_op(const std::string& op, Json args = Json::object()) {
  return {{"kind", "window"}, {"op", op}, {"args", std::move(args)}};
}

// A shell started with three windows, of which the capability covers "main" and
// "overlay"; the handler records where and with what each command ran.
class PageRouterTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSetup setup;
    // "stranger" is a real window that the capability leaves out, so its refusals come from the
    // permission check and not from a failed window lookup.
    setup.windows = {window_config("main"), window_config("overlay", true),
                     window_config("stranger")};
    // The names the router will answer. "open_file" is left out on purpose by the test that
    // expects "not found", so adding it here would break that test.
    setup.commands = {"echo", "explode", "wait_for_main"};
    setup.capability = [](std::string_view label) { return label == "main" || label == "overlay"; };
    // Keeps "explode" for "main", so a window can be covered by the capability and still be
    // refused one command.
    setup.command_allowed = [](std::string_view label, std::string_view command) {
      return command != "explode" || label == "main";
    };
    // An empty Status means success; the text of a failure becomes the page's answer word for
    // word.
    setup.window_op_allowed = [](std::string_view label, std::string_view op) -> Status {
      if (label == "overlay" && op == "toggleMaximize") return fail("not for overlay");
      return {};
    };
    // Notes the id of each thread that runs the initialiser, so the handler can tell whether its
    // own thread was prepared before the command body began.
    setup.thread_init = [this] {
      std::lock_guard lock(mutex_);
      initialised_.insert(std::this_thread::get_id());
    };
    setup.command_handler = [this](App& app, const CommandCall& call) -> Result<Json> {
      {
        // The lock ends with this block, before the command branches, so the mutex is not held
        // while "wait_for_main" blocks on the main thread.
        std::lock_guard lock(mutex_);
        calls_.push_back(call.command + "@" + call.window_label);
        on_initialised_thread_ = initialised_.contains(std::this_thread::get_id());
      }
      on_main_thread_ = app.is_main_thread();
      // The exception is left to escape the body; the router has to turn it into the error text
      // "command explode failed: boom".
      if (call.command == "explode") throw std::runtime_error("boom");
      if (call.command == "wait_for_main") {
        // A Task is a std::function, which needs a copyable callable, while std::promise can only
        // be moved. Sharing it through a pointer lets the lambda be copied.
        auto done = std::make_shared<std::promise<Json>>();
        auto answer = done->get_future();
        // A refused task would leave the promise unset, and since this scope still holds it, get()
        // below would block forever. The failure is therefore returned first.
        if (auto s = app.run_on_main_thread([done] { done->set_value(Json("from main")); }); !s) {
          return s.failure();
        }
        // Blocks this command thread until the main thread has run the task, so the main thread
        // must keep working through its queue while the request is pending.
        return answer.get();
      }
      return Json{{"args", call.args}};
    };
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a shell
    // that did not start.
    ASSERT_TRUE(app_.start(setup).ok());
  }
  // Returns a copy made under the lock, so a test can inspect it while command threads may still
  // append.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  FakeApp app_;
  // Held by the command threads when they write initialised_, calls_ and on_initialised_thread_.
  std::mutex mutex_;
  std::set<std::thread::id> initialised_;
  std::vector<std::string> calls_;
  // This flag and the next start at the value the threading test rejects, so that test passes only
  // if the handler has really run and set them.
  bool on_initialised_thread_ = false;
  std::atomic<bool> on_main_thread_{true};
};

TEST_F(PageRouterTest, RunsCommandsOnTheirOwnThreadAndAnswersOnTheMainThread) {
  auto answer = app_.page_request("overlay", request(invoke("echo", {{"n", 1}})));
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The handler wraps what it received in "args", so this shows that the arguments arrived
  // unchanged.
  EXPECT_EQ(*answer, Json({{"args", {{"n", 1}}}}));
  EXPECT_FALSE(on_main_thread_);
  EXPECT_TRUE(on_initialised_thread_);
  EXPECT_THAT(calls(), ElementsAre("echo@overlay"));

  // A body may hand work to the main thread and wait for it.
  EXPECT_EQ(*app_.page_request("main", request(invoke("wait_for_main"))), Json("from main"));

  auto thrown = app_.page_request("main", request(invoke("explode")));
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error(), "command explode failed: boom");
}

TEST_F(PageRouterTest, RefusesWhatTheCapabilityDoesNotAllow) {
  // "echo" is registered and "no_such" is not, yet both get the same refusal: the permission check
  // comes before the command lookup. An emit with a target is refused under its own name,
  // event.emit_to.
  const std::vector<std::pair<Json, std::string>> cases = {
      {invoke("echo"), "command echo not allowed by the window's permissions"},
      {invoke("no_such"), "command no_such not allowed by the window's permissions"},
      {{{"kind", "emit"}, {"event", "x"}}, "event.emit not allowed by the window's permissions"},
      {{{"kind", "emit"}, {"event", "x"}, {"target", "main"}},
       "event.emit_to not allowed by the window's permissions"},
      {window_op("hide"), "window.hide not allowed by the window's permissions"},
  };
  for (const auto& [message, error] : cases) {
    auto answer = app_.page_request("stranger", request(message));
    ASSERT_FALSE(answer.ok()) << message;
    EXPECT_EQ(answer.error(), error);
  }
  // A command kept for one window is refused to another covered window.
  auto kept = app_.page_request("overlay", request(invoke("explode")));
  EXPECT_EQ(kept.error(), "command explode not allowed by the window's permissions");

  // Operations outside the list are refused for every window, before their
  // arguments are read.
  auto unlisted = app_.page_request("main", request(window_op("setTitle", {{"title", 5}})));
  // The title 5 has the wrong type, but the answer speaks of permissions, which shows that the
  // arguments were not looked at first.
  EXPECT_EQ(unlisted.error(), "window.setTitle not allowed by the window's permissions");

  // A refusal must also have no effect: no command body ran, no event went out and the main window
  // received no call.
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(app_.events().empty());
  EXPECT_TRUE(app_.fake_window("main")->calls().empty());
}

TEST_F(PageRouterTest, UnknownCommandsAndBadRequestsAreRejectedBeforeAnyBody) {
  // The requests are text, not Json, because one of them is cut off before its closing brace. They
  // are sent from "main", which is covered, so "open_file" gets past the permission check and
  // fails as not found.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {request(invoke("open_file")), "command open_file not found"},
      {"{\"kind\":\"invoke\"", "request is not valid JSON"},
      {request({{"kind", "invoke"}, {"cmd", "echo"}, {"args", 5}}),
       "invalid args for command `echo`: expected a map, got integer `5`"},
      {request({{"kind", "teleport"}}), "unknown request kind \"teleport\""},
      {request(window_op("setSize", {{"width", "wide"}, {"height", 10}})),
       "invalid args `width` for command `window.setSize`: invalid type: string \"wide\", "
       "expected a finite number"},
      {request(window_op("setAlwaysOnTop")),
       "invalid args `value` for command `window.setAlwaysOnTop`: command "
       "window.setAlwaysOnTop missing required key value"},
  };
  for (const auto& [text, error] : cases) {
    auto answer = app_.page_request("main", text);
    ASSERT_FALSE(answer.ok()) << text;
    EXPECT_EQ(answer.error(), error) << text;
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(app_.fake_window("main")->calls().empty());
}

TEST_F(PageRouterTest, EmitsToEveryPageOrToOneWindow) {
  EXPECT_EQ(
      *app_.page_request(
          "overlay",
          request({{"kind", "emit"}, {"event", "overlay-stats"}, {"payload", {{"clicks", 2}}}})),
      Json());
  EXPECT_TRUE(app_.page_request("main", request({{"kind", "emit"},
                                                 {"event", "ping"},
                                                 {"payload", "hi"},
                                                 {"target", "overlay"}}))
                  .ok());
  // The unknown label gives an error and records nothing, which is why two events are expected
  // below after three requests.
  auto missing = app_.page_request(
      "main", request({{"kind", "emit"}, {"event", "ping"}, {"target", "overlay-9"}}));
  EXPECT_EQ(missing.error(), "no window labelled overlay-9");

  const auto events = app_.events();
  // Fatal on a mismatch, because the lines below index the first two events.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "overlay-stats");
  // Payloads are compared as serialized text, so a string payload keeps its JSON quotes: hi
  // becomes "hi" with the quotes included.
  EXPECT_EQ(events[0].payload_json, R"({"clicks":2})");
  EXPECT_EQ(events[0].target, std::nullopt);
  EXPECT_EQ(events[1].target, "overlay");
  EXPECT_EQ(events[1].payload_json, "\"hi\"");

  // Makes the shell itself refuse the next emit; its text must reach the page unchanged.
  app_.fail_emit("the loop has ended");
  auto failed = app_.page_request("main", request({{"kind", "emit"}, {"event", "x"}}));
  EXPECT_EQ(failed.error(), "the loop has ended");
}

TEST_F(PageRouterTest, WindowOperationsActOnTheSendingWindow) {
  auto main = app_.fake_window("main");
  struct Case {
    Json message;
    Json answer;
  };
  // The order matters: the rows run on one window, and a query reads back what an earlier row set.
  // The width 800.4 comes back as 800, since physical sizes are whole pixels, and the negative x
  // checks that positions keep their sign.
  const std::vector<Case> cases = {
      {window_op("setSize", {{"width", 800.4}, {"height", 600}}), Json()},
      {window_op("innerSize"), {{"width", 800}, {"height", 600}}},
      {window_op("setPosition", {{"x", -10}, {"y", 20}}), Json()},
      {window_op("outerPosition"), {{"x", -10}, {"y", 20}}},
      {window_op("setAlwaysOnTop", {{"value", true}}), Json()},
      {window_op("isAlwaysOnTop"), true},
      {window_op("setIgnoreCursorEvents", {{"value", true}}), Json()},
      {window_op("hide"), Json()},
      {window_op("isVisible"), false},
      {window_op("minimize"), Json()},
      {window_op("isMinimized"), true},
      {window_op("scaleFactor"), 1.0},
      {window_op("title"), "Title of main"},
      {window_op("openUrl", {{"url", "https://example.org/help"}}), Json()},
  };
  for (const auto& c : cases) {
    auto answer = app_.page_request("main", request(c.message));
    ASSERT_TRUE(answer.ok()) << c.message << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.message;
  }
  const auto state = main->state();
  // No row queries this setting, so it is read from the fake window's state instead.
  EXPECT_TRUE(state.ignore_cursor_events);
  EXPECT_EQ(app_.fake_window("overlay")->calls(), std::vector<Op>{});
  EXPECT_THAT(app_.opened_urls(), ElementsAre("https://example.org/help"));

  // A failing operation answers with its error.
  main->fail(Op::Show, "no compositor");
  EXPECT_EQ(app_.page_request("main", request(window_op("show"))).error(), "no compositor");
  // An operation the setup refuses for a window never reaches it.
  EXPECT_EQ(app_.page_request("overlay", request(window_op("toggleMaximize"))).error(),
            "not for overlay");
  // The same operation succeeds from "main", so the refusal above depends on the window's label
  // and not on the operation alone.
  EXPECT_TRUE(app_.page_request("main", request(window_op("toggleMaximize"))).ok());
}

TEST_F(PageRouterTest, MonitorQueriesAnswerFromTheShell) {
  // B begins at x 1920, where A's width ends, so the two lie side by side and differ in each field
  // except y.
  app_.set_monitors({Monitor{"A", 0, 0, 1920, 1080, 1.0}, Monitor{"B", 1920, 0, 2560, 1440, 1.5}});
  auto all = app_.page_request("main", request(window_op("availableMonitors")));
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 2u);
  // Json keeps its fields in the order they were written, so this comparison covers the field
  // order as well as the values.
  EXPECT_EQ((*all)[1], Json({{"name", "B"},
                             {"x", 1920},
                             {"y", 0},
                             {"width", 2560},
                             {"height", 1440},
                             {"scaleFactor", 1.5}}));
  EXPECT_EQ((*app_.page_request("main", request(window_op("primaryMonitor"))))["name"], "A");
  // With no monitors the answer is null and still a success, not an error.
  app_.set_monitors({});
  EXPECT_EQ(*app_.page_request("main", request(window_op("currentMonitor"))), Json());
}

TEST_F(PageRouterTest, CloseRunsTheWindowEventsAndDestroyRemovesTheWindow) {
  std::vector<std::string> seen;
  app_.set_window_event_handler([&](App&, WindowEvent& e) {
    seen.push_back(e.label);
    // The event is passed by reference, so setting the flag here tells the shell to keep the
    // window open.
    if (e.kind == WindowEvent::Kind::CloseRequested) e.prevent_close = true;
  });
  EXPECT_TRUE(app_.page_request("overlay", request(window_op("close"))).ok());
  EXPECT_NE(app_.window("overlay"), nullptr);
  // The handler can refuse a close request but not a destroy. Each of the two requests raises one
  // event, hence the two "overlay" entries in `seen`.
  EXPECT_TRUE(app_.page_request("overlay", request(window_op("destroy"))).ok());
  EXPECT_EQ(app_.window("overlay"), nullptr);
  EXPECT_THAT(seen, ElementsAre("overlay", "overlay"));
  // The page of a window that is gone gets an answer, not a crash.
  EXPECT_EQ(app_.page_request("overlay", request(window_op("show"))).error(),
            "no window labelled overlay");
}

}  // namespace
}  // namespace velix::shell
