/*
 * Resolves a request path to an entry of the embedded table and decompresses it into memory. The
 * path is normalised first, then compared with the table as plain text, so dot segments and
 * percent escapes have no special meaning.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace velix::shell {

namespace {

const EmbeddedAsset* find(std::span<const EmbeddedAsset> assets, std::string_view path) {
  const auto it = std::find_if(assets.begin(), assets.end(),
                               [&](const EmbeddedAsset& a) { return a.path == path; });
  return it == assets.end() ? nullptr : &*it;
}

}  // namespace

Result<LoadedAsset> load_asset(std::string_view request_path,
                               std::span<const EmbeddedAsset> assets) {
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  // "overlay.html" becomes "/overlay.html", and an empty path becomes "/", which the next line
  // maps to the index page.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path == "/") path = "/index.html";

  const EmbeddedAsset* asset = find(assets, path);
  if (!asset) asset = find(assets, path + ".html");
  if (!asset) asset = find(assets, "/index.html");
  if (!asset) return Result<LoadedAsset>::fail("asset not found: " + path);

  std::string bytes(asset->raw_size, '\0');
  // Holds the buffer's capacity going in and the bytes written coming out. A stream that is too
  // long fails by status; one that is too short succeeds and is caught only by comparing the
  // sizes.
  std::size_t out_size = bytes.size();
  const auto status = BrotliDecoderDecompress(asset->size, asset->data, &out_size,
                                              reinterpret_cast<uint8_t*>(bytes.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset->raw_size) {
    return Result<LoadedAsset>::fail("asset could not be decompressed: " +
                                     std::string(asset->path));
  }
  return LoadedAsset{std::string(asset->path), std::string(asset->mime), std::move(bytes)};
}

}  // namespace velix::shell
