/*
 * Turns the text form of a key combination into flags plus a key name, and back. Parsing splits at
 * each "+", takes every part but the last as a modifier and checks the last against the known key
 * names. Matching is exact, including case.
 */
#include "platform/key_combo.h"

#include <array>
#include <vector>

namespace velix::platform {

namespace {

constexpr std::array<std::string_view, 11> kNamedKeys = {"Space", "Insert", "Delete",   "Home",
                                                         "End",   "PageUp", "PageDown", "Up",
                                                         "Down",  "Left",   "Right"};
constexpr std::array<std::string_view, 2> kMoreNamedKeys = {"Pause", "Print"};

// Returns at least one part, so back() is valid on the result. Empty parts are kept: "Ctrl+" gives
// "Ctrl" and "", and the empty key is then refused. The parts are views into `text`.
std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
}

}  // namespace

// A two- or three-character name starting with F is settled in the F-key branch and never reaches
// the tables: "F12" passes, "F13" fails on its last digit.
bool key_name_valid(std::string_view key) {
  if (key.size() == 1) return (key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9');
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    if (key[1] < '1' || key[1] > '9') return false;
    if (key.size() == 2) return true;
    // F10, F11, F12.
    return key[1] == '1' && key[2] >= '0' && key[2] <= '2';
  }
  for (auto name : kNamedKeys) {
    if (key == name) return true;
  }
  for (auto name : kMoreNamedKeys) {
    if (key == name) return true;
  }
  return false;
}

std::optional<KeyCombo> parse_key_combo(std::string_view text) {
  // Longer than any valid text: nothing further is looked at.
  if (text.empty() || text.size() > 40) return std::nullopt;
  const auto parts = split_plus(text);
  KeyCombo combo;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    bool* flag = nullptr;
    if (parts[i] == "Ctrl") flag = &combo.ctrl;
    if (parts[i] == "Alt") flag = &combo.alt;
    if (parts[i] == "Shift") flag = &combo.shift;
    if (parts[i] == "Super") flag = &combo.super;
    // Null means an unknown modifier; a flag already set means a repeat, as with the second part
    // of "Ctrl+Ctrl+T".
    if (flag == nullptr || *flag) return std::nullopt;
    *flag = true;
  }
  if (!key_name_valid(parts.back())) return std::nullopt;
  if (!combo.ctrl && !combo.alt && !combo.super) return std::nullopt;
  combo.key = std::string(parts.back());
  return combo;
}

// Does not validate; a default KeyCombo gives the empty text.
std::string key_combo_text(const KeyCombo& combo) {
  std::string text;
  if (combo.ctrl) text += "Ctrl+";
  if (combo.alt) text += "Alt+";
  if (combo.shift) text += "Shift+";
  if (combo.super) text += "Super+";
  return text + combo.key;
}

}  // namespace velix::platform
