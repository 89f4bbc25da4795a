// Random and hostile page requests against the program's own command table,
// capability and window roles, through the router the real shell uses. Every
// request here is wrong in some way: each must be refused with an error text,
// none may crash the host, and nothing may change.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "common/test_support.h"
#include "messaging/commands.h"
#include "overlay/reconcile.h"
#include "roles/roles.h"
#include "shell/fake/fake_shell.h"
#include "shell/page_request.h"

namespace velix {
namespace {

using shell::Json;
using shell::fake::FakeApp;

// Random source for the requests. All draws come from one seeded engine, so a run repeats with the
// same standard library, and one added or removed draw shifts the requests after it.
class Hostile {
 public:
  explicit Hostile(uint32_t seed) : random_(seed) {}

  // n must be at least 1: for 0, n - 1 wraps to the largest size_t and the result is no valid
  // index.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  bool coin() { return below(2) == 0; }

  // Gives 0 to max_length bytes. They are picked one by one, so the two bytes of the UTF-8 letter
  // in the alphabet are usually split, and 0xff is never valid UTF-8.
  std::string text(size_t max_length) {
    static const std::string kAlphabet = "abcXYZ019 -_/:\"\\'{}[],.\n\t\x01\x7f<>&;$`\xc3\xa9\xff";
    std::string out(below(max_length + 1), ' ');
    for (auto& c : out) c = kAlphabet[below(kAlphabet.size())];
    return out;
  }

  // Nested arrays and objects `depth` levels deep, as text.
  static std::string nested(size_t depth, bool objects) {
    std::string out;
    // Each object level takes six bytes, five to open and one to close, which covers arrays as
    // well.
    out.reserve(depth * 6);
    for (size_t i = 0; i < depth; ++i) out += objects ? "{\"a\":" : "[";
    out += "0";
    for (size_t i = 0; i < depth; ++i) out += objects ? "}" : "]";
    return out;
  }

  // Any JSON value that is not of type `keep`.
  Json value_other_than(Json::value_t keep) {
    for (;;) {
      Json v = any_value(3);
      // Draws again until the type differs. When a float is to be avoided, integers are too, since
      // any number counts as the same kind here.
      const bool same = v.type() == keep || (keep == Json::value_t::number_float && v.is_number());
      if (!same) return v;
    }
  }

  Json any_value(int depth) {
    // At depth 0 only the first ten cases can be drawn, none of which recurses, so nesting ends
    // after `depth` levels of filled containers.
    switch (below(depth > 0 ? 12 : 10)) {
      case 0:
        return nullptr;
      case 1:
        return coin();
      case 2:
        return std::numeric_limits<int64_t>::min();
      case 3:
        return std::numeric_limits<uint64_t>::max();
      case 4:
        return coin() ? 1e308 : -1e308;
      case 5:
        return static_cast<int64_t>(below(1000)) - 500;
      case 6:
        return text(40);
      case 7:
        return std::string(100000 + below(1000), 'x');
      case 8:
        return Json::array();
      case 9:
        return Json::object();
      case 10: {
        Json a = Json::array();
        for (size_t i = below(4); i > 0; --i) a.push_back(any_value(depth - 1));
        return a;
      }
      default: {
        Json o = Json::object();
        for (size_t i = below(4); i > 0; --i) o[text(8)] = any_value(depth - 1);
        return o;
      }
    }
  }

 private:
  std::mt19937 random_;
};

const std::vector<std::string> kWindowOpsWithArguments = {
    "setSize", "setPosition", "setAlwaysOnTop", "setIgnoreCursorEvents", "openUrl"};
// Used only for the window outside the capability; these requests carry no arguments, so the
// sender is what makes them wrong.
const std::vector<std::string> kWindowQueries = {
    "outerPosition",  "innerPosition", "innerSize",      "outerSize",      "scaleFactor",
    "isVisible",      "isMinimized",   "isMaximized",    "isFocused",      "isDecorated",
    "isResizable",    "title",         "currentMonitor", "primaryMonitor", "availableMonitors",
    "cursorPosition", "isAlwaysOnTop"};

// One request that must be refused, as the page would send its text.
std::string hostile_request(Hostile& h) {
  // The replace handler is needed because text() makes invalid UTF-8, on which a plain dump()
  // throws. Raw invalid bytes therefore reach the router only through the undumped text in case 0.
  auto dump = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
  switch (h.below(12)) {
    case 0:  // not JSON, or cut short
      // Twenty bytes stop before the object's closing brace, so the cut text cannot parse.
      return h.coin() ? h.text(60)
                      : dump({{"kind", "invoke"}, {"cmd", "get_overlay_status"}}).substr(0, 20);
    case 1: {  // nested far too deep, in any part of the request
      // 33 to 100032 levels, joined as text so that no Json value of that depth is built on the
      // test's side.
      const std::string deep = Hostile::nested(33 + h.below(100000), h.coin());
      switch (h.below(3)) {
        case 0:
          return R"({"kind":"invoke","cmd":"broadcast_settings","args":{"payload":{"global":)" +
                 deep + R"(,"trails":[]}}})";
        case 1:
          return R"({"kind":"emit","event":"settings-changed","payload":)" + deep + "}";
        default:
          return R"({"kind":"window","op":"setSize","args":)" + deep + "}";
      }
    }
    case 2:  // larger than any page sends
      // 2 << 20 is 2097152 bytes, or 2 MiB, in an otherwise well-formed event.
      return R"({"kind":"emit","event":"x","payload":")" + std::string(2 << 20, 'a') + "\"}";
    case 3: {  // no kind, a kind of the wrong type, an unknown kind
      Json r = {{"cmd", "get_overlay_status"}};
      // Half of these requests keep no kind at all. The "!" is not in text()'s alphabet and keeps
      // the string from being empty or a real kind.
      if (h.coin())
        r["kind"] = h.coin() ? Json(h.text(12) + "!") : h.value_other_than(Json::value_t::string);
      return dump(r);
    }
    case 4: {  // a command that does not exist, or a name of the wrong type
      Json name = h.coin() ? Json(h.text(20) + "#") : h.value_other_than(Json::value_t::string);
      // A command that exists except for its capitals, so matching must be case-sensitive.
      if (h.coin() && name.is_string()) name = "Get_Overlay_Status";
      return dump({{"kind", "invoke"}, {"cmd", name}, {"args", Json::object()}});
    }
    case 5: {  // arguments that are not an object, for any command
      // Any listed command may be drawn, and null is among the values, so null arguments must be
      // refused too.
      const auto& names = command_names();
      return dump({{"kind", "invoke"},
                   {"cmd", names[h.below(names.size())]},
                   {"args", h.value_other_than(Json::value_t::object)}});
    }
    case 6:  // set_overlay_enabled without a boolean
      return dump(
          {{"kind", "invoke"},
           {"cmd", "set_overlay_enabled"},
           {"args", h.coin() ? Json::object()
                             : Json{{"enabled", h.value_other_than(Json::value_t::boolean)}}}});
    case 7: {  // broadcast_settings without a SettingsPayload
      Json payload;
      // Each branch breaks the payload once for certain: not an object, no global, no trails, or
      // trails that is not an array. A random global may be valid, so the refusal cannot rest on
      // it.
      switch (h.below(4)) {
        case 0:
          payload = h.value_other_than(Json::value_t::object);
          break;
        case 1:
          payload = {{"trails", Json::array()}};
          break;
        case 2:
          payload = {{"global", h.any_value(2)}};
          break;
        default:
          payload = {{"global", h.any_value(2)},
                     {"trails", h.value_other_than(Json::value_t::array)}};
      }
      Json args = Json::object();
      if (h.coin()) args["payload"] = payload;
      return dump({{"kind", "invoke"}, {"cmd", "broadcast_settings"}, {"args", args}});
    }
    case 8:  // overlay_renderer_heartbeat without a string label
      return dump({{"kind", "invoke"},
                   {"cmd", "overlay_renderer_heartbeat"},
                   {"args", {{"label", h.value_other_than(Json::value_t::string)}}}});
    case 9: {  // a window operation with arguments it cannot take
      const std::string& op = kWindowOpsWithArguments[h.below(kWindowOpsWithArguments.size())];
      Json args = Json::object();
      if (op == "setSize") {
        // Width alone makes the request wrong; the random height may be acceptable.
        args = {{"width", h.coin() ? Json(0) : Json(1e9)}, {"height", h.any_value(1)}};
      } else if (op == "setPosition") {
        // y is an ordinary 0, so x has to cause the refusal, as 2e6 or as something that is not a
        // number.
        args = {{"x", h.coin() ? Json(2e6) : h.value_other_than(Json::value_t::number_float)},
                {"y", 0}};
      } else if (op == "openUrl") {
        args = {{"url", h.coin() ? Json("file:///etc/passwd") : Json("javascript:" + h.text(20))}};
      } else {
        args = {{"value", h.value_other_than(Json::value_t::boolean)}};
      }
      return dump({{"kind", "window"}, {"op", op}, {"args", args}});
    }
    case 10: {  // an operation no window may use, or an event name a page may not send
      if (h.coin()) {
        return dump({{"kind", "window"},
                     {"op", h.coin() ? std::string("setTitle") : h.text(12) + "?"},
                     {"args", h.any_value(2)}});
      }
      return dump({{"kind", "emit"},
                   {"event", h.coin() ? std::string(300, 'e') : h.text(10) + " \""},
                   {"payload", h.any_value(2)}});
    }
    default: {  // anything at all from a window outside the capability
      // These requests are well formed, so the refusal must come from who sends them. The prefix
      // is no part of the request: the test strips it and picks the sender by it. No other case
      // can begin with it, as text() has no "s" and the rest start with a brace.
      Json r;
      switch (h.below(3)) {
        case 0:
          r = {{"kind", "invoke"}, {"cmd", command_names()[h.below(command_names().size())]}};
          break;
        case 1:
          r = {{"kind", "emit"}, {"event", "settings-changed"}, {"payload", h.any_value(2)}};
          break;
        default:
          r = {{"kind", "window"}, {"op", kWindowQueries[h.below(kWindowQueries.size())]}};
      }
      return "stranger:" + dump(r);
    }
  }
}

struct Snapshot {
  bool enabled;
  uint64_t revision;
  bool has_settings;
  size_t heartbeats;
  std::vector<std::string> windows;

  static Snapshot of(FakeApp& app, AppState& state) {
    // Held until the copy is complete, so the overlay fields belong to one moment.
    auto guard = state.overlay.lock();
    Snapshot s{guard->enabled,
               guard->revision,
               guard->last_settings.has_value(),
               guard->heartbeats.size(),
               {}};
    for (const auto& w : app.windows()) {
      auto fake = app.fake_window(w->label());
      const auto st = fake->state();
      s.windows.push_back(w->label() + (st.visible ? " visible" : " hidden") +
                          (st.minimized ? " minimized" : "") + " " + std::to_string(st.position.x) +
                          "," + std::to_string(st.position.y) + " " +
                          std::to_string(st.size.width) + "x" + std::to_string(st.size.height) +
                          (st.ignore_cursor_events ? " click-through" : ""));
    }
    return s;
  }
  // Compares member by member, so a field added above is checked without further code.
  bool operator==(const Snapshot&) const = default;
};

TEST(PageFuzz, HostileRequestsAreRefusedAndChangeNothing) {
  TraceCapture trace;
  auto state = std::make_shared<AppState>();
  FakeApp app;
  app.set_monitors(
      {shell::Monitor{"A", 0, 0, 1920, 1080, 1.0}, shell::Monitor{"B", 1920, 0, 2560, 1440, 1.5}});
  HostThreads threads;
  shell::AppSetup setup = make_app_setup(state, threads);
  // The program's commands, capability and windows, without its background threads.
  setup.setup = [state](shell::App& shell_app) {
    run_startup_reconcile(shell_app, *state);
    return Status();
  };
  // A window that exists, so the refusals for it do not come from a label the app does not know.
  shell::WindowConfig stranger;
  stranger.label = "stranger";
  setup.windows.push_back(stranger);
  ASSERT_TRUE(app.start(setup).ok());
  // Drops whatever startup emitted, so the empty check at the end counts only what the requests
  // caused.
  app.clear_events();

  const Snapshot before = Snapshot::of(app, *state);
  Hostile hostile(20261215);
  constexpr int kRequests = 3000;
  for (int i = 0; i < kRequests; ++i) {
    std::string text = hostile_request(hostile);
    // Overlay 0 or 1, one for each of the two monitors.
    std::string sender = hostile.coin() ? "main" : overlay_label(hostile.below(2));
    if (text.starts_with("stranger:")) {
      sender = "stranger";
      text.erase(0, 9);
    }
    auto answer = app.page_request(sender, text);
    // Requests can be over 2 MiB, so the messages show the first 300 bytes; the index and the
    // fixed seed find the request again.
    ASSERT_FALSE(answer.ok()) << "request " << i << " from " << sender
                              << " was accepted: " << text.substr(0, 300);
    ASSERT_FALSE(answer.error().empty()) << text.substr(0, 300);
  }
  EXPECT_EQ(Snapshot::of(app, *state), before);
  EXPECT_TRUE(app.events().empty());
  std::cout << "[ fuzz     ] " << kRequests << " hostile requests, all refused\n";
  testing::Test::RecordProperty("requests", kRequests);
}

}  // namespace
}  // namespace velix
