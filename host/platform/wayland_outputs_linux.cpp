/*
 * Tracks the compositor's outputs by listening to its events. Connecting binds the registry, whose
 * callbacks add and remove outputs; an output's own callbacks gather pending values, which its
 * done event turns into a current set. Asking for the list first dispatches what has arrived, then
 * copies out the outputs with a usable size. The listeners hold raw pointers to the state and to
 * the outputs, so both live on the heap at fixed addresses.
 */
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/wayland_outputs.h"

namespace velix::platform {

namespace {

// One wl_output. Its events come in a batch closed by `done`; only a whole
// batch counts.
struct Output {
  // The registry's number for this global, by which a removal finds the output again.
  uint32_t name = 0;
  wl_output* proxy = nullptr;
  CompositorOutput pending;
  int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t mode_width = 0;
  int32_t mode_height = 0;
  CompositorOutput current;
  // Set by a batch that ends with a positive size; until then the output is left out of the list.
  bool known = false;
};

void on_geometry(void* data, wl_output* /*output*/, int32_t x, int32_t y, int32_t /*mm_w*/,
                 int32_t /*mm_h*/, int32_t /*subpixel*/, const char* /*make*/,
                 const char* /*model*/, int32_t transform) {
  auto* o = static_cast<Output*>(data);
  o->pending.x = x;
  o->pending.y = y;
  o->transform = transform;
}

void on_mode(void* data, wl_output* /*output*/, uint32_t flags, int32_t width, int32_t height,
             int32_t /*refresh*/) {
  // A compositor may also announce modes that are not in use; those must not overwrite the size.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* o = static_cast<Output*>(data);
  o->mode_width = width;
  o->mode_height = height;
}

void on_scale(void* data, wl_output* /*output*/, int32_t factor) {
  static_cast<Output*>(data)->pending.scale = factor;
}

void on_done(void* data, wl_output* /*output*/) {
  auto* o = static_cast<Output*>(data);
  // The mode is in the output's own pixels, turned as the output is: the
  // logical size is the mode at the scale, the right way up.
  const int32_t scale = std::max(1, o->pending.scale);
  // Quarter turns have the odd transform values, so the lowest bit is enough to tell them.
  const bool turned = (o->transform & 1) != 0;  // 90 and 270 degrees, flipped or not
  // A 3840x2160 mode at scale 2 is 1920x1080 upright and 1080x1920 when turned.
  o->pending.width = (turned ? o->mode_height : o->mode_width) / scale;
  o->pending.height = (turned ? o->mode_width : o->mode_height) / scale;
  // The pending values are kept after the copy, since a later batch may carry only what changed.
  o->current = o->pending;
  o->known = o->current.width > 0 && o->current.height > 0;
}

// These two must exist though they do nothing: libwayland aborts on an event whose listener entry
// is null.
void on_name(void* /*data*/, wl_output* /*output*/, const char* /*name*/) {}
void on_description(void* /*data*/, wl_output* /*output*/, const char* /*description*/) {}

const wl_output_listener kOutputListener = {on_geometry, on_mode, on_done,
                                            on_scale,    on_name, on_description};

}  // namespace

struct WaylandOutputs::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  bool lost = false;

  // Proxies belong to the connection, so they are destroyed before the display is disconnected.
  ~State() {
    for (auto& o : outputs) {
      if (o->proxy != nullptr) wl_output_destroy(o->proxy);
    }
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
  }

  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version) {
    // Version 2 is the first with the scale and done events, and without done no batch would ever
    // count.
    if (std::strcmp(interface, wl_output_interface.name) != 0 || version < 2) return;
    auto* self = static_cast<State*>(data);
    auto output = std::make_unique<Output>();
    output->name = name;
    // Capped at 4, the newest version whose events the listener has entries for, and never above
    // what the compositor offers.
    output->proxy = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4U)));
    wl_output_add_listener(output->proxy, &kOutputListener, output.get());
    self->outputs.push_back(std::move(output));
  }

  static void on_global_remove(void* data, wl_registry* /*registry*/, uint32_t name) {
    auto& outputs = static_cast<State*>(data)->outputs;
    const auto gone = std::find_if(outputs.begin(), outputs.end(),
                                   [name](const auto& o) { return o->name == name; });
    // Removals of other kinds of globals arrive here too and match nothing.
    if (gone == outputs.end()) return;
    // The proxy goes first, as its listener data points at the output that the erase frees.
    wl_output_destroy((*gone)->proxy);
    outputs.erase(gone);
  }

  // Reads what the compositor sent, without waiting.
  void take_events() {
    if (lost) return;
    // Preparing to read fails while events are still queued, so the queue is emptied until it
    // succeeds.
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) {
        lost = true;
        return;
      }
    }
    // Sends requests still buffered, such as the bind of an output that has just appeared; without
    // it the compositor would not answer.
    wl_display_flush(display);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    // The zero timeout keeps this from blocking. A successful prepare must be followed by exactly
    // one read or cancel.
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0) lost = true;
    } else {
      wl_display_cancel_read(display);
    }
    // Reading only queues the events; the callbacks run here.
    if (!lost && wl_display_dispatch_pending(display) < 0) lost = true;
  }
};

namespace {

const wl_registry_listener kRegistryListener = {WaylandOutputs::State::on_global,
                                                WaylandOutputs::State::on_global_remove};

}  // namespace

std::unique_ptr<WaylandOutputs> WaylandOutputs::connect() {
  auto state = std::make_unique<State>();
  state->display = wl_display_connect(nullptr);
  if (state->display == nullptr) return nullptr;
  state->registry = wl_display_get_registry(state->display);
  wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
  // The globals, then each output's first batch.
  for (int round = 0; round < 2; ++round) {
    // On failure the state's destructor releases the proxies and the connection.
    if (wl_display_roundtrip(state->display) < 0) return nullptr;
  }
  return std::unique_ptr<WaylandOutputs>(new WaylandOutputs(std::move(state)));
}

WaylandOutputs::WaylandOutputs(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandOutputs::~WaylandOutputs() = default;

// The returned reference is to a member that the next call refills, so its contents last only
// until then.
const std::vector<CompositorOutput>& WaylandOutputs::current() {
  state_->take_events();
  outputs_.clear();
  if (state_->lost) return outputs_;
  for (const auto& o : state_->outputs) {
    if (o->known) outputs_.push_back(o->current);
  }
  return outputs_;
}

}  // namespace velix::platform
