#pragma once

// A global key combination in its text form, as the settings store it and the
// settings page shows it: modifiers first, in the order Ctrl, Alt, Shift, Super,
// then one key, joined by "+" ("Ctrl+Alt+Shift+T"). The empty text means no
// combination.

#include <optional>
#include <string>
#include <string_view>

namespace velix::platform {

struct KeyCombo {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  // One of the names key_name_valid() accepts: "A"…"Z", "0"…"9", "F1"…"F12",
  // "Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Up",
  // "Down", "Left", "Right", "Pause", "Print".
  std::string key;
  bool operator==(const KeyCombo&) const = default;
};

inline constexpr const char* kDefaultToggleHotkey = "Ctrl+Alt+Shift+T";

bool key_name_valid(std::string_view key);

// The combination a text names, or nothing when the text is not a valid
// combination. Valid: each modifier at most once, in any order, then exactly one
// key; at least one of Ctrl, Alt and Super, so that a grab never takes a key
// people type with (Shift alone does not count).
std::optional<KeyCombo> parse_key_combo(std::string_view text);

// The canonical text: modifiers in the fixed order, then the key.
std::string key_combo_text(const KeyCombo& combo);

}  // namespace velix::platform
