#pragma once

// Test support: TraceCapture points the trace log at a file of this test process (unless the
// paths are already fixed) and reads back what was traced since construction.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/trace.h"

namespace velix {

class TraceCapture {
 public:
  TraceCapture() {
    auto dir = std::filesystem::temp_directory_path() /
               ("velix-test-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(dir);
    static const bool cleanup_registered = [] {
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() /
                ("velix-test-" + std::to_string(static_cast<long>(getpid()))),
            ignored);
      });
      return true;
    }();
    (void)cleanup_registered;
    set_log_paths((dir / kTraceLogName).string(), (dir / kCrashLogName).string());
    std::error_code ec;
    start_ = std::filesystem::file_size(trace_log_path(), ec);
    if (ec) start_ = 0;
  }

  // The raw text appended since construction.
  [[nodiscard]] std::string text() const {
    std::ifstream in(trace_log_path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string s = all.str();
    return start_ < s.size() ? s.substr(start_) : std::string();
  }

  // Each physical line, with its time stamp (if any) removed.
  [[nodiscard]] std::vector<std::string> messages() const {
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("[")) {
        auto end = line.find("s] ");
        if (end != std::string::npos) line = line.substr(end + 3);
      }
      out.push_back(line);
    }
    return out;
  }

 private:
  std::uintmax_t start_ = 0;
};

// A fresh directory that a death-test child shares with its parent: the parent
// creates it and names it in `variable`; the re-executed child finds it there.
inline std::filesystem::path shared_test_dir(const char* variable) {
  if (const char* existing = std::getenv(variable)) return existing;
  std::string pattern = (std::filesystem::temp_directory_path() / "velix-test-XXXXXX").string();
  std::filesystem::path dir = mkdtemp(pattern.data());
  setenv(variable, dir.c_str(), 1);
  return dir;
}

}  // namespace velix
