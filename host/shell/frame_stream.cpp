/*
 * Turns a connection's bytes into frames, and a frame key into hex text and back. feed gives parse
 * all the bytes not yet used; parse checks the greeting once, then each header, calls take for
 * each complete frame and returns how many bytes it used. What is left over stays in buffer_ until
 * the next feed. The first failure is stored in error_, and from then on feed returns it again
 * without looking at its bytes.
 */
#include "shell/frame_stream.h"

#include <cstring>

namespace velix::shell {

namespace {

template <class T>
T read_at(const uint8_t* data) {
  // Copied out rather than read through a cast pointer, as a value can start at any address: a
  // one-pixel frame takes 36 bytes, so the header after it may not be 8-byte aligned.
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Compares the whole key whatever differs first.
bool same_key(const FrameKey& a, const uint8_t* b) {
  uint8_t diff = 0;
  for (size_t i = 0; i < kFrameKeySize; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Status check_frame_header(const FrameHeader& h) {
  if (h.magic != kFrameMagic) return fail("the stream lost its frame boundaries");
  if (h.width <= 0 || h.height <= 0 || h.width > kFrameMaxSide || h.height > kFrameMaxSide) {
    return fail("a frame is " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                " pixels");
  }
  // The side limit comes first, so the product is at most 16384 * 16384 * 4 = 1 GiB and cannot
  // overflow. A frame of that size passes the side check and fails here.
  if (static_cast<size_t>(h.width) * static_cast<size_t>(h.height) * 4 > kFrameMaxBytes) {
    return fail("a frame is larger than any monitor");
  }
  if (h.x < 0 || h.y < 0 || h.x > kFrameMaxSide || h.y > kFrameMaxSide) {
    return fail("a frame lies outside any window");
  }
  return {};
}

Status FrameStreamReader::feed(std::span<const uint8_t> bytes,
                               const std::function<void(const StreamFrame&)>& take) {
  if (!error_.empty()) return fail(error_);
  // Whole frames are handed on from the bytes as they came; only a frame cut
  // off by the end of a read waits in the buffer for the rest.
  std::span<const uint8_t> unread = bytes;
  if (!buffer_.empty()) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    unread = buffer_;
  }
  Result<size_t> used = parse(unread, take);
  if (!used) {
    error_ = used.error();
    buffer_.clear();
    buffer_.shrink_to_fit();
    return used.failure();
  }
  if (buffer_.empty()) {
    // The bytes were parsed in place, so *used counts from their start and only the cut-off tail
    // is copied.
    buffer_.assign(bytes.begin() + static_cast<ptrdiff_t>(*used), bytes.end());
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(*used));
  }
  return {};
}

Result<size_t> FrameStreamReader::parse(std::span<const uint8_t> bytes,
                                        const std::function<void(const StreamFrame&)>& take) {
  size_t at = 0;
  if (!greeted_) {
    // Using 0 bytes leaves a short greeting in the buffer, so it is judged only once all 40 bytes
    // are there.
    if (bytes.size() < sizeof(FrameHello)) return at;
    const uint8_t* p = bytes.data();
    if (read_at<uint32_t>(p) != kFrameHelloMagic) return fail("the stream did not greet the host");
    if (read_at<uint32_t>(p + 4) != kFrameStreamVersion) {
      return fail("the stream speaks version " + std::to_string(read_at<uint32_t>(p + 4)));
    }
    if (!same_key(key_, p + offsetof(FrameHello, key))) return fail("the stream's key is wrong");
    greeted_ = true;
    at = sizeof(FrameHello);
  }
  while (bytes.size() - at >= sizeof(FrameHeader)) {
    const uint8_t* p = bytes.data() + at;
    const auto header = read_at<FrameHeader>(p);
    // Checked before waiting for the pixels, so a bad size fails at once instead of making the
    // buffer grow.
    if (Status s = check_frame_header(header); !s) return s.failure();
    const size_t size = static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 4;
    if (bytes.size() - at < sizeof(FrameHeader) + size) break;
    take(StreamFrame{header.page,
                     FrameRect{header.x, header.y, header.width, header.height},
                     {p + sizeof(FrameHeader), size}});
    at += sizeof(FrameHeader) + size;
  }
  return at;
}

std::string frame_key_hex(const FrameKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(kFrameKeySize * 2);
  for (uint8_t b : key) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

Result<FrameKey> frame_key_from_hex(std::string_view hex) {
  if (hex.size() != kFrameKeySize * 2) return fail("a frame key has 64 hex digits");
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  FrameKey key{};
  for (size_t i = 0; i < kFrameKeySize; ++i) {
    const int hi = digit(hex[2 * i]);
    const int lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return fail("a frame key has 64 hex digits");
    // "c8" gives 12 * 16 + 8 = 200.
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return key;
}

}  // namespace velix::shell
