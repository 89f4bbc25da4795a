/*
 * Turns start at login on and off by writing or removing one desktop entry, and reports the state
 * by parsing that entry again. get_autostart and set_autostart find the entry in the user's
 * configuration folder and pass it to read_autostart and write_autostart, which take explicit
 * paths and so also work on any other folder. No state is kept in memory: a change is answered by
 * reading the file back, so the reply reflects what the disk holds, including edits made by a
 * desktop.
 */
#include "messaging/autostart.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/trace.h"
#include "platform/files.h"
#include "platform/user_dirs.h"

namespace velix {

namespace {

namespace fs = std::filesystem;

// Dropping \r as well lets an entry with CRLF line ends parse like one with plain newlines. Text
// of blanks alone gives an empty string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Characters that force an Exec argument into double quotes.
bool is_reserved(char c) { return std::strchr(" \t\"'\\><~|&;$*?#()`", c) != nullptr; }

shell::Json status_record(bool enabled) { return shell::Json{{"enabled", enabled}}; }

Result<fs::path> user_entry() {
  auto config = platform::config_home();
  if (!config) return Result<fs::path>::fail("cannot find the user's configuration folder");
  return autostart_entry_path(*config);
}

}  // namespace

fs::path autostart_entry_path(const fs::path& config_home) {
  return config_home / "autostart" / kAutostartFileName;
}

Result<std::string> desktop_exec_value(std::string_view program) {
  if (program.empty() || program.front() != '/') {
    return Result<std::string>::fail("the program path is not absolute");
  }
  bool quote = false;
  for (const char c : program) {
    // Plain char may be signed; without the cast, the bytes of a UTF-8 name from 0x80 up would be
    // negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      return Result<std::string>::fail("the program path holds a control character");
    }
    // strchr also matches the terminating NUL, but a zero byte has already been refused above as a
    // control character.
    quote = quote || is_reserved(c);
  }
  // Two layers: inside double quotes ", `, $ and \ take a backslash; then the
  // value as a whole doubles every backslash. A % is always doubled.
  std::string out;
  if (quote) out += '"';
  for (const char c : program) {
    if (c == '%') {
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      // A $ leaves here as two backslashes and the $; a backslash leaves as four, its escape and
      // itself both doubled.
      out += "\\\\";
      out += c == '\\' ? "\\\\" : std::string(1, c);
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::string autostart_entry_text(std::string_view exec_value) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Velix\n"
      "Comment=Animated trails behind the mouse cursor\n"
      "Exec=";
  text += exec_value;
  // The argument goes after the closing quote, if there is one; inside it, it would become part of
  // the program path.
  text += ' ';
  text += kLoginArgument;
  text +=
      "\n"
      "Icon=velix\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool entry_starts_at_login(std::string_view text) {
  bool in_entry = false;
  bool seen_entry = false;
  bool has_exec = false;
  bool switched_off = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      // Any other group header ends the entry, so a Hidden=true under [Desktop Action x] has no
      // effect.
      in_entry = trimmed == "[Desktop Entry]";
      seen_entry = seen_entry || in_entry;
      continue;
    }
    if (!in_entry) continue;
    // Only the first = splits the line, so a value may itself contain one.
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(std::string_view(trimmed).substr(0, equals));
    const std::string value = trim(std::string_view(trimmed).substr(equals + 1));
    // The last Exec decides, and an empty one counts as none. The two off switches stick: a later
    // Hidden=false does not undo an earlier Hidden=true.
    if (key == "Exec") has_exec = !value.empty();
    if (key == "Hidden" && value == "true") switched_off = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") switched_off = true;
  }
  return seen_entry && has_exec && !switched_off;
}

Result<bool> read_autostart(const fs::path& entry) {
  std::error_code error;
  const fs::file_status status = fs::status(entry, error);
  // Tested before error, because a missing path may set the error code as well, and a missing
  // entry is a plain no.
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return Result<bool>::fail("failed to read the autostart entry: " + error.message());
  if (!fs::is_regular_file(status)) {
    return Result<bool>::fail("failed to read the autostart entry: it is not a file");
  }
  std::ifstream in(entry, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened shows up in the state of `in`. An empty file marks only `text` as
  // failed, so it goes on and reads as an entry that does not start.
  if (!in && !in.eof()) return Result<bool>::fail("failed to read the autostart entry");
  return entry_starts_at_login(text.str());
}

Result<bool> write_autostart(const fs::path& entry, bool enabled, const fs::path& program) {
  if (!enabled) {
    if (Status removed = platform::remove_file(entry); !removed) {
      return Result<bool>::fail("failed to remove the autostart entry: " + removed.error());
    }
    return read_autostart(entry);
  }
  // The path is checked before the folder is made, so one that an entry cannot carry leaves the
  // disk untouched.
  auto exec = desktop_exec_value(program.string());
  if (!exec) return Result<bool>::fail("failed to write the autostart entry: " + exec.error());
  std::error_code error;
  fs::create_directories(entry.parent_path(), error);
  if (error) {
    return Result<bool>::fail("failed to write the autostart entry: " + error.message());
  }
  if (Status written = platform::replace_file(entry, autostart_entry_text(*exec), 0644); !written) {
    return Result<bool>::fail("failed to write the autostart entry: " + written.error());
  }
  return read_autostart(entry);
}

Result<shell::Json> get_autostart() {
  auto entry = user_entry();
  if (!entry) return Result<shell::Json>::fail(entry.error());
  auto enabled = read_autostart(*entry);
  if (!enabled) return Result<shell::Json>::fail(enabled.error());
  return status_record(*enabled);
}

Result<shell::Json> set_autostart(bool enabled) {
  trace(std::string("set_autostart: enabled=") + (enabled ? "true" : "false"));
  auto entry = user_entry();
  if (!entry) return Result<shell::Json>::fail(entry.error());
  fs::path program;
  // Only switching on needs the program path, so switching off works even when it cannot be found.
  if (enabled) {
    auto found = platform::executable_path();
    if (!found) return Result<shell::Json>::fail(found.error());
    program = *found;
  }
  auto done = write_autostart(*entry, enabled, program);
  if (!done) return Result<shell::Json>::fail(done.error());
  return status_record(*done);
}

}  // namespace velix
