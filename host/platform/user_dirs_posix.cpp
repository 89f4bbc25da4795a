/*
 * Finds the user's folders from environment variables and the password database, and the program's
 * own file from the /proc/self/exe link. One rule runs through the folder lookups: a value counts
 * only when it begins with a slash, so unset, empty and relative values fall through to the next
 * source. A failed home lookup is passed on as null, so an absolute XDG value still works without
 * a home folder.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/user_dirs.h"

namespace velix::platform {

namespace {

using PathResult = Result<std::filesystem::path>;

bool is_absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

PathResult pick_user_dir(const char* xdg_value, const char* home, const char* fallback) {
  if (is_absolute(xdg_value)) return std::filesystem::path(xdg_value);
  if (is_absolute(home)) return std::filesystem::path(home) / fallback;
  return PathResult::fail("no home folder");
}

PathResult home_dir() {
  if (const char* home = std::getenv("HOME"); is_absolute(home)) return std::filesystem::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives return value 0 and a null result, so both are tested. The
  // entry's strings live in the buffer, hence the copy into a path before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      is_absolute(found->pw_dir)) {
    return std::filesystem::path(found->pw_dir);
  }
  return PathResult::fail("no home folder");
}

PathResult config_home() {
  auto home = home_dir();
  return pick_user_dir(std::getenv("XDG_CONFIG_HOME"), home ? home->c_str() : nullptr, ".config");
}

PathResult runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (is_absolute(runtime)) return std::filesystem::path(runtime);
  auto home = home_dir();
  return pick_user_dir(std::getenv("XDG_CACHE_HOME"), home ? home->c_str() : nullptr, ".cache");
}

PathResult executable_path() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return PathResult::fail("cannot find the program's file: " + error.message());
  std::string text = self.string();
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this suffix to the link's target once the file is unlinked: "/opt/app (deleted)"
  // becomes "/opt/app". The size test keeps the result from being empty.
  if (text.size() > kDeleted.size() && text.ends_with(kDeleted)) {
    text.resize(text.size() - kDeleted.size());
  }
  return std::filesystem::path(text);
}

}  // namespace velix::platform
