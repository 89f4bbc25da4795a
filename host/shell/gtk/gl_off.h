#pragma once

// Nothing in this process draws with GL: GTK draws with cairo and every web view
// paints with hardware acceleration "never". Yet, left alone, GDK probes the X
// server's GLX visuals when it opens the display and WebKit opens an EGL
// display for its views, and each loads the system's GL driver (on most
// desktops Mesa's software rasteriser with LLVM: over 10 MB of this process's
// memory for nothing).
//
// While a GlOff lives, this process's GDK starts without GL and EGL finds no
// driver; it is made before GTK starts and ended once it has. The environment
// is then as it was, so the web processes started later get theirs unchanged
// (they need their EGL display). Where EGL is not the dispatching library
// (libglvnd) this changes nothing, and the driver loads as before.

#include <optional>
#include <string>

namespace velix::shell::gtk {

class GlOff {
 public:
  GlOff();
  ~GlOff();
  GlOff(const GlOff&) = delete;
  GlOff& operator=(const GlOff&) = delete;

 private:
  // A variable set for this process's start, and its value before.
  struct Saved {
    const char* name;
    std::optional<std::string> before;
  };
  static Saved set(const char* name, const char* value);
  static void restore(const Saved& saved);

  Saved gdk_gl_;
  Saved egl_vendors_;
};

}  // namespace velix::shell::gtk
