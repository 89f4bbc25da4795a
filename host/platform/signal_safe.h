#pragma once

// Text for the moments when nothing may allocate or lock: inside a signal
// handler, or on a line that handler may interrupt. Only async-signal-safe
// calls lie below.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velix::platform {

// Appends to a fixed buffer without allocating; an overflow spoils the whole
// text (`length` is then 0), so a cut-off record is never written.
class FixedWriter {
 public:
  FixedWriter(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void put(char c) {
    if (length_ < capacity_) {
      buffer_[length_++] = c;
    } else {
      overflow_ = true;
    }
  }
  void text(const char* s) {
    while (*s != '\0') put(*s++);
  }
  // Upper-case hexadecimal, exactly `digits` of them (the low ones).
  void hex(uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put(kDigits[(value >> shift) & 0xF]);
  }
  // Decimal, zero-padded to at least `min_digits`.
  void decimal(uint64_t value, size_t min_digits = 1) {
    std::array<char, 20> digits{};
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (size_t pad = n; pad < min_digits; ++pad) put('0');
    while (n > 0) put(digits[--n]);
  }
  [[nodiscard]] size_t length() const { return overflow_ ? 0 : length_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool overflow_ = false;
};

// Writes all of `text` to `fd`, going on after short writes; stops at the first
// failure, which it cannot report anywhere.
void write_all(int fd, const char* text, size_t length);

}  // namespace velix::platform
