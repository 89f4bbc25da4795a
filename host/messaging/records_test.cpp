/*
 * Compares the host's records with their exact JSON text, so that a changed field order or number
 * format fails here even where the parsed value would be equal.
 */
#include "messaging/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velix {
namespace {

TEST(F32Json, WritesShortestFormKeepingWholeValuesAndNullForNonFinite) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {12.0f, "12.0"},
      {0.1f, "0.1"},
      {62.5f, "62.5"},
      {0.0f, "0.0"},
      {-3.25f, "-3.25"},
      {100.0f, "100.0"},
      {33.333332f, "33.333332"},
      {1.0e-7f, "1e-07"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f32_json(c.value).dump(), c.text) << c.value;
  }
}

TEST(F32Json, ReadsBackAsTheSame32BitValue) {
  // 16777217 has no exact 32-bit form: the literal is rounded to 16777216 before the call, and
  // that is the value expected back. The last two are the largest finite and the smallest normal
  // 32-bit numbers.
  for (float v : {0.1f, 1.0f / 3.0f, 99.99f, 16777217.0f, 3.4028235e38f, 1.17549435e-38f}) {
    const auto back = shell::Json::parse(f32_json(v).dump()).get<double>();
    EXPECT_EQ(static_cast<float>(back), v);
  }
}

TEST(Records, SystemMetricsKeepsFieldOrderAndNullCpu) {
  SystemMetrics m{std::numeric_limits<float>::quiet_NaN(), 10240, 16384, 62.5f};
  EXPECT_EQ(
      to_json(m).dump(),
      R"({"cpu_usage":null,"memory_used_mb":10240,"memory_total_mb":16384,"memory_percent":62.5})");
  // Only the CPU figure changes, so the number takes the place of null while the key stays present
  // in both texts.
  m.cpu_usage = 12.0f;
  EXPECT_EQ(
      to_json(m).dump(),
      R"({"cpu_usage":12.0,"memory_used_mb":10240,"memory_total_mb":16384,"memory_percent":62.5})");
}

TEST(Records, MonitorCountAndCursorPayload) {
  EXPECT_EQ(to_json(MonitorCount{2, 1920, 1080}).dump(),
            R"({"count":2,"primary_width":1920,"primary_height":1080})");
  EXPECT_EQ(cursor_payload(-1920, 5), R"({"x":-1920,"y":5})");
  EXPECT_EQ(cursor_payload(INT32_MIN, INT32_MAX), R"({"x":-2147483648,"y":2147483647})");
}

}  // namespace
}  // namespace velix
