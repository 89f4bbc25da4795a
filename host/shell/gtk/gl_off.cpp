#include "shell/gtk/gl_off.h"

#include <dlfcn.h>

#include <cstdlib>

namespace velix::shell::gtk {

namespace {

// EGL's own names, so that this file needs no GL headers.
using QueryString = const char* (*)(void* display, int name);
constexpr int kEglExtensions = 0x3055;

// libglvnd reads its list of drivers once, at the first EGL call, and keeps
// it: make that call now, while the list is empty. EGL is loaded already
// (WebKit links it); without it there is nothing to do.
void settle_egl_vendors() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (egl == nullptr) return;
  if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"))) {
    (void)query(nullptr, kEglExtensions);
  }
  // Left open: WebKit's own calls keep using the list it now holds.
}

}  // namespace

GlOff::GlOff()
    // GDK reads it when GTK starts; "disable" skips the GLX probe.
    : gdk_gl_(set("GDK_GL", "disable")),
      // No driver files at all for libglvnd: EGL displays fail, and WebKit's
      // views paint through shared memory, as they do without GL anywhere.
      egl_vendors_(set("__EGL_VENDOR_LIBRARY_FILENAMES", "")) {
  settle_egl_vendors();
}

GlOff::~GlOff() {
  restore(egl_vendors_);
  restore(gdk_gl_);
}

GlOff::Saved GlOff::set(const char* name, const char* value) {
  Saved saved{name, std::nullopt};
  if (const char* before = std::getenv(name)) saved.before = before;
  setenv(name, value, 1);
  return saved;
}

void GlOff::restore(const Saved& saved) {
  if (saved.before) {
    setenv(saved.name, saved.before->c_str(), 1);
  } else {
    unsetenv(saved.name);
  }
}

}  // namespace velix::shell::gtk
