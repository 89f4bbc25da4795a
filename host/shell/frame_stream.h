#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/frame_blit.h"
#include "shell/result.h"

namespace velix::shell {

// The overlay pages' frames on their way from the web process to the host.
//
// A module loaded into each web process gives an overlay page one function that
// writes a frame's changed rectangle straight onto a local stream socket the
// host listens on; WebKit's own messages would copy every frame four times and
// map a fresh shared-memory block for each. The stream carries one greeting,
// then frames:
//
//   greeting: magic "VLXH", version, the 32-byte key the host handed the module
//   frame:    magic "VLXF", the page's identifier, x, y, width, height, then
//             width × height RGBA pixels (straight alpha, row after row)
//
// Numbers are in the machine's byte order: both ends run on the same machine.

inline constexpr uint32_t kFrameHelloMagic = 0x484C5856;  // "VLXH"
inline constexpr uint32_t kFrameMagic = 0x464C5856;       // "VLXF"
inline constexpr uint32_t kFrameStreamVersion = 1;
inline constexpr size_t kFrameKeySize = 32;
// A frame as large as an 8K monitor at most; a larger size is a broken stream.
inline constexpr int kFrameMaxSide = 16384;
inline constexpr size_t kFrameMaxBytes = size_t{7680} * 4320 * 4;

using FrameKey = std::array<uint8_t, kFrameKeySize>;

struct FrameHeader {
  uint32_t magic = kFrameMagic;
  uint32_t reserved = 0;
  uint64_t page = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct FrameHello {
  uint32_t magic = kFrameHelloMagic;
  uint32_t version = kFrameStreamVersion;
  FrameKey key{};
};

static_assert(sizeof(FrameHeader) == 32 && sizeof(FrameHello) == 40, "no padding on the wire");

// Whether a header names a rectangle a stream may carry; the window checks it
// against its own size when it takes the frame.
Status check_frame_header(const FrameHeader& header);

// One frame taken from the stream: the page it belongs to, its rectangle and
// its pixels (valid while `take` runs).
struct StreamFrame {
  uint64_t page = 0;
  FrameRect rect;
  std::span<const uint8_t> rgba;
};

// Takes a connection's bytes as they arrive and hands on whole frames. The
// first bytes must be the greeting with the expected key; anything else, a bad
// header included, fails the stream for good (the host closes it).
class FrameStreamReader {
 public:
  explicit FrameStreamReader(const FrameKey& key) : key_(key) {}

  // Feeds bytes; calls `take` for each frame completed by them, in order
  // (its pixels are valid during the call).
  Status feed(std::span<const uint8_t> bytes, const std::function<void(const StreamFrame&)>& take);

  [[nodiscard]] bool greeted() const { return greeted_; }

 private:
  // Hands on the whole frames at the start of `bytes`; how many bytes they took.
  Result<size_t> parse(std::span<const uint8_t> bytes,
                       const std::function<void(const StreamFrame&)>& take);

  FrameKey key_;
  bool greeted_ = false;
  std::string error_;
  std::vector<uint8_t> buffer_;  // the start of a frame cut off by a read
};

// The key as text for the module's start-up data, and back.
std::string frame_key_hex(const FrameKey& key);
Result<FrameKey> frame_key_from_hex(std::string_view hex);

}  // namespace velix::shell
