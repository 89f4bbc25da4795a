/*
 * Runs FixedWriter through a table of capacities, write steps and expected texts. The result is
 * cut to length(), so an overflowing case must read as empty whatever bytes reached the buffer
 * first.
 */
#include "platform/signal_safe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace velix::platform {
namespace {

TEST(FixedWriter, WritesNumbersAndDropsAnyTextThatOverflows) {
  struct Case {
    const char* name;
    size_t capacity;
    std::function<void(FixedWriter&)> write;
    std::string expected;  // empty: nothing may be written
  };
  const Case cases[] = {
      {"largest decimal", 32, [](FixedWriter& w) { w.decimal(UINT64_MAX); },
       "18446744073709551615"},
      {"zero", 4, [](FixedWriter& w) { w.decimal(0); }, "0"},
      {"padded", 4, [](FixedWriter& w) { w.decimal(7, 3); }, "007"},
      {"padding never cuts", 8, [](FixedWriter& w) { w.decimal(12345, 3); }, "12345"},
      {"hex keeps the low digits", 8, [](FixedWriter& w) { w.hex(0x1ABCD, 4); }, "ABCD"},
      {"exact fit", 3, [](FixedWriter& w) { w.text("abc"); }, "abc"},
      {"one over", 3, [](FixedWriter& w) { w.text("abcd"); }, ""},
      {"overflow then more", 2,
       [](FixedWriter& w) {
         // With room for two, 'c' marks the overflow, and the later put() must not clear it.
         w.text("abc");
         w.put('d');
       },
       ""},
  };
  for (const auto& c : cases) {
    // The writer is told only c.capacity, so that must stay within these 32 bytes.
    std::array<char, 32> buffer{};
    FixedWriter w(buffer.data(), c.capacity);
    c.write(w);
    EXPECT_EQ(std::string(buffer.data(), w.length()), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velix::platform
