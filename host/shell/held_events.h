#pragma once

// Events for a page that has not committed its load yet: they wait and are
// delivered, in order, once it has. A page that never commits does not grow the
// queue without end.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velix::shell {

class HeldEvents {
 public:
  static constexpr std::size_t kLimit = 4096;

  // True when the page can take the script now; otherwise it is held (or, past
  // the limit, dropped).
  bool offer(const std::string& script) {
    if (committed_) return true;
    if (held_.size() < kLimit) held_.push_back(script);
    return false;
  }
  // A new load begins: events wait again.
  void load_started() { committed_ = false; }
  // The page has committed: the held scripts, oldest first, to deliver now.
  std::vector<std::string> commit() {
    committed_ = true;
    return std::exchange(held_, {});
  }
  void clear() { held_.clear(); }
  [[nodiscard]] std::size_t held() const { return held_.size(); }

 private:
  bool committed_ = false;
  std::vector<std::string> held_;
};

}  // namespace velix::shell
