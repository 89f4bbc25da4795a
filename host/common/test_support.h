#pragma once

// Helpers shared by the overlay tests: monitors, a poisoned state, and the trace
// lines written meanwhile.

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/app_state.h"
#include "common/trace_capture.h"
#include "shell/fake/fake_shell.h"

namespace velix {

inline shell::Monitor monitor(std::string name, int32_t x, int32_t y, uint32_t width = 1920,
                              uint32_t height = 1080, double scale = 1.0) {
  return shell::Monitor{std::move(name), x, y, width, height, scale};
}

// Poisons the overlay lock the way a real fault does: a throw inside a locked section.
inline void poison(AppState& state) {
  try {
    auto guard = state.overlay.lock();
    if (!guard.poisoned()) throw std::runtime_error("fault while holding the overlay lock");
  } catch (const std::runtime_error&) {
  }
}

// The trace lines (without time stamps) written since construction or clear().
class TraceLines {
 public:
  TraceLines() { clear(); }
  void clear() { capture_.emplace(); }
  [[nodiscard]] std::vector<std::string> lines() const { return capture_->messages(); }
  [[nodiscard]] bool contains(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  std::optional<TraceCapture> capture_;
};

inline shell::WindowConfig window_config(std::string label, bool visible = true) {
  shell::WindowConfig config;
  config.label = std::move(label);
  config.visible = visible;
  return config;
}

}  // namespace velix
