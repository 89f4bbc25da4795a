#pragma once

// The host's shared state: created once by the process entry and handed to every
// command, handler and thread. Two locks, never held together: the overlay state
// lock here and the metrics lock of the metrics part.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/metrics.h"
#include "shell/shell.h"

namespace velix {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;

// One connected monitor in physical pixels of the virtual desktop; `scale` is the
// scale factor × 1000. Equality over all five fields is how the watchdog spots a
// monitor change, so a scale change alone counts.
struct MonitorGeometry {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1000;
  bool operator==(const MonitorGeometry&) const = default;
};

// The overlay windows a desktop rule hides for now (a full-screen window or a
// listed application active on their monitor), each with the reason. They are
// meant to be hidden: the reconcile, the repair and the watchdog keep them so.
using HiddenOverlays = std::map<std::string, std::string>;

// The global key combination that switches the overlays: the one the settings
// ask for ("" for none) and, when it could not be taken, why.
struct HotkeyStatus {
  std::string hotkey;
  bool registered = false;
  std::string error;
  bool operator==(const HotkeyStatus&) const = default;
};

struct OverlayState {
  // The monitors of the last reconcile that completed.
  std::vector<MonitorGeometry> monitor_layout;
  // The last payload `broadcast_settings` received (a `SettingsPayload` object).
  std::optional<shell::Json> last_settings;
  // When each label last sent a renderer heartbeat; entries are never removed.
  std::map<std::string, MonotonicTime> heartbeats;
  // Raised for every accepted enable request and settings broadcast; saturates.
  uint64_t revision = 0;
  bool enabled = true;
  // Written by the desktop rules on the main thread.
  HiddenOverlays hidden_by_rule;
  HotkeyStatus hotkey;
};

// Raises a revision by one, staying at the maximum.
inline uint64_t saturating_increment(uint64_t revision) {
  return revision == UINT64_MAX ? revision : revision + 1;
}

// A mutex whose poisoned mark is set for good when a locked section ends by an
// exception. Callers check `poisoned()` on the guard and refuse to use the data.
template <class T>
class PoisonLock {
 public:
  class Guard {
   public:
    explicit Guard(PoisonLock& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
        owner_.poisoned_.store(true);
      }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    [[nodiscard]] bool poisoned() const { return owner_.poisoned_.load(); }
    T& operator*() { return owner_.data_; }
    T* operator->() { return &owner_.data_; }
    void unlock() { lock_.unlock(); }

   private:
    PoisonLock& owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guard lock() { return Guard(*this); }
  [[nodiscard]] bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T data_{};
};

inline constexpr const char* kOverlayLockPoisoned = "overlay state lock poisoned";

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  PoisonLock<OverlayState> overlay;

  // Set while a reconcile runs; the cursor feed reads it without a lock.
  std::atomic<bool> reconciling{false};

  // The monotonic clock behind heartbeats and the renderer health check; tests
  // replace it to move time.
  std::function<MonotonicTime()> now = [] { return MonotonicClock::now(); };

  // The system information reader behind its own lock (common/metrics.h).
  Metrics metrics;
};

}  // namespace velix
