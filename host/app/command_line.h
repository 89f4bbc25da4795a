#pragma once

// The program's command line: nothing, or the one argument with which the
// login session starts it ("--background": the settings window is not shown).

#include <string>
#include <vector>

#include "shell/result.h"

namespace velix {

struct CommandLine {
  bool background = false;
};

// Fails for anything else, with the text to write to standard error.
Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments);

// Exit code for a command line the program does not take.
inline constexpr int kUsageExitCode = 2;

}  // namespace velix
