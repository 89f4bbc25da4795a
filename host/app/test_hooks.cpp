#include "app/test_hooks.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/fatal.h"
#include "platform/cursor.h"
#include "shell/gtk/automation.h"

namespace velix {

void check_test_panic_hook() {
  const char* value = std::getenv("VELIX_TEST_PANIC");
  VELIX_INVARIANT(value == nullptr || std::strcmp(value, "1") != 0,
                  "VELIX_TEST_PANIC=1 asks setup to stop");
}

void add_test_hooks(shell::AppSetup& setup) {
  if (const char* ms = std::getenv("VELIX_TEST_PAGE_RELEASE_MS"); ms && *ms) {
    const unsigned long value = std::strtoul(ms, nullptr, 10);
    for (auto& window : setup.windows) {
      if (!window.release_page_after_hidden_ms || value > 600'000) continue;
      if (value == 0) {
        window.release_page_after_hidden_ms.reset();
      } else {
        window.release_page_after_hidden_ms = static_cast<unsigned>(value);
      }
    }
  }
  setup.setup = [setup_step = std::move(setup.setup)](shell::App& app) -> Status {
    check_test_panic_hook();
    if (const char* pointer = std::getenv("VELIX_TEST_COMPOSITOR_POINTER");
        pointer && std::strcmp(pointer, "off") == 0) {
      platform::disable_compositor_cursor_sources();
    }
    if (const char* path = std::getenv("VELIX_TEST_AUTOMATION"); path && *path) {
      shell::gtk::start_test_automation(app, path);
    }
    return setup_step ? setup_step(app) : Status();
  };
}

}  // namespace velix
