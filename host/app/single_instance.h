#pragma once

// One Velix per user and display: a second start must not make a second set of
// overlays and a second tray icon. It brings the running copy's settings window
// to the front instead and ends with exit code 0.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/single_instance.h"
#include "shell/shell.h"

namespace velix {

struct InstanceClaim {
  // Null when the lock could not be taken at all: the program then runs
  // unguarded rather than not at all.
  std::unique_ptr<platform::InstanceLock> lock;
  [[nodiscard]] bool another_runs() const { return lock && !lock->held(); }
};

// The claim for this user's runtime folder and this display ($DISPLAY, else
// $WAYLAND_DISPLAY). Runs first in the process, before the trace log is
// emptied, so a second start leaves the running copy's logs alone. A failure
// is written to standard error as "[main] …".
InstanceClaim claim_single_instance();
InstanceClaim claim_single_instance(const std::filesystem::path& runtime_dir,
                                    std::string_view display);

// For a later start: asks the running copy to show its settings window and
// returns the exit code, 0 when it did; otherwise 1, with a "[main] …" line.
int hand_over_to_running_copy(const InstanceClaim& claim,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30));

// For the first start: once the shell has run `setup`'s own setup step, later
// starts bring "main" to the front (shown, un-minimised, focused), on the main
// thread.
void answer_later_starts(shell::AppSetup& setup, const InstanceClaim& claim);

}  // namespace velix
