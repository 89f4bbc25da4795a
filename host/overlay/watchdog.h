#pragma once

// The overlay watchdog: a background check every 2 s that has the overlays
// reconciled after a monitor change and re-shown (or hidden) on the main thread.

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

inline constexpr std::chrono::seconds kWatchdogInterval{2};
// A monitor change is acted on at most once in this time.
inline constexpr std::chrono::seconds kMonitorChangeDebounce{3};

struct WatchdogClock {
  std::function<MonotonicTime()> now = [] { return MonotonicClock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// The thread's side of one check: reads the state, compares the monitors with the
// stored layout and posts `watchdog_tick` to the main thread without waiting.
class OverlayWatchdog {
 public:
  void check(shell::App& app, AppState& state, MonotonicTime now);

 private:
  // When the watchdog last decided that the monitors had changed.
  std::optional<MonotonicTime> last_change_;
};

// Main-thread part of a check.
void watchdog_tick(shell::App& app, AppState& state, bool monitors_changed, bool enabled);

// Sleeps 2 s, checks, forever.
[[noreturn]] void run_overlay_watchdog(shell::App& app, AppState& state,
                                       const WatchdogClock& clock = {});

// Starts the watchdog on its own detached thread. Fails only when the thread
// cannot be started.
Status start_overlay_watchdog(shell::App& app, AppState& state);

}  // namespace velix
