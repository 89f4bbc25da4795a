#pragma once

// The system cursor as the cursor feed samples it: position in physical pixels
// (origin at the primary monitor's top-left corner) and the left button.

#include <cstdint>
#include <memory>
#include <optional>

#include "shell/result.h"

namespace velix::platform {

struct CursorReading {
  // Absent when the system could not report the position this time.
  bool has_position = false;
  int32_t x = 0;
  int32_t y = 0;
  bool left_down = false;
  // Absent when the button state could not be read this time; the last known
  // state then stands, so a press is not seen twice.
  bool has_buttons = true;
};

class CursorReader {
 public:
  virtual ~CursorReader() = default;
  virtual CursorReading read() = 0;
};

// Opens the reader's own connection to the display; call it on the thread that
// reads, since the connection is not shared with the shell.
Result<std::unique_ptr<CursorReader>> open_cursor_reader();

}  // namespace velix::platform
