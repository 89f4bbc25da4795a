/*
 * Puts a file in place through mkstemp, write, fsync and rename, and turns a failing call's errno
 * into a Status.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velix::platform {

namespace {

Status errno_failure(int error) {
  return Status::fail(std::error_code(error, std::generic_category()).message());
}

}  // namespace

Status replace_file(const std::filesystem::path& target, std::string_view text, unsigned mode) {
  std::string pattern = target.string() + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return errno_failure(errno);
  const auto fail = [&](int error) {
    close(fd);
    unlink(pattern.c_str());
    return errno_failure(error);
  };
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop resumes at `written`; a call that a signal
  // interrupted is repeated.
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<size_t>(n);
  }
  // mkstemp gives the owner alone access, so the mode is set here, and fchmod ignores the umask.
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    // unlink may change errno, so it is saved first.
    const int error = errno;
    unlink(pattern.c_str());
    return errno_failure(error);
  }
  if (rename(pattern.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(pattern.c_str());
    return errno_failure(error);
  }
  return {};
}

Status remove_file(const std::filesystem::path& target) {
  if (unlink(target.c_str()) != 0 && errno != ENOENT) return errno_failure(errno);
  return {};
}

}  // namespace velix::platform
