#pragma once

// Overlays as layer-shell surfaces. In a Wayland session the program's windows
// are X11 windows on XWayland, but a compositor decides on its own which
// surface gets the pointer, and KWin and wlroots compositors give it to a
// full-screen XWayland window whatever its X input shape says: every native
// window under the overlay would lose the mouse. Where the compositor offers
// the layer-shell protocol, the overlays are made on a second GDK display, on
// GDK's Wayland backend, as surfaces of the OVERLAY layer with an empty input
// region, which the compositor keeps above every window and never gives input.
// Everything else (the settings window, the tray, the pointer queries) stays on
// GDK's X11 display.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace velix::shell::gtk::layer {

// The compositor's display on GDK's Wayland backend, when this is a Wayland
// session whose compositor offers layer-shell; otherwise nullptr and `why`
// says what was missing. Main thread, after GTK is initialised.
GdkDisplay* open_display(std::string& why);

// gtk-layer-shell binds its globals on, and maps its surfaces through, GDK's
// default display; around those calls the Wayland display stands in for the
// X11 one. Main thread only, never nested across a return to the main loop.
class DefaultDisplayScope {
 public:
  explicit DefaultDisplayScope(GdkDisplay* display);
  ~DefaultDisplayScope();
  DefaultDisplayScope(const DefaultDisplayScope&) = delete;
  DefaultDisplayScope& operator=(const DefaultDisplayScope&) = delete;

 private:
  GdkDisplay* previous_;
};

// Makes `window` (not yet realized, on `display`'s screen) an overlay-layer
// surface over a whole monitor: anchored to its four edges, no exclusive zone,
// no keyboard.
void init_overlay(GtkWindow* window, GdkDisplay* display);

// Puts the overlay on the monitor of `display` that holds the point, in
// physical pixels: each monitor's logical rectangle times its scale.
void place_on_monitor(GtkWindow* window, GdkDisplay* display, int64_t x, int64_t y);

}  // namespace velix::shell::gtk::layer
