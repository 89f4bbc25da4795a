/*
 * Checks the portal hotkey functions without a desktop, by feeding them key texts and GVariant
 * values written out as text. Two tests cover the way from a combination to a trigger string and
 * from a trigger description back. The others pass in binding results and activation bodies, some
 * with wrong types or missing fields, which must be turned down rather than misread.
 */
#include "platform/hotkey_portal.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace velix::platform {
namespace {

// Dereferences without a check, so `text` must be a valid combination.
KeyCombo combo(const char* text) { return *parse_key_combo(text); }

// A floating-free value from GVariant text.
struct Parsed {
  // g_variant_new_parsed() returns a floating reference; sinking it makes this object the owner,
  // and the destructor releases it once. The text must be well formed, since GLib aborts on a
  // parse error here.
  explicit Parsed(const char* text) : value(g_variant_ref_sink(g_variant_new_parsed(text))) {}
  ~Parsed() { g_variant_unref(value); }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  GVariant* value;
};

TEST(PortalHotkey, SpellsTheCombinationAsThePortalsPreferredTrigger) {
  // The key part is an XKB keysym name, so a letter turns lower case and PageUp becomes Page_Up,
  // while Super is spelled LOGO.
  const std::tuple<const char*, const char*> cases[] = {
      {"Ctrl+Alt+Shift+T", "CTRL+ALT+SHIFT+t"},
      {"Super+PageUp", "LOGO+Page_Up"},
      {"Alt+F5", "ALT+F5"},
      {"Ctrl+Space", "CTRL+space"},
      {"Ctrl+Alt+7", "CTRL+ALT+7"},
  };
  for (const auto& [text, trigger] : cases) EXPECT_EQ(portal_trigger(combo(text)), trigger) << text;
}

TEST(PortalHotkey, ReadsTheDesktopsDescriptionOfAKey) {
  EXPECT_EQ(combo_from_trigger_description("Ctrl+Alt+Shift+T"), combo("Ctrl+Alt+Shift+T"));
  // Meta counts as Super, and the order is free because KeyCombo compares flags, not text.
  EXPECT_EQ(combo_from_trigger_description("Meta+Ctrl+PgUp"), combo("Ctrl+Super+PageUp"));
  EXPECT_EQ(combo_from_trigger_description("Alt+Del"), combo("Alt+Delete"));
  for (const char* text : {"", "T", "Shift+T", "Ctrl+", "Ctrl+Alt+Ä", "Ctrl+Alt+T+U"}) {
    EXPECT_EQ(combo_from_trigger_description(text), std::nullopt) << text;
  }
}

TEST(PortalHotkey, BindingHoldsOnlyWhenTheDesktopGaveOurShortcutTheWantedKey) {
  const KeyCombo wanted = combo("Ctrl+Alt+Shift+T");
  // An empty second field means the binding succeeded. One match in a comma-separated description
  // is enough, and a value of the wrong type reads as no shortcut bound.
  const std::tuple<const char*, const char*> cases[] = {
      {"{'shortcuts': <[('toggle-overlays', {'trigger_description': <'Ctrl+Alt+Shift+T'>})]>}", ""},
      {"{'shortcuts': <[('toggle-overlays', {'trigger_description': <'Alt+F2, "
       "Ctrl+Alt+Shift+T'>})]>}",
       ""},
      {"{'shortcuts': <[('toggle-overlays', {'trigger_description': <'Ctrl+Alt+Shift+Y'>})]>}",
       "the desktop keeps Ctrl+Alt+Shift+Y for it; change it in the desktop's shortcut settings"},
      {"{'shortcuts': <[('toggle-overlays', {'trigger_description': <''>})]>}",
       "the desktop gave it no key; set one in the desktop's shortcut settings"},
      {"{'shortcuts': <[('other', {'trigger_description': <'Ctrl+Alt+Shift+T'>})]>}",
       "the desktop portal bound no shortcut"},
      {"{'shortcuts': <[('toggle-overlays', {'trigger_description': <7>})]>}",
       "the desktop portal bound no shortcut"},
      {"{'shortcuts': <'toggle-overlays'>}", "the desktop portal bound no shortcut"},
      {"@a{sv} {}", "the desktop portal bound no shortcut"},
  };
  for (const auto& [results, error] : cases) {
    Parsed parsed(results);
    const Status status = portal_binding_status(parsed.value, wanted);
    EXPECT_EQ(status.ok() ? "" : status.error(), error) << results;
  }
}

TEST(PortalHotkey, CountsOnlyActivationsOfOurShortcutInOurSession) {
  const char* ours = "/org/freedesktop/portal/desktop/session/1_6/velix";
  // True needs a complete body, an object path equal to the open session and the id
  // 'toggle-overlays'.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"(objectpath '/org/freedesktop/portal/desktop/session/1_6/velix', 'toggle-overlays', "
       "uint64 0, @a{sv} {})",
       ours, true},
      {"(objectpath '/org/freedesktop/portal/desktop/session/1_9/velix', 'toggle-overlays', "
       "uint64 0, @a{sv} {})",
       ours, false},
      {"(objectpath '/org/freedesktop/portal/desktop/session/1_6/velix', 'other', uint64 0, "
       "@a{sv} {})",
       ours, false},
      // A string where the handle belongs, and a body short of a field.
      {"('/org/freedesktop/portal/desktop/session/1_6/velix', 'toggle-overlays', uint64 0, "
       "@a{sv} {})",
       ours, false},
      {"(objectpath '/org/freedesktop/portal/desktop/session/1_6/velix', 'toggle-overlays')", ours,
       false},
      // No session open.
      {"(objectpath '/org/freedesktop/portal/desktop/session/1_6/velix', 'toggle-overlays', "
       "uint64 0, @a{sv} {})",
       "", false},
  };
  for (const auto& [body, session, expected] : cases) {
    Parsed parsed(body);
    EXPECT_EQ(is_our_activation(parsed.value, session), expected) << body;
  }
}

}  // namespace
}  // namespace velix::platform
