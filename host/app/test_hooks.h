#pragma once

// The hooks the end-to-end tests drive the real program with. They exist only in
// the test build (velix_test, compiled with VELIX_TEST_HOOKS); the program users
// run has neither the code nor the variable names.
//   VELIX_TEST_AUTOMATION=path  a Unix socket through which a test runs scripts
//                               in a page
//   VELIX_TEST_PANIC=1          setup stops on a failed invariant, so the tests
//                               see the fatal-error hook at work
//   VELIX_TEST_COMPOSITOR_POINTER=off
//                               in a Wayland session the cursor feed reads only
//                               XWayland's pointer, as where no compositor can
//                               tell it
//   VELIX_TEST_PAGE_RELEASE_MS=n  the settings page is released after n ms
//                               hidden instead of a minute; 0 keeps it, for the
//                               tests that speak to the host through the hidden
//                               settings page (the desktop tests' default)

#include "shell/shell.h"

namespace velix {

// Wraps the setup step: the panic switch first, then the automation socket.
void add_test_hooks(shell::AppSetup& setup);

// Stops through the fatal-error hook when VELIX_TEST_PANIC=1.
void check_test_panic_hook();

}  // namespace velix
