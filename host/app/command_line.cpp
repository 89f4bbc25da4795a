#include "app/command_line.h"

#include "messaging/autostart.h"

namespace velix {

Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const auto& argument : arguments) {
    if (argument == kLoginArgument && !line.background) {
      line.background = true;
      continue;
    }
    // Shown as typed, but a line of its own: control characters become "?".
    std::string shown;
    for (char c : argument.substr(0, 200)) {
      shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return Result<CommandLine>::fail("velix: unknown argument '" + shown + "'\nusage: velix [" +
                                     kLoginArgument + "]");
  }
  return line;
}

}  // namespace velix
