#pragma once

#include <webkit2/webkit-web-extension.h>

// Hands the pages of this web process the host's events that come as
// messages (see shell/page_messages.h).
void velix_install_page_events(WebKitWebExtension* extension);
