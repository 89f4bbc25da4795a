/*
 * Tests the autostart entry from the inside out: first the pure text functions, then reading and
 * writing in temporary folders, then the commands as a page would call them. The command test
 * redirects XDG_CONFIG_HOME and HOME into a temporary folder, so the real user's autostart entry
 * is not touched. TempDir and ScopedEnv undo their changes in their destructors, which also run
 * when an ASSERT leaves a test early.
 */
#include "messaging/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/test_support.h"
#include "messaging/commands.h"
#include "platform/user_dirs.h"

namespace velix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error.
std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the test
// goes on.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// A fresh folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velix-autostart-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with the name it chose, which is why the pattern is a
    // mutable string and the result points into it; path_ takes its own copy.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied into a string, since the pointer from getenv may no longer be valid after the setenv
    // below. A variable that was not set leaves old_ empty and is unset again at the end.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a bare pointer and used again in the destructor, so the name must outlive the object;
  // the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Autostart, ExecValueQuotesAndEscapesWhatTheEntryRulesReserve) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // A % is doubled even without quotes, while a blank, a quote mark or a ; only brings on the
  // quotes and stays as it is.
  const Case cases[] = {
      {"/usr/bin/velix", "/usr/bin/velix"},
      {"/opt/my apps/velix", R"("/opt/my apps/velix")"},
      {"/home/a/100%/velix", "/home/a/100%%/velix"},
      // Inside quotes ", `, $ and \ take a backslash, and the value then doubles
      // every backslash.
      {R"(/tmp/$x"y`z\w)", R"("/tmp/\\$x\\"y\\`z\\\\w")"},
      {"/tmp/it's;rm -rf ~", R"("/tmp/it's;rm -rf ~")"},
  };
  for (const auto& c : cases) {
    auto exec = desktop_exec_value(c.program);
    ASSERT_TRUE(exec.ok()) << c.program << ": " << exec.error();
    EXPECT_EQ(*exec, c.exec) << c.program;
  }
  // An empty or relative path is refused, and so is any control character: a newline would end the
  // Exec line and turn the rest of the path into a key of its own.
  for (const char* bad : {"", "velix", "build/velix", "/tmp/a\nExec=/bin/evil", "/tmp/a\tb"}) {
    EXPECT_FALSE(desktop_exec_value(bad).ok()) << bad;
  }
}

TEST(Autostart, AnEntryCountsOnlyWhenASessionWouldStartIt) {
  struct Case {
    const char* text;
    bool starts;
  };
  // The second case also covers a comment, an empty line and blanks around the key and the value,
  // none of which may hide the Exec key.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=/usr/bin/velix\n", true},
      {"# written by hand\n\n[Desktop Entry]\nExec = velix \nHidden=false\n", true},
      {"[Desktop Entry]\nExec=velix\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=velix\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nExec=\n", false},
      // Keys of other groups do not count, either way.
      {"[Desktop Action x]\nExec=velix\n[Desktop Entry]\nName=Velix\n", false},
      {"[Desktop Entry]\nExec=velix\n[Desktop Action x]\nHidden=true\n", true},
      {"", false},
      {"not an entry at all", false},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_starts_at_login(c.text), c.starts) << c.text;
}

TEST(Autostart, WritesReadsAndRemovesTheEntry) {
  TempDir dir;
  const fs::path entry = autostart_entry_path(dir.path() / "config");
  EXPECT_EQ(entry, dir.path() / "config" / "autostart" / "velix.desktop");

  // Not even the config folder exists yet; that still reads as off, not as a failure.
  EXPECT_EQ(*read_autostart(entry), false);

  auto on = write_autostart(entry, true, "/opt/velix apps/velix");
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_TRUE(*on);
  const std::string text = read_text(entry);
  // The leading newline ties the match to the start of a line, and the closing quote before
  // --background shows that the argument stays outside the quoted path.
  EXPECT_NE(text.find("\nExec=\"/opt/velix apps/velix\" --background\n"), std::string::npos)
      << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n"));
  struct stat info {};
  ASSERT_EQ(stat(entry.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
  // may read.
  EXPECT_EQ(info.st_mode & 0777, 0644);
  // Replaced in one step: no temporary file stays beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()),
            1);

  // A desktop that switched the entry off: it reads as off, and switching on again
  // writes a working entry over it.
  write_text(entry, "[Desktop Entry]\nExec=/usr/bin/velix\nHidden=true\n");
  EXPECT_EQ(*read_autostart(entry), false);
  EXPECT_EQ(*write_autostart(entry, true, "/usr/bin/velix"), true);
  // The entry is written anew rather than edited, so the Hidden key must be gone.
  EXPECT_EQ(read_text(entry).find("Hidden"), std::string::npos);

  // An empty program is fine here, as write_autostart does not look at it when switching off.
  auto off = write_autostart(entry, false, {});
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_FALSE(*off);
  EXPECT_FALSE(fs::exists(entry));
  // Switching off what is already off is no error.
  EXPECT_EQ(*write_autostart(entry, false, {}), false);
}

TEST(Autostart, FailuresSayWhatFailedAndLeaveTheFolderAsItWas) {
  TempDir dir;
  // "autostart" is a file, so the folder cannot be made.
  write_text(dir.path() / "autostart", "in the way");
  // The entry would be <dir>/autostart/velix.desktop, below a path that is a regular file.
  const fs::path blocked = autostart_entry_path(dir.path());
  auto written = write_autostart(blocked, true, "/usr/bin/velix");
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("failed to write the autostart entry: "))
      << written.error();
  EXPECT_EQ(read_text(dir.path() / "autostart"), "in the way");

  // A folder where the entry should be.
  TempDir other;
  const fs::path entry = autostart_entry_path(other.path());
  // Makes velix.desktop itself an empty folder, which must be neither read as an entry, replaced
  // nor removed.
  fs::create_directories(entry);
  auto read = read_autostart(entry);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "failed to read the autostart entry: it is not a file");
  EXPECT_FALSE(write_autostart(entry, true, "/usr/bin/velix").ok());
  EXPECT_FALSE(write_autostart(entry, false, {}).ok());
  EXPECT_TRUE(fs::is_directory(entry));

  // A program path an entry cannot carry writes nothing.
  TempDir third;
  const fs::path clean = autostart_entry_path(third.path());
  // The text after the newline would read as a Hidden key of the entry.
  EXPECT_FALSE(write_autostart(clean, true, "/tmp/a\nHidden=true").ok());
  EXPECT_FALSE(fs::exists(clean));
}

// The arguments are the variable's value, the home folder and the name to append to it. An
// absolute value wins; otherwise the home folder is used, and it must be absolute too, or the call
// fails.
TEST(Autostart, UserFolderComesFromTheEnvironmentOnly) {
  EXPECT_EQ(*platform::pick_user_dir("/x/config", "/home/u", ".config"), "/x/config");
  // Relative values are ignored, as the base-directory rules say.
  EXPECT_EQ(*platform::pick_user_dir("config", "/home/u", ".config"), "/home/u/.config");
  EXPECT_EQ(*platform::pick_user_dir("", "/home/u", ".config"), "/home/u/.config");
  EXPECT_EQ(*platform::pick_user_dir(nullptr, "/home/u", ".cache"), "/home/u/.cache");
  EXPECT_FALSE(platform::pick_user_dir("rel", "also-rel", ".config").ok());
  EXPECT_FALSE(platform::pick_user_dir(nullptr, nullptr, ".config").ok());
}

TEST(Autostart, CommandsWorkOnTheUsersAutostartFolderWithThisProgram) {
  TempDir dir;
  // Must stand before the first command, because the folder is looked up from the environment.
  ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
  shell::fake::FakeApp app;
  AppState state;
  TraceLines trace;
  // Calls dispatch_command directly, so argument checks and bodies run, but the question of which
  // window may call is not part of this test.
  auto call = [&](const std::string& command, shell::Json args = shell::Json::object()) {
    return dispatch_command(app, state, shell::CommandCall{command, "main", std::move(args)});
  };
  const fs::path entry = dir.path() / "cfg" / "autostart" / "velix.desktop";

  EXPECT_EQ(call("get_autostart")->dump(), R"({"enabled":false})");
  // A path in the arguments is not read: the place is the user's, always.
  auto on = call("set_autostart", {{"enabled", true}, {"path", (dir.path() / "x").string()}});
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(on->dump(), R"({"enabled":true})");
  EXPECT_TRUE(trace.contains("set_autostart: enabled=true"));
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  // The running program is the test binary, so the entry has to name that file, escaped by the
  // same function the host uses.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(read_text(entry).find("\nExec=" + *desktop_exec_value(self) + " --background\n"),
            std::string::npos);
  EXPECT_EQ(call("get_autostart")->dump(), R"({"enabled":true})");

  EXPECT_EQ(call("set_autostart", {{"enabled", false}})->dump(), R"({"enabled":false})");
  EXPECT_FALSE(fs::exists(entry));

  // The string "yes" is not a boolean, so the call fails before anything is written; the entry was
  // removed just above and must stay absent.
  auto bad = call("set_autostart", {{"enabled", "yes"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("invalid args `enabled` for command `set_autostart`: "))
      << bad.error();
  EXPECT_FALSE(fs::exists(entry));

  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  ScopedEnv relative("XDG_CONFIG_HOME", std::string("cfg"));
  ScopedEnv home("HOME", dir.path().string());
  EXPECT_EQ(call("set_autostart", {{"enabled", true}})->dump(), R"({"enabled":true})");
  EXPECT_TRUE(fs::exists(dir.path() / ".config" / "autostart" / "velix.desktop"));
}

}  // namespace
}  // namespace velix
