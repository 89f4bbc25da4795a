#include "common/thread_name.h"

#include <pthread.h>

#include <cerrno>
#include <string_view>

namespace velix {

std::string current_thread_name(shell::App& app) {
  if (app.is_main_thread()) return "main";
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "?";
  // A thread nobody named carries the program's name, inherited from the process.
  if (std::string_view(name) == std::string_view(program_invocation_short_name).substr(0, 15)) {
    return "?";
  }
  return name;
}

}  // namespace velix
