/*
 * Checks the reader against small stat and meminfo files written by the tests, then against the
 * real machine. A fixture test writes a file, refreshes the reader and compares its figures;
 * rewriting the stat file between refreshes stands for time passing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_info.h"

namespace velix::platform {
namespace {

class ProcFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running side by side out of one
    // another's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("velix-proc-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const char* name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // reader opens it.
    std::ofstream(dir_ / name, std::ios::trunc) << text;
  }
  std::unique_ptr<SystemInfoReader> reader() {
    return make_proc_system_info_reader((dir_ / "stat").string(), (dir_ / "meminfo").string());
  }
  // user nice system idle iowait irq softirq steal, then a per-processor line
  // that must not be read.
  void stat(unsigned user, unsigned system, unsigned idle, unsigned iowait) {
    write("stat", "cpu  " + std::to_string(user) + " 0 " + std::to_string(system) + " " +
                      std::to_string(idle) + " " + std::to_string(iowait) +
                      " 0 0 0 0 0\ncpu0 1 1 1 1 1 1 1 1 0 0\nintr 5\n");
  }

  std::filesystem::path dir_;
};

TEST_F(ProcFixture, CpuUsageCoversOnlyTheTimeSinceThePreviousRefresh) {
  stat(100, 100, 800, 0);
  auto r = reader();
  r->refresh_cpu_usage();
  // 200 busy of 1000 ticks, measured from the reader's zeroed first sample.
  EXPECT_FLOAT_EQ(r->global_cpu_usage(), 20.0f);  // since boot at the first sample

  stat(130, 120, 840, 10);  // 50 busy of 100 ticks; iowait counts as idle
  r->refresh_cpu_usage();
  // Busy went from 200 to 250 and the total from 1000 to 1100.
  EXPECT_FLOAT_EQ(r->global_cpu_usage(), 50.0f);

  stat(130, 120, 940, 10);  // 100 idle ticks
  r->refresh_cpu_usage();
  EXPECT_FLOAT_EQ(r->global_cpu_usage(), 0.0f);

  // The file is unchanged, so the total differs by 0 and the reader must give 0 instead of
  // dividing by it.
  r->refresh_cpu_usage();  // no tick passed
  EXPECT_FLOAT_EQ(r->global_cpu_usage(), 0.0f);
}

TEST_F(ProcFixture, MemoryFromMemTotalAndMemAvailable) {
  write("meminfo",
        "MemTotal:       16777216 kB\nMemFree:          100000 kB\n"
        "MemAvailable:    6291456 kB\nBuffers:            1000 kB\n");
  auto r = reader();
  r->refresh_memory();
  EXPECT_EQ(r->total_memory(), 16ull * 1024 * 1024 * 1024);
  EXPECT_EQ(r->available_memory(), 6ull * 1024 * 1024 * 1024);

  // With the file gone, the refresh must clear the earlier figures, not keep them.
  std::filesystem::remove(dir_ / "meminfo");
  r->refresh_memory();
  EXPECT_EQ(r->total_memory(), 0u);
  EXPECT_EQ(r->available_memory(), 0u);
}

TEST(SystemInfoReader, ThisMachineReportsPlausibleFigures) {
  auto r = make_system_info_reader();
  r->refresh_cpu_usage();
  r->refresh_memory();
  // Real figures vary from run to run, so only their bounds are checked.
  EXPECT_GT(r->total_memory(), 0u);
  EXPECT_LE(r->available_memory(), r->total_memory());
  EXPECT_GE(r->global_cpu_usage(), 0.0f);
  EXPECT_LE(r->global_cpu_usage(), 100.0f);
}

}  // namespace
}  // namespace velix::platform
