#pragma once

// Writing and removing the user's files.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velix::platform {

// Replaces `target` with `text` in one step: the bytes go to a new file beside
// it, reach the disk, and are renamed over it, so a reader sees the old file
// or the whole new one. The folder must exist. The error is the system's
// text; no temporary file is left behind on failure.
Status replace_file(const std::filesystem::path& target, std::string_view text, unsigned mode);

// Removes `target`; a file that is already gone is no error.
Status remove_file(const std::filesystem::path& target);

}  // namespace velix::platform
