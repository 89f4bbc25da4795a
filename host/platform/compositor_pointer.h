#pragma once

// The pointer as a Wayland compositor reports it. In a Wayland session XWayland
// learns where the pointer is only while it is over an X11 window; the
// compositor always knows. A script or extension running inside the compositor
// calls one method of ours on every move:
//
//   io.velix.Pointer.Move(int32 x, int32 y, int32 width, int32 height)
//
// x and y: the pointer in the compositor's global logical coordinates; width
// and height: the logical size of the whole desktop, so that the position can
// be scaled to XWayland's pixels. The rules below decide what such a call may
// do: nothing but move the trail, and only when the compositor itself sends it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace velix::platform {

inline constexpr const char* kPointerObjectPath = "/io/velix/Pointer";
inline constexpr const char* kPointerInterface = "io.velix.Pointer";
inline constexpr const char* kPointerMethod = "Move";
inline constexpr const char* kPointerSignature = "(iiii)";

// What the compositor sent, as it arrived on the bus.
struct PointerCall {
  std::string_view sender;  // the caller's unique bus name
  std::string_view interface;
  std::string_view member;
  std::string_view signature;  // of the body, "(iiii)" for a good call
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

enum class PointerCallVerdict {
  Accepted,
  // Another client than the compositor: refused, however good the call.
  WrongSender,
  // From the compositor but not a Move we understand: dropped and counted.
  Malformed,
};

// `compositor` is the unique bus name that owns the compositor's well-known
// name; empty while it is not known, and then nothing is accepted.
PointerCallVerdict check_pointer_call(const PointerCall& call, std::string_view compositor);

struct HostPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// A logical position on a desktop of logical size `desktop_w` × `desktop_h`
// as a point of the host: XWayland's root window measures `root_w` × `root_h`
// pixels (the same size, or larger by the scale XWayland renders at), and the
// host's origin is the primary monitor's top-left corner at `origin` in root
// pixels. Call only with a checked (accepted) call.
HostPoint compositor_to_host(int32_t x, int32_t y, int32_t desktop_w, int32_t desktop_h,
                             int32_t root_w, int32_t root_h, HostPoint origin);

// One of the compositor's outputs: its rectangle in global logical
// coordinates and the integer scale its clients draw at.
struct CompositorOutput {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 1;
};

// A logical position as a point of the host when the host's monitors are the
// compositor's outputs (the overlays are surfaces on the Wayland display):
// each output spans its logical rectangle times its own scale, the way GDK
// lays out a monitor drawn at a scale, and the origin is the corner of the
// primary output, the one that holds `primary` (a logical point; the first
// output when none does). A point on no output counts on the nearest one.
// With no outputs known the logical position stands.
HostPoint logical_to_physical(int32_t x, int32_t y, const std::vector<CompositorOutput>& outputs,
                              HostPoint primary);

}  // namespace velix::platform
