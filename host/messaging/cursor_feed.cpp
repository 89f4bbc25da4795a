#include "messaging/cursor_feed.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/trace.h"
#include "messaging/records.h"
#include "platform/crash.h"

namespace velix {

namespace {

// Stands in when the display cannot be opened: the position stays at its last
// value, exactly as when a single read fails, and the pages still get their
// events.
class NoCursor final : public platform::CursorReader {
 public:
  platform::CursorReading read() override { return {}; }
};

const std::string kCursorMove = "cursor-move";
const std::string kCursorClick = "cursor-click";

}  // namespace

CursorFeed::CursorFeed(shell::App& app, const std::atomic<bool>* reconciling,
                       std::unique_ptr<platform::CursorReader> reader)
    : app_(app), reconciling_(reconciling), reader_(std::move(reader)) {}

void CursorFeed::pass() {
  const bool suppressed = reconciling_ != nullptr && reconciling_->load();
  const platform::CursorReading reading = reader_->read();
  const bool moved = reading.has_position && (reading.x != last_x_ || reading.y != last_y_);
  if (reading.has_position) {
    last_x_ = reading.x;
    last_y_ = reading.y;
  }
  resting_passes_ = moved ? 0 : resting_passes_ + 1;
  const bool down = reading.has_buttons ? reading.left_down : button_was_down_;
  if (resync_button_ && reading.has_buttons) {
    button_was_down_ = down;
    resync_button_ = false;
  }
  if (suppressed) {
    must_send_ = true;
  } else {
    const bool click = down && !button_was_down_;
    if (click || moved || must_send_ || resting_passes_ == 1 ||
        resting_passes_ % kRestingResendPasses == 0) {
      // One payload text per pass, shared by both events and every page.
      const std::string payload = cursor_payload(last_x_, last_y_);
      // A hidden page has no use for the pointer, and a click it learnt of
      // while hidden would come out as an effect once it is shown again.
      if (click) (void)app_.emit_to_shown(kCursorClick, payload);
      must_send_ = !app_.emit_to_shown(kCursorMove, payload);
    }
  }
  button_was_down_ = down;
}

void CursorFeed::run(const StopSignal& stop) {
  app_.set_shown_listener([&stop] { stop.nudge(); });
  // A press already held when the feed starts is no click either.
  resync_button_ = true;
  for (;;) {
    const uint64_t seen = stop.nudges();
    if (app_.any_window_shown()) {
      pass();
      if (stop.wait_for(std::chrono::milliseconds(16))) break;
    } else {
      // Nobody to tell: no pointer reads and no wake-ups until a window is
      // shown. The time-out only bounds what a lost show signal could cost.
      resync_button_ = true;
      must_send_ = true;
      if (stop.wait_for_nudge(seen, std::chrono::seconds(1))) break;
    }
  }
  app_.set_shown_listener(nullptr);
}

Status start_cursor_feed(shell::App& app, AppState& state, HostThreads& threads) {
  return threads.start("the cursor feed", [&app, &state](const StopSignal& stop) {
    platform::install_crash_stack_for_thread();
    platform::CursorSourceOptions options;
    options.wayland_session = platform::is_wayland_session(std::getenv("WAYLAND_DISPLAY"),
                                                           std::getenv("XDG_SESSION_TYPE"));
    options.compositor_sources = platform::compositor_cursor_sources_enabled();
    options.monitors_are_wayland_outputs = platform::monitors_are_wayland_outputs();
    options.note = [](const std::string& line) { trace(line); };
    auto opened = platform::open_cursor_reader(options);
    std::unique_ptr<platform::CursorReader> source;
    if (opened) {
      trace(std::string("cursor feed: pointer source: ") +
            platform::cursor_source_name(opened->source) + ": " + opened->description);
      platform::set_live_cursor_source(opened->source);
      source = std::move(opened->reader);
    } else {
      std::fprintf(stderr, "[main] cursor feed: %s\n", opened.error().c_str());
      source = std::make_unique<NoCursor>();
    }
    CursorFeed(app, &state.reconciling, std::move(source)).run(stop);
  });
}

}  // namespace velix
