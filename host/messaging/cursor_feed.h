#pragma once

// The cursor feed: a background thread that samples the cursor every 16 ms and
// sends "cursor-move" (and, on a left-button press, "cursor-click" first) to
// every shown page. It stays silent while the overlays are being reconciled,
// and sleeps, without reading the pointer, while no window is shown.
//
// A cursor at rest is sent once more after it stopped (a page learns from it
// that the cursor step is 0) and then every kRestingResendPasses passes: a
// page's cursor handler does nothing with a further copy of the same
// position, and each delivery wakes every page's process. The repeats are
// there for the pages that step on events rather than frames, and for a page
// that has just loaded.

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/app_state.h"
#include "common/host_threads.h"
#include "platform/cursor.h"
#include "shell/shell.h"

namespace velix {

class CursorFeed {
 public:
  // About twice a second.
  static constexpr int kRestingResendPasses = 31;

  // `reconciling` may be null while no state exists yet; that counts as not
  // reconciling.
  CursorFeed(shell::App& app, const std::atomic<bool>* reconciling,
             std::unique_ptr<platform::CursorReader> reader);

  // One sample: read, emit, remember the button.
  void pass();

  // Passes 16 ms apart while a window is shown, until `stop` is stopped.
  void run(const StopSignal& stop);

 private:
  shell::App& app_;
  const std::atomic<bool>* reconciling_;
  std::unique_ptr<platform::CursorReader> reader_;
  int32_t last_x_ = 0;
  int32_t last_y_ = 0;
  bool button_was_down_ = false;
  // After a sleep the next pass only learns the button: a press made while
  // nothing was shown is no click.
  bool resync_button_ = false;
  // The next pass sends whatever the cursor did: the first one, the first
  // after a sleep or a reconcile, and the one after a failed send.
  bool must_send_ = true;
  // Passes since the position last changed.
  int resting_passes_ = 0;
};

// Starts the feed on one of the host threads; it opens its own X
// connection. Fails only when the thread cannot be started.
Status start_cursor_feed(shell::App& app, AppState& state, HostThreads& threads);

}  // namespace velix
