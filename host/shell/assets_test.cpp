/*
 * Runs `load_asset` against small tables compressed on the spot instead of the program's own
 * assets. `Table` owns the compressed bytes and the entries that point at them. A test adds its
 * assets first and then takes a span, which fills in the pointers. The cases cover the fallback
 * order, paths that look like files on disk, and data that does not match its entry.
 */
#include "shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velix::shell {
namespace {

struct Table {
  std::vector<std::string> compressed;
  std::vector<EmbeddedAsset> assets;

  // The data pointer stays null here because a later `push_back` may move the strings, and short
  // strings carry their bytes with them, so a pointer taken now could dangle. `path` and `mime`
  // are kept as views, so the caller's text must outlive the table.
  void add(std::string_view path, std::string_view mime, const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    // Capacity going in, compressed length coming out; the buffer is then cut to that length.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                      BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    compressed.push_back(std::move(out));
    assets.push_back({path, mime, nullptr, size, text.size()});
  }
  // Call this after the last `add()`, and again after changing `compressed`, so that the pointers
  // match the strings where they now lie.
  std::span<const EmbeddedAsset> span() {
    for (std::size_t i = 0; i < assets.size(); ++i) {
      assets[i].data = reinterpret_cast<const unsigned char*>(compressed[i].data());
    }
    return assets;
  }
};

Table site() {
  Table t;
  t.add("/index.html", "text/html", "<settings>");
  t.add("/overlay.html", "text/html", "<overlay>");
  t.add("/assets/app.js", "text/javascript", std::string(5000, 'x'));
  return t;
}

TEST(LoadAsset, FindsPathsAndFallsBackAsASinglePageApplication) {
  Table t = site();
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"/index.html", "/index.html"},
      {"/overlay.html", "/overlay.html"},
      {"overlay.html", "/overlay.html"},
      {"/overlay", "/overlay.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js?v=2#top", "/assets/app.js"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/settings/trails", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& c : cases) {
    auto a = load_asset(c.request, t.span());
    ASSERT_TRUE(a.ok()) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
  }
  auto js = load_asset("/assets/app.js", t.span());
  EXPECT_EQ(js->bytes, std::string(5000, 'x'));
  EXPECT_EQ(js->mime, "text/javascript");
}

TEST(LoadAsset, NeverReadsTheFileSystem) {
  Table t = site();
  // None of these equals a table entry, with or without ".html", so the index page answers. "%2e"
  // is compared as written, not decoded to a dot.
  for (const char* request : {"/etc/passwd", "/../../etc/passwd", "/assets/../../../etc/passwd",
                              "/%2e%2e/%2e%2e/etc/passwd", "//etc/passwd", "/proc/self/environ"}) {
    auto a = load_asset(request, t.span());
    ASSERT_TRUE(a.ok()) << request;
    EXPECT_EQ(a->path, "/index.html") << request;
    EXPECT_EQ(a->bytes, "<settings>") << request;
  }
}

TEST(LoadAsset, ReportsAMissingFallbackAndDamagedData) {
  // Without "/index.html" in the table the last fallback finds nothing.
  Table t;
  t.add("/overlay.html", "text/html", "<overlay>");
  auto missing = load_asset("/nothing", t.span());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "asset not found: /nothing");

  Table damaged = site();
  auto span = damaged.span();
  // `span` views these same entries, so it sees the change. The text has 10 bytes and the entry
  // now says 11.
  damaged.assets[0].raw_size += 1;  // the stream decodes to fewer bytes than announced
  auto short_read = load_asset("/index.html", span);
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error(), "asset could not be decompressed: /index.html");

  // Same length as before, so the entry's `size` still fits and only the content is wrong.
  damaged.compressed[1].assign(damaged.compressed[1].size(), '\xff');
  damaged.span();
  EXPECT_FALSE(load_asset("/overlay.html", damaged.assets).ok());
}

}  // namespace
}  // namespace velix::shell
