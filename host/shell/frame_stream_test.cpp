/*
 * Checks the stream reader and the key's hex form on bytes built in memory, with no socket. hello
 * and append_frame lay out a greeting and frames from the header's own structs, and the tests feed
 * these to a FrameStreamReader and look at what its callback saw. Good input is cut into pieces of
 * several sizes, while each bad stream gets a reader of its own, since a failed one stays failed.
 */
#include "shell/frame_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace velix::shell {
namespace {

FrameKey key_of(uint8_t seed) {
  FrameKey k{};
  // Wraps modulo 256; as 7 is odd, no two of the 32 bytes are equal, so bytes in the wrong order
  // would show.
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(seed + i * 7);
  return k;
}

template <class T>
void append(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

std::vector<uint8_t> hello(const FrameKey& key, uint32_t version = kFrameStreamVersion) {
  std::vector<uint8_t> out;
  FrameHello h;
  h.version = version;
  h.key = key;
  append(out, h);
  return out;
}

void append_frame(std::vector<uint8_t>& out, uint64_t page, FrameRect r, uint8_t fill) {
  FrameHeader h;
  h.page = page;
  h.x = r.x;
  h.y = r.y;
  h.width = r.width;
  h.height = r.height;
  append(out, h);
  out.insert(out.end(), static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4, fill);
}

struct Taken {
  uint64_t page;
  FrameRect rect;
  size_t size;
  uint8_t first;
};

TEST(FrameStream, HandsOnWholeFramesHoweverTheBytesArrive) {
  const FrameKey key = key_of(3);
  std::vector<uint8_t> stream = hello(key);
  append_frame(stream, 7, {10, 20, 3, 2}, 0x11);
  append_frame(stream, 9, {0, 0, 1, 1}, 0x22);
  // Brings the stream to 40 + 56 + 36 + 4832 = 4964 bytes, so pieces of 4097 cut this frame inside
  // its pixels, and pieces of 13 cut the greeting too.
  append_frame(stream, 7, {5, 5, 40, 30}, 0x33);
  // Whole, byte by byte, and in uneven pieces: the same three frames.
  for (size_t piece : {stream.size(), size_t{1}, size_t{13}, size_t{4097}}) {
    FrameStreamReader reader(key);
    std::vector<Taken> taken;
    for (size_t at = 0; at < stream.size(); at += piece) {
      const size_t n = std::min(piece, stream.size() - at);
      ASSERT_TRUE(reader.feed({stream.data() + at, n}, [&](const StreamFrame& f) {
        // The pixels end with the call, so their size and first byte are copied out.
        taken.push_back({f.page, f.rect, f.rgba.size(), f.rgba.front()});
      }));
    }
    ASSERT_EQ(taken.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(taken[0].page, 7u);
    EXPECT_EQ(taken[0].rect.x, 10);
    EXPECT_EQ(taken[0].rect.height, 2);
    EXPECT_EQ(taken[0].size, 24u);
    EXPECT_EQ(taken[0].first, 0x11);
    EXPECT_EQ(taken[1].page, 9u);
    EXPECT_EQ(taken[1].first, 0x22);
    EXPECT_EQ(taken[2].size, size_t{40} * 30 * 4);
    EXPECT_EQ(taken[2].first, 0x33);
  }
}

TEST(FrameStream, FailsForGoodOnAStrangerOrABrokenStream) {
  const FrameKey key = key_of(3);
  FrameKey wrong = key;
  // One bit in the last byte: a comparison that stopped short of the whole key would let it pass.
  wrong[31] ^= 1;
  const auto frame_after = [&](std::vector<uint8_t> start, FrameHeader h) {
    append(start, h);
    return start;
  };
  FrameHeader huge;
  // 16385 pixels wide but only 65540 bytes, so the side limit refuses it and not the byte limit.
  huge.width = kFrameMaxSide + 1;
  huge.height = 1;
  FrameHeader empty;
  empty.width = 0;
  empty.height = 4;
  FrameHeader negative;
  negative.x = -1;
  negative.width = negative.height = 1;
  FrameHeader lost;
  lost.magic = 0x12345678;
  lost.width = lost.height = 1;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a wrong key", hello(wrong)},
      {"another version", hello(key, 2)},
      {"no greeting",
       [] {
         std::vector<uint8_t> frame_alone;
         // 32 + 64 = 96 bytes, more than the greeting's 40; with fewer than 40 the reader would
         // wait for the rest instead of failing.
         append_frame(frame_alone, 1, {0, 0, 4, 4}, 0);
         return frame_alone;
       }()},
      {"a frame wider than any monitor", frame_after(hello(key), huge)},
      {"an empty frame", frame_after(hello(key), empty)},
      {"a frame left of the window", frame_after(hello(key), negative)},
      {"lost boundaries", frame_after(hello(key), lost)},
  };
  for (const auto& c : cases) {
    FrameStreamReader reader(key);
    int frames = 0;
    const auto count = [&](const StreamFrame&) { ++frames; };
    EXPECT_FALSE(reader.feed(c.bytes, count)) << c.what;
    // Nothing more is taken from that connection, even a good frame.
    std::vector<uint8_t> good;
    append_frame(good, 1, {0, 0, 1, 1}, 0);
    EXPECT_FALSE(reader.feed(good, count)) << c.what;
    EXPECT_EQ(frames, 0) << c.what;
  }
}

TEST(FrameStream, KeysRoundTripAsHexAndRejectAnythingElse) {
  // Byte 8 is 200 + 56 = 256, which wraps to 0, so the text must keep leading zeros.
  const FrameKey key = key_of(200);
  const std::string hex = frame_key_hex(key);
  EXPECT_EQ(hex.size(), 64u);
  auto back = frame_key_from_hex(hex);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, key);
  EXPECT_FALSE(frame_key_from_hex(hex.substr(1)));
  // The right length, so it is the digit check that refuses this one and the upper-case text
  // below.
  EXPECT_FALSE(frame_key_from_hex(std::string(63, 'a') + "G"));
  EXPECT_FALSE(frame_key_from_hex(std::string(64, 'A')));
}

}  // namespace
}  // namespace velix::shell
