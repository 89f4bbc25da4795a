#pragma once

// The messages between the host and the module WebKit loads into the
// program's web processes (webext/), besides the frame stream.
//
// Host events (`__velixDispatch(event, payload)` in the page) go to a page
// as a message of this name with the parameters (event, payload JSON), and
// the module calls the page's dispatcher itself. Evaluating a script for each
// event instead makes the web process compile it and send its result back,
// which at the cursor's 60 events a second is a good part of the page's cost.
// The module tells the view it is there with the second message, once per
// page; until then, and without the module, events go as scripts.

namespace velix::shell {

inline constexpr const char* kPageEventMessage = "velix-event";
inline constexpr const char* kPageEventsReadyMessage = "velix-events-ready";

}  // namespace velix::shell
