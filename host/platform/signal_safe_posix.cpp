/*
 * Moves through the text by each write() count; zero or an error ends the loop.
 */
#include <unistd.h>

#include "platform/signal_safe.h"

namespace velix::platform {

void write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace velix::platform
