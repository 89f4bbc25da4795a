// A small Wayland helper for the desktop end-to-end tests: moves and clicks the
// compositor's own pointer through KWin's fake-input protocol, as a person's
// mouse would, so that native Wayland windows see the motion.
//
// It reads one command a line from standard input and answers "ok" once the
// compositor has handled it (a round trip), or "error ..." :
//
//   move X Y      absolute position in the compositor's logical coordinates
//   press         left button down
//   release       left button up
//
// KWin offers the protocol only to clients it trusts: a test runs KWin with its
// permission checks off, or names this program in a .desktop file.

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Globals {
  org_kde_kwin_fake_input* fake_input = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
    globals->fake_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.fake_input == nullptr) {
    std::fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input (version 3)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.fake_input, "velix tests", "end-to-end tests");

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
      double x = 0, y = 0;
      if (!(words >> x >> y)) {
        std::cout << "error move needs X and Y" << std::endl;
        continue;
      }
      org_kde_kwin_fake_input_pointer_motion_absolute(globals.fake_input, wl_fixed_from_double(x),
                                                      wl_fixed_from_double(y));
    } else if (command == "press" || command == "release") {
      org_kde_kwin_fake_input_button(globals.fake_input, kLeftButton, command == "press" ? 1 : 0);
    } else {
      std::cout << "error unknown command " << command << std::endl;
      continue;
    }
    if (wl_display_roundtrip(display) < 0) {
      std::cout << "error the compositor closed the connection" << std::endl;
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  wl_display_disconnect(display);
  return 0;
}
