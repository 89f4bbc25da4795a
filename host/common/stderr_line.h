#pragma once

#include <cstdio>
#include <string>

namespace velix {

// Writes one failure line to standard error in a single write, so lines from
// different threads do not interleave.
inline void stderr_line(std::string line) {
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velix
