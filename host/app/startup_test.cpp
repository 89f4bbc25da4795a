// The process entry's logs and handlers in a real child process: real faults,
// real signals, real files.

#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/fatal.h"
#include "common/trace.h"
#include "common/trace_capture.h"
#include "platform/crash.h"
#include "shell/command_runner.h"
#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

namespace fs = std::filesystem;
using testing::EndsWith;
using testing::HasSubstr;
using testing::KilledBySignal;
using testing::StartsWith;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test runs its statement in a re-executed child whose temporary-files
// directory is a fresh directory shared with the test.
class StartupDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir_ = shared_test_dir("VELIX_TEST_STARTUP_DIR");
  }
  void TearDown() override {
    fs::remove_all(dir_);
    unsetenv("VELIX_TEST_STARTUP_DIR");
  }
  // Runs in the child: the entry's steps 1 to 5 against the shared directory.
  void start() const {
    setenv("TMPDIR", dir_.c_str(), 1);
    start_logs_and_handlers();
  }
  [[nodiscard]] std::string crash_log() const { return read_file(dir_ / "velix-crash.log"); }
  [[nodiscard]] std::string trace_log() const { return read_file(dir_ / "velix-trace.log"); }

  fs::path dir_;
};

const std::regex kNativeRecord(
    "VELIX NATIVE CRASH \\(SEH Exception\\)\n"
    "Exception: ([A-Z_]+) \\(code 0x[0-9A-F]{8}\\)\n"
    "Address:   0x[0-9A-F]{16}\n"
    "Thread ID: [0-9]+( \\((read|write|execute) address 0x[0-9A-F]{16}\\))?\n"
    "=================\n");

// The record in all three places: the crash log alone, stderr (checked by the
// death test), and stamped in the trace log after the start line. `detail` is
// line 4's ending after the thread id.
void expect_native_record(const std::string& crash_log, const std::string& trace_log,
                          const std::string& line2, const std::string& detail) {
  ASSERT_TRUE(std::regex_match(crash_log, kNativeRecord)) << crash_log;
  EXPECT_THAT(crash_log, HasSubstr("\n" + line2 + "\n"));
  const auto line4 = crash_log.find("Thread ID: ");
  const auto digits_end = crash_log.find_first_not_of("0123456789", line4 + 11);
  EXPECT_EQ(crash_log.substr(digits_end), detail + "\n=================\n");
  ASSERT_THAT(trace_log, EndsWith(crash_log + "\n"));
  const std::string before = trace_log.substr(0, trace_log.size() - crash_log.size() - 1);
  EXPECT_TRUE(std::regex_match(
      before, std::regex(R"(\[\d+\.\d{3}s\] === Velix starting ===\n\[\d+\.\d{3}s\] )")))
      << trace_log;
}

int read_through(volatile int* p) { return *p; }

TEST_F(StartupDeathTest, NullReadIsAnAccessViolationOfKindRead) {
  EXPECT_EXIT(
      {
        start();
        read_through(nullptr);
      },
      KilledBySignal(SIGSEGV),
      "Exception: ACCESS_VIOLATION \\(code 0xC0000005\\)\nAddress:   0x[0-9A-F]{16}\n"
      "Thread ID: [0-9]+ \\(read address 0x0000000000000000\\)\n=================\n\n$");
  expect_native_record(crash_log(), trace_log(), "Exception: ACCESS_VIOLATION (code 0xC0000005)",
                       " (read address 0x0000000000000000)");
}

TEST_F(StartupDeathTest, WriteFaultNamesTheAccessedAddress) {
  EXPECT_EXIT(
      {
        start();
        volatile int* volatile where =
            reinterpret_cast<int*>(uintptr_t{0x10});  // NOLINT(performance-no-int-to-ptr)
        *where = 1;
      },
      KilledBySignal(SIGSEGV), "write address 0x0000000000000010");
  expect_native_record(crash_log(), trace_log(), "Exception: ACCESS_VIOLATION (code 0xC0000005)",
                       " (write address 0x0000000000000010)");
}

TEST_F(StartupDeathTest, IntegerDivideByZeroHasNoAccessDetail) {
  EXPECT_EXIT(
      {
        start();
        // Both operands volatile: GCC folds 1 / x into a comparison.
        volatile int dividend = 7;
        volatile int zero = 0;
        volatile int result = dividend / zero;
        (void)result;
      },
      KilledBySignal(SIGFPE), "INT_DIVIDE_BY_ZERO");
  expect_native_record(crash_log(), trace_log(), "Exception: INT_DIVIDE_BY_ZERO (code 0xC0000094)",
                       "");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

TEST_F(StartupDeathTest, StackOverflowOnAHostThreadIsRecorded) {
  EXPECT_EXIT(
      {
        start();
        std::thread([] {
          platform::install_crash_stack_for_thread();
          recurse(0);
        }).join();
      },
      KilledBySignal(SIGSEGV), "Exception: STACK_OVERFLOW \\(code 0xC00000FD\\)");
  expect_native_record(crash_log(), trace_log(), "Exception: STACK_OVERFLOW (code 0xC00000FD)", "");
}

TEST_F(StartupDeathTest, StackOverflowOnACommandThreadIsRecorded) {
  EXPECT_EXIT(
      {
        start();
        // The thread set-up the program hands the shell, on the shell's own
        // command runner.
        HostThreads threads;
        const shell::AppSetup setup = make_app_setup(std::make_shared<AppState>(), threads);
        shell::fake::FakeApp app;
        shell::CommandRunner runner(
            app,
            [](shell::App&, const shell::CommandCall&) -> Result<shell::Json> {
              return shell::Json(recurse(0));
            },
            setup.thread_init);
        (void)runner.run({"overflow", "main", shell::Json::object()},
                         [](const Result<shell::Json>&) {});
        runner.stop();
        std::exit(0);
      },
      KilledBySignal(SIGSEGV), "Exception: STACK_OVERFLOW \\(code 0xC00000FD\\)");
  expect_native_record(crash_log(), trace_log(), "Exception: STACK_OVERFLOW (code 0xC00000FD)", "");
}

TEST_F(StartupDeathTest, SentSegvIsRecordedAsReadOfAddressZero) {
  EXPECT_EXIT(
      {
        start();
        raise(SIGSEGV);
      },
      KilledBySignal(SIGSEGV), "read address 0x0000000000000000");
  expect_native_record(crash_log(), trace_log(), "Exception: ACCESS_VIOLATION (code 0xC0000005)",
                       " (read address 0x0000000000000000)");
}

TEST_F(StartupDeathTest, SignalsOutsideTheTableWriteNothing) {
  EXPECT_EXIT(
      {
        start();
        raise(SIGFPE);  // sent, not a division: left alone
      },
      KilledBySignal(SIGFPE), "");
  EXPECT_FALSE(fs::exists(dir_ / "velix-crash.log"));
  EXPECT_THAT(trace_log(), EndsWith("s] === Velix starting ===\n"));
}

TEST_F(StartupDeathTest, FailedInvariantLeavesAPanicRecordWithABacktrace) {
  EXPECT_EXIT(
      {
        start();
        trace("before the failure");
        VELIX_INVARIANT(1 + 1 == 3, "arithmetic holds");
      },
      KilledBySignal(SIGABRT), "VELIX PANIC \\(c\\+\\+ host\\)");
  const std::string record = crash_log();
  EXPECT_THAT(record, StartsWith("VELIX PANIC (c++ host)\npanicked at host/app/startup_test.cpp:"));
  EXPECT_THAT(record, HasSubstr("\ninvariant failed: 1 + 1 == 3: arithmetic holds\n"
                                "--- backtrace ---\n#0 "));
  EXPECT_TRUE(std::regex_search(record, std::regex(R"(\n#1 .*\[0x[0-9a-f]+\]\n)")));
  EXPECT_THAT(record, EndsWith("\n=================\n"));
  // Appended to the trace log as it is, without a time stamp.
  EXPECT_THAT(trace_log(), EndsWith("s] before the failure\n" + record));
}

TEST_F(StartupDeathTest, UncaughtExceptionGoesThroughTheHook) {
  EXPECT_EXIT(
      {
        start();
        // Escaping a thread's function, as from a host thread.
        std::thread([] {
          throw std::runtime_error("running the application failed: no display");
        }).join();
      },
      KilledBySignal(SIGABRT), "uncaught exception: running the application failed: no display");
  EXPECT_THAT(crash_log(), StartsWith("VELIX PANIC (c++ host)\n"));
  EXPECT_THAT(trace_log(), EndsWith(crash_log()));
}

TEST_F(StartupDeathTest, StartEmptiesTheTraceLogAndKeepsTheCrashLog) {
  {
    std::ofstream(dir_ / "velix-trace.log") << "[1.000s] an earlier run\n";
    std::ofstream(dir_ / "velix-crash.log") << "an earlier crash\n";
  }
  EXPECT_EXIT(
      {
        start();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(
      std::regex_match(trace_log(), std::regex(R"(\[\d+\.\d{3}s\] === Velix starting ===\n)")))
      << trace_log();
  EXPECT_EQ(crash_log(), "an earlier crash\n");
}

}  // namespace
}  // namespace velix
