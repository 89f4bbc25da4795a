/*
 * Switches an overlay window between a shown, click-through state and a hidden one, collecting the
 * failures as texts. Enabling ends with a native raise, which runs at once on the main thread or
 * is posted to it from elsewhere; the raise itself is left to the platform layer.
 */
#include "overlay/configure.h"

#include "common/stderr_line.h"
#include "common/trace.h"
#include "platform/topmost.h"

namespace velix {

std::vector<std::string> configure_overlay(shell::App& app, const shell::WindowPtr& window,
                                           bool enabled) {
  std::vector<std::string> errors;
  const std::string label = window->label();
  if (!enabled) {
    trace("configure_overlay: disabling " + label);
    if (auto s = window->hide(); !s) errors.push_back(label + " hide failed: " + s.error());
    return errors;
  }

  trace("configure_overlay: enabling " + label);
  trace("configure_overlay: " + label + " set_ignore_cursor_events");
  if (auto s = window->set_ignore_cursor_events(true); !s) {
    errors.push_back(label + " click-through failed: " + s.error());
  }
  trace("configure_overlay: " + label + " set_focusable");
  if (auto s = window->set_focusable(false); !s) {
    errors.push_back(label + " focusable=false failed: " + s.error());
  }
  trace("configure_overlay: " + label + " set_always_on_top");
  if (auto s = window->set_always_on_top(true); !s) {
    errors.push_back(label + " always-on-top failed: " + s.error());
  }
  trace("configure_overlay: " + label + " show");
  if (auto s = window->show(); !s) errors.push_back(label + " show failed: " + s.error());
  trace("configure_overlay: " + label + " schedule_native_topmost");
  // The raise comes after show, and its failure is not added to the list: a posted raise has no
  // result yet when this function returns.
  schedule_native_topmost(app, window);
  trace("configure_overlay: " + label + " done");
  return errors;
}

void schedule_native_topmost(shell::App& app, const shell::WindowPtr& window) {
  // The window pointer and the label are copied into the lambda because a posted repair can run
  // after the caller's reference is gone.
  auto repair = [window, label = window->label()] {
    if (auto s = apply_native_topmost(*window); !s) {
      stderr_line("[overlay] native topmost repair failed for " + label + ": " + s.error());
    }
  };
  if (app.is_main_thread()) {
    repair();
    return;
  }
  if (auto s = app.run_on_main_thread(repair); !s) {
    stderr_line("[overlay] could not schedule native topmost repair for " + window->label() + ": " +
                s.error());
  }
}

Status apply_native_topmost(shell::Window& window) { return platform::raise_to_top(window); }

}  // namespace velix
