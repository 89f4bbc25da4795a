#pragma once

#include <string>

namespace velix::platform {

// The current user's temporary-files directory, as the system reports it
// ($TMPDIR, else the system default).
std::string temp_dir();

}  // namespace velix::platform
