/*
 * Checks the trace log from two sides: the text of one line, as a pure function of time and
 * message, and what ends up in the log when several threads, a multi-line message or unset paths
 * are involved. The in-process tests read the log back through TraceCapture. The two tests about
 * log paths write in a death-test child instead, so that process-wide settings stay out of the
 * other tests, and the parent then reads the files from a folder both processes use.
 */
#include "common/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/trace_capture.h"

namespace velix {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

system_clock::time_point at_ms(int64_t ms) { return system_clock::time_point(milliseconds(ms)); }

// Opened as binary so the text is compared exactly as written; a file that cannot be opened gives
// an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TraceLine, Format) {
  struct Case {
    int64_t ms;
    std::string message;
    std::string line;
  };
  // 1700000000007 ms splits into 1700000000 whole seconds and a remainder of 7, padded to three
  // digits as .007. A time before the epoch, such as -1500 ms, is stamped 0.000s.
  const Case cases[] = {
      {1700000000007, "=== Velix starting ===", "[1700000000.007s] === Velix starting ===\n"},
      {1700000000999, "x", "[1700000000.999s] x\n"},
      {1700000000120, "", "[1700000000.120s] \n"},
      {0, "epoch", "[0.000s] epoch\n"},
      {-1500, "before 1970", "[0.000s] before 1970\n"},
      // One stamp for a message of several lines.
      {42, "first\nsecond\n", "[0.042s] first\nsecond\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_trace_line(at_ms(c.ms), c.message), c.line) << c.ms;
  }
}

TEST(Trace, AppendsWholeLinesFromManyThreads) {
  TraceCapture capture;
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // The 100 trailing x make each line long, so two writes that mix break the full-line
        // pattern below.
        trace("thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(100, 'x'));
      }
    });
  }
  for (auto& t : threads) t.join();

  const std::regex line(R"(\[\d+\.\d{3}s\] thread \d line \d+x{100})");
  std::istringstream in(capture.text());
  int count = 0;
  for (std::string l; std::getline(in, l); ++count) {
    ASSERT_TRUE(std::regex_match(l, line)) << l;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(Trace, MultiLineMessageKeepsOneStamp) {
  TraceCapture capture;
  trace("crash record\nsecond line");
  const std::regex stamped(R"(\[\d+\.\d{3}s\] crash record\nsecond line\n)");
  EXPECT_TRUE(std::regex_match(capture.text(), stamped)) << capture.text();
}

TEST(TraceDeathTest, BareNameFallbackBeforePathsAreSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test binary again for the child, which repeats the lines above
  // EXPECT_EXIT; both processes must therefore arrive at the same folder.
  const auto dir = shared_test_dir("VELIX_TEST_BARE_NAME_DIR");
  EXPECT_EXIT(
      {
        std::filesystem::current_path(dir);
        trace("no paths yet");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  // _Exit flushes no streams and runs no destructors, so the line is here only if trace had
  // already handed it to the system.
  EXPECT_THAT(read_file(dir / "velix-trace.log"), testing::EndsWith("s] no paths yet\n"));
  std::filesystem::remove_all(dir);
  unsetenv("VELIX_TEST_BARE_NAME_DIR");
}

TEST(TraceDeathTest, PathsAreWriteOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto dir = shared_test_dir("VELIX_TEST_WRITE_ONCE_DIR");
  // The child's exit code carries the crash path check to the parent: 0 only if the first path
  // survived the second call.
  EXPECT_EXIT(
      {
        set_log_paths((dir / "first.log").string(), (dir / "first-crash.log").string());
        set_log_paths((dir / "second.log").string(), (dir / "second-crash.log").string());
        trace("kept");
        std::_Exit(std::string(crash_log_path()) == (dir / "first-crash.log").string() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_THAT(read_file(dir / "first.log"), testing::EndsWith("s] kept\n"));
  EXPECT_FALSE(std::filesystem::exists(dir / "second.log"));
  std::filesystem::remove_all(dir);
  unsetenv("VELIX_TEST_WRITE_ONCE_DIR");
}

}  // namespace
}  // namespace velix
