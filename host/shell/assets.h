#pragma once

// The pages and everything they load, compiled into the program Brotli-compressed
// and served from memory.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velix::shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-1a2b.js" …
  std::string_view mime;
  const unsigned char* data;  // Brotli stream
  std::size_t size;
  std::size_t raw_size;
};

// Defined by the generated source of the build.
std::span<const EmbeddedAsset> embedded_assets();

struct LoadedAsset {
  std::string path;  // the asset actually served, after the fallback
  std::string mime;
  std::string bytes;
};

// Finds an asset by path as a single-page application is served: the path as
// asked, then with ".html" added, then "/index.html". Query and fragment are
// ignored. Never touches the file system.
Result<LoadedAsset> load_asset(std::string_view request_path,
                               std::span<const EmbeddedAsset> assets = embedded_assets());

}  // namespace velix::shell
