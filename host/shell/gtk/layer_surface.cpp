/*
 * Opens a second GDK display on Wayland and turns GTK windows into layer-shell surfaces that each
 * cover one monitor. The display from open_display goes to init_overlay while the window is still
 * unrealized, and place_on_monitor then moves the overlay to the monitor under a given point.
 * GDK's default display is process-wide state, so the steps that need the Wayland one swap it in
 * through DefaultDisplayScope and get the former default back on leaving.
 */
#include "shell/gtk/layer_surface.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

#include <cstdlib>

namespace velix::shell::gtk::layer {

GdkDisplay* open_display(std::string& why) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = "no Wayland display";
    return nullptr;
  }
  // Only the Wayland backend may answer: the X11 one would take the socket's
  // name for an X display.
  gdk_set_allowed_backends("wayland");
  GdkDisplay* display = gdk_display_open(name);
  gdk_set_allowed_backends("x11");
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) {
    why = "cannot open the Wayland display";
    return nullptr;
  }
  bool supported = false;
  {
    // The inner block ends this scope early, so the former default is back before the display may
    // be closed below.
    DefaultDisplayScope scope(display);
    supported = gtk_layer_is_supported() != 0;
  }
  if (!supported) {
    why = "the compositor offers no layer-shell";
    gdk_display_close(display);
    return nullptr;
  }
  return display;
}

DefaultDisplayScope::DefaultDisplayScope(GdkDisplay* display)
    : previous_(gdk_display_get_default()) {
  gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
}

DefaultDisplayScope::~DefaultDisplayScope() {
  gdk_display_manager_set_default_display(gdk_display_manager_get(), previous_);
}

void init_overlay(GtkWindow* window, GdkDisplay* display) {
  DefaultDisplayScope scope(display);
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "velix-overlay");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  for (const auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                          GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM}) {
    gtk_layer_set_anchor(window, edge, TRUE);
  }
  // -1: drawn over panels too, and moves no other surface aside.
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void place_on_monitor(GtkWindow* window, GdkDisplay* display, int64_t x, int64_t y) {
  GdkMonitor* monitor = nullptr;
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n && monitor == nullptr; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const int64_t s = gdk_monitor_get_scale_factor(m);
    // The far edges are excluded: with g.x 1920, width 1280 and scale 2, x matches from 3840 to
    // 6399, and 6400 is already outside.
    if (x >= g.x * s && x < (int64_t{g.x} + g.width) * s && y >= g.y * s &&
        y < (int64_t{g.y} + g.height) * s) {
      monitor = m;
    }
  }
  // A point outside every monitor leaves the overlay where it is, and an unchanged monitor is not
  // set again.
  if (monitor == nullptr || monitor == gtk_layer_get_monitor(window)) return;
  // A mapped surface is made again on the new monitor.
  DefaultDisplayScope scope(display);
  gtk_layer_set_monitor(window, monitor);
}

}  // namespace velix::shell::gtk::layer
