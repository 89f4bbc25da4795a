#pragma once

// The compositor's outputs as a Wayland client sees them: each output's place
// in the global logical coordinates and the scale its clients draw at. The
// watcher has its own connection to the compositor and is used from one thread.

#include <memory>
#include <vector>

#include "platform/compositor_pointer.h"

namespace velix::platform {

class WaylandOutputs {
 public:
  // Connects to the session's Wayland display (WAYLAND_DISPLAY) and learns the
  // outputs; nullptr when there is no display to connect to.
  static std::unique_ptr<WaylandOutputs> connect();
  ~WaylandOutputs();
  WaylandOutputs(const WaylandOutputs&) = delete;
  WaylandOutputs& operator=(const WaylandOutputs&) = delete;

  // The outputs as of now: takes what the compositor sent since, without
  // waiting. Empty once the connection is lost.
  const std::vector<CompositorOutput>& current();

  struct State;

 private:
  explicit WaylandOutputs(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::vector<CompositorOutput> outputs_;
};

}  // namespace velix::platform
