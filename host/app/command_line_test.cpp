/*
 * Checks parse_command_line with no arguments, with the one argument it takes, and with a table of
 * argument lists it must refuse with a given error text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace velix {
namespace {

TEST(CommandLine, TakesNothingOrTheLoginArgument) {
  auto none = parse_command_line({});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->background);
  auto login = parse_command_line({"--background"});
  ASSERT_TRUE(login.ok());
  EXPECT_TRUE(login->background);
}

TEST(CommandLine, RejectsEverythingElseWithAUsageLine) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--help"}, "velix: unknown argument '--help'\nusage: velix [--background]"},
      {{"--background", "--background"}, "velix: unknown argument '--background'"},
      {{"--background", "x"}, "velix: unknown argument 'x'"},
      {{"-b"}, "velix: unknown argument '-b'"},
      {{""}, "velix: unknown argument ''"},
      // A control character cannot break the line.
      {{"a\nb"}, "velix: unknown argument 'a?b'"},
  };
  // Only the start of the error is compared, so the cases that stop after the first line pass
  // although the usage line follows; the "--help" case alone pins the usage text.
  for (const auto& [arguments, start] : cases) {
    auto line = parse_command_line(arguments);
    ASSERT_FALSE(line.ok());
    EXPECT_TRUE(line.error().starts_with(start)) << line.error();
  }
}

}  // namespace
}  // namespace velix
