// A small Wayland helper for the desktop end-to-end tests: moves and clicks the
// compositor's own pointer, as a person's mouse would, so that native Wayland
// windows see the motion. It speaks KWin's fake-input protocol or, on wlroots
// compositors (sway), the virtual pointer protocol, whichever the compositor
// offers. A wlroots compositor's seat has a pointer only once such a virtual
// pointer exists, so the helper creates it as it starts.
//
//   velix_wlinput [WIDTH HEIGHT]
//
// WIDTH x HEIGHT is the size of the compositor's whole layout in logical
// pixels: a virtual pointer's absolute positions are fractions of it.
//
// It says "ready" once its pointer exists, then reads one command a line from
// standard input and answers "ok" once the compositor has handled it (a round
// trip), or "error ..." :
//
//   move X Y      absolute position in the compositor's logical coordinates
//   press         left button down
//   release       left button up
//   key CODE 1|0  a key down (1) or up (0), by its Linux input code (KWin only)
//
// KWin offers its protocol only to clients it trusts: a test runs KWin with its
// permission checks off, or names this program in a .desktop file.

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Globals {
  org_kde_kwin_fake_input* fake_input = nullptr;
  uint32_t fake_input_version = 0;
  zwlr_virtual_pointer_manager_v1* pointer_manager = nullptr;
};

// Milliseconds for the virtual pointer's events; only their order matters.
uint32_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
    // Version 4 adds keys.
    globals->fake_input_version = version >= 4 ? 4 : 3;
    globals->fake_input = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
        registry, name, &org_kde_kwin_fake_input_interface, globals->fake_input_version));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    globals->pointer_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

int main(int argc, char** argv) {
  uint32_t extent_x = 0, extent_y = 0;
  if (argc == 3) {
    extent_x = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    extent_y = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  zwlr_virtual_pointer_v1* virtual_pointer = nullptr;
  if (globals.fake_input != nullptr) {
    org_kde_kwin_fake_input_authenticate(globals.fake_input, "velix tests", "end-to-end tests");
  } else if (globals.pointer_manager != nullptr) {
    if (extent_x == 0 || extent_y == 0) {
      std::fprintf(stderr, "a virtual pointer needs the layout's WIDTH and HEIGHT\n");
      return 1;
    }
    virtual_pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointer_manager, nullptr);
  } else {
    std::fprintf(stderr,
                 "the compositor offers neither org_kde_kwin_fake_input (version 3) nor "
                 "zwlr_virtual_pointer_manager_v1\n");
    return 1;
  }
  // Once the compositor has the virtual pointer, the seat has a pointer.
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "the compositor closed the connection\n");
    return 1;
  }
  std::cout << "ready" << std::endl;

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
      if (virtual_pointer != nullptr) {
        if (x < 0 || y < 0 || x > extent_x || y > extent_y) {
          std::cout << "error outside the layout" << std::endl;
          continue;
        }
        zwlr_virtual_pointer_v1_motion_absolute(virtual_pointer, now_ms(), static_cast<uint32_t>(x),
                                                static_cast<uint32_t>(y), extent_x, extent_y);
        zwlr_virtual_pointer_v1_frame(virtual_pointer);
      } else {
        org_kde_kwin_fake_input_pointer_motion_absolute(globals.fake_input, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
      }
    } else if (command == "press" || command == "release") {
      const uint32_t state = command == "press" ? 1 : 0;
      if (virtual_pointer != nullptr) {
        zwlr_virtual_pointer_v1_button(virtual_pointer, now_ms(), kLeftButton, state);
        zwlr_virtual_pointer_v1_frame(virtual_pointer);
      } else {
        org_kde_kwin_fake_input_button(globals.fake_input, kLeftButton, state);
      }
    } else if (command == "key") {
      uint32_t code = 0, state = 0;
      if (!(words >> code >> state) || state > 1) {
        std::cout << "error key needs CODE and 1 or 0" << std::endl;
        continue;
      }
      if (globals.fake_input == nullptr || globals.fake_input_version < 4) {
        std::cout << "error the compositor offers no fake keyboard" << std::endl;
        continue;
      }
      org_kde_kwin_fake_input_keyboard_key(globals.fake_input, code, state);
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
