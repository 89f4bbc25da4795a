#include "platform/key_combo.h"

#include <gtest/gtest.h>

namespace velix::platform {
namespace {

TEST(KeyCombo, ValidTextsReadBackInTheirCanonicalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+Alt+Shift+T", "Ctrl+Alt+Shift+T"},
      {"Shift+Alt+Ctrl+T", "Ctrl+Alt+Shift+T"},  // any order in, one order out
      {"Super+F12", "Super+F12"},
      {"Alt+0", "Alt+0"},
      {"Ctrl+PageDown", "Ctrl+PageDown"},
      {"Ctrl+Shift+Space", "Ctrl+Shift+Space"},
      {"Alt+F1", "Alt+F1"},
  };
  for (const auto& [text, canonical] : cases) {
    auto combo = parse_key_combo(text);
    ASSERT_TRUE(combo.has_value()) << text;
    EXPECT_EQ(key_combo_text(*combo), canonical) << text;
  }
  EXPECT_EQ(parse_key_combo(kDefaultToggleHotkey), (KeyCombo{true, true, true, false, "T"}));
}

TEST(KeyCombo, RejectsWhatCouldNotBeGrabbedSafely) {
  for (const char* text : {
           "",             // none is not a combination
           "T",            // a bare key
           "Shift+T",      // Shift alone types a capital
           "Ctrl+Ctrl+T",  // a modifier twice
           "Ctrl+t",       // key names are upper case
           "ctrl+T",       // modifier names are as written
           "Ctrl+F13",     // beyond F12
           "Ctrl+F0",
           "Ctrl+Escape",  // the recorder's own keys
           "Ctrl+",        // no key
           "Ctrl+Alt",     // a modifier is no key
           "+Ctrl+T",
           "Ctrl+T+",
           "Ctrl+Alt+Shift+Super+Space+X",
           "Ctrl+\xc3\x84",
       }) {
    EXPECT_FALSE(parse_key_combo(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace velix::platform
