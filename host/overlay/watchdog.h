#pragma once

// The overlay watchdog: a background check every 2 s that has the overlays
// reconciled after a monitor change and re-shown (or hidden) on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/app_state.h"
#include "common/host_threads.h"
#include "shell/shell.h"

namespace velix {

inline constexpr std::chrono::seconds kWatchdogInterval{2};
// A monitor change is acted on at most once in this time.
inline constexpr std::chrono::seconds kMonitorChangeDebounce{3};

struct WatchdogClock {
  std::function<MonotonicTime()> now = [] { return MonotonicClock::now(); };
  // Sleeps; true when the watchdog is to stop instead.
  std::function<bool(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
    return false;
  };
};

// The repairs ("show overlay-1", …) failing since their last success, so that
// each failure is written to standard error once, not every 2 s, and once more
// when it works again. Main thread only.
using FailingRepairs = std::set<std::string>;

// The thread's side of one check: reads the state, compares the monitors with the
// stored layout and posts `watchdog_tick` to the main thread without waiting.
class OverlayWatchdog {
 public:
  void check(shell::App& app, AppState& state, MonotonicTime now);

 private:
  // When the watchdog last decided that the monitors had changed.
  std::optional<MonotonicTime> last_change_;
  // Touched only by the ticks, on the main thread. Each posted tick holds it:
  // a tick may still be queued when the watchdog's own thread has ended.
  std::shared_ptr<FailingRepairs> failing_ = std::make_shared<FailingRepairs>();
};

// Main-thread part of a check.
void watchdog_tick(shell::App& app, AppState& state, bool monitors_changed, bool enabled,
                   FailingRepairs& failing);
// The same without memory of earlier ticks: every failure is written.
void watchdog_tick(shell::App& app, AppState& state, bool monitors_changed, bool enabled);

// Sleeps 2 s, checks, until the clock's sleep says stop.
void run_overlay_watchdog(shell::App& app, AppState& state, const WatchdogClock& clock = {});

// Starts the watchdog on one of the host threads. Fails only when the thread
// cannot be started.
Status start_overlay_watchdog(shell::App& app, AppState& state, HostThreads& threads);

}  // namespace velix
