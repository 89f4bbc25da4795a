/*
 * Copies GLib's temporary directory path into a string the caller owns.
 */
#include "platform/temp_dir.h"

#include <glib.h>

namespace velix::platform {

std::string temp_dir() { return g_get_tmp_dir(); }

}  // namespace velix::platform
