/*
 * Fixes the exact wording of argument errors and the rules for reading values. The tests build a
 * call around a small JSON object, pass it to one of the readers and compare either the value or
 * the message. The wording is compared in full for a missing key and for a wrong type, so changing
 * a phrase in the readers shows up here.
 */
#include "shell/args.h"

#include <gtest/gtest.h>

namespace velix::shell {
namespace {

// Command and window label stay fixed, so the tests vary only the arguments and can expect the
// same command name in the messages.
CommandCall call(Json args) { return {"set_overlay_enabled", "main", std::move(args)}; }

TEST(Args, DescribesJsonValuesForTypeErrors) {
  EXPECT_EQ(describe_json(Json()), "null");
  EXPECT_EQ(describe_json(Json(true)), "boolean `true`");
  EXPECT_EQ(describe_json(Json("yes")), "string \"yes\"");
  EXPECT_EQ(describe_json(Json(5)), "integer `5`");
  EXPECT_EQ(describe_json(Json(-5)), "integer `-5`");
  EXPECT_EQ(describe_json(Json(1.5)), "floating point `1.5`");
  EXPECT_EQ(describe_json(Json::array()), "sequence");
  EXPECT_EQ(describe_json(Json::object()), "map");
}

TEST(Args, MissingAndMistypedKeysNameTheKeyAndTheCommand) {
  auto missing = arg_bool(call(Json::object()), "enabled");
  ASSERT_FALSE(missing.ok());
  // The command appears twice: once in the common prefix and once in the problem text for a
  // missing key.
  EXPECT_EQ(missing.error(),
            "invalid args `enabled` for command `set_overlay_enabled`: command "
            "set_overlay_enabled missing required key enabled");

  auto wrong = arg_bool(call({{"enabled", "yes"}}), "enabled");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(),
            "invalid args `enabled` for command `set_overlay_enabled`: invalid type: string "
            "\"yes\", expected a boolean");

  // The number 3 is not turned into the string "3".
  auto number = arg_string(call({{"label", 3}}), "label");
  ASSERT_FALSE(number.ok());
  EXPECT_NE(number.error().find("invalid type: integer `3`, expected a string"), std::string::npos);

  // A value that is not an object has no keys at all.
  EXPECT_FALSE(arg_value(call(Json::array()), "payload").ok());
}

TEST(Args, ReadsPresentValues) {
  EXPECT_TRUE(*arg_bool(call({{"enabled", true}}), "enabled"));
  EXPECT_EQ(*arg_string(call({{"label", "overlay-1"}}), "label"), "overlay-1");
  // A key holding null is present, unlike a missing key, and reads as a null value.
  EXPECT_EQ(*arg_value(call({{"payload", nullptr}}), "payload"), Json());
  // Keys a command does not use are ignored.
  EXPECT_FALSE(*arg_bool(call({{"enabled", false}, {"extra", 1}}), "enabled"));
}

}  // namespace
}  // namespace velix::shell
