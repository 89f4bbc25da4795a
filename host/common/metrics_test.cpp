/*
 * Tests the metrics arithmetic on fixed figures, then the sampling and its recovery after a
 * failure through a fake reader. Each sampling test keeps the figures itself and hands the reader
 * a pointer, so it can still inspect the counters once the metrics object owns the reader.
 */
#include "common/metrics.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velix {
namespace {

// A reader with set figures that counts its refreshes and can fail once.
class FakeReader : public platform::SystemInfoReader {
 public:
  struct Figures {
    float cpu = 0.0f;
    uint64_t total = 0;
    uint64_t available = 0;
    int cpu_refreshes = 0;
    int memory_refreshes = 0;
    bool throw_next = false;
  };
  // The figures are borrowed and must outlive the reader.
  explicit FakeReader(Figures* figures) : f_(figures) {}
  void refresh_cpu_usage() override {
    ++f_->cpu_refreshes;
    if (f_->throw_next) {
      // Cleared before the throw, so just one refresh fails and the next sample succeeds.
      f_->throw_next = false;
      throw std::runtime_error("reader broke");
    }
  }
  void refresh_memory() override { ++f_->memory_refreshes; }
  [[nodiscard]] float global_cpu_usage() const override { return f_->cpu; }
  [[nodiscard]] uint64_t total_memory() const override { return f_->total; }
  [[nodiscard]] uint64_t available_memory() const override { return f_->available; }

 private:
  Figures* f_;
};

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(SystemMetricsFrom, ComputesMegabytesAndPercent) {
  struct Case {
    uint64_t total, available;
    uint64_t used_mb, total_mb;
    float percent;
  };
  // In the first row 16 GiB less 6 GiB leaves 10 GiB used, which is 10240 MiB and 10/16 = 62.5
  // percent.
  const Case cases[] = {
      {16 * kGiB, 6 * kGiB, 10240, 16384, 62.5f},
      // Below one MiB: the megabytes round down to 0, the percentage still counts.
      {1048575, 524287, 0, 0, static_cast<float>(524288) / static_cast<float>(1048575) * 100.0f},
      // The system did not answer.
      {0, 0, 0, 0, 0.0f},
      // A broken reading with more available than installed never wraps around.
      {4 * kGiB, 5 * kGiB, 0, 4096, 0.0f},
  };
  for (const Case& c : cases) {
    const SystemMetrics m = system_metrics_from(7.5f, c.total, c.available);
    EXPECT_EQ(m.memory_used_mb, c.used_mb);
    EXPECT_EQ(m.memory_total_mb, c.total_mb);
    EXPECT_FLOAT_EQ(m.memory_percent, c.percent);
    EXPECT_EQ(m.cpu_usage, 7.5f);
  }
}

TEST(Metrics, EachSampleRefreshesCpuThenMemory) {
  FakeReader::Figures f{25.0f, 16 * kGiB, 6 * kGiB};
  Metrics metrics(std::make_unique<FakeReader>(&f));
  const SystemMetrics m = metrics.sample();
  // Exactly one refresh of each kind also shows that the constructor taking a reader does not
  // sample by itself.
  EXPECT_EQ(f.cpu_refreshes, 1);
  EXPECT_EQ(f.memory_refreshes, 1);
  EXPECT_EQ(m.cpu_usage, 25.0f);
  EXPECT_EQ(m.memory_used_mb, 10240u);
}

TEST(Metrics, PoisonedLockIsRecoveredWithOneLinePerCall) {
  FakeReader::Figures f{40.0f, 8 * kGiB, 2 * kGiB};
  f.throw_next = true;
  Metrics metrics(std::make_unique<FakeReader>(&f));
  // The CPU refresh throws first, so this sample never reaches the memory refresh; the exception
  // still gets out to the caller.
  EXPECT_THROW(metrics.sample(), std::runtime_error);
  EXPECT_TRUE(metrics.poisoned());

  // Two rounds, because recovering does not clear the mark: the second call must print the same
  // single line and still return the full figures, 8 GiB being 8192 MiB.
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStderr();
    const SystemMetrics m = metrics.sample();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[system] metrics mutex was poisoned, recovering\n");
    EXPECT_EQ(m.cpu_usage, 40.0f);
    EXPECT_EQ(m.memory_total_mb, 8192u);
  }
}

}  // namespace
}  // namespace velix
