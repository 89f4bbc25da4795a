// A small Xlib helper for the desktop end-to-end tests: reads what xprop and
// xwininfo do not show (input shapes, the composited screen, stacking) and sends
// a window manager's close request.
//
//   velix_xprobe find-role ROLE        ids of windows whose WM_WINDOW_ROLE is ROLE
//   velix_xprobe attrs WID             map state, override-redirect, root geometry
//   velix_xprobe input-shape WID       number of input-shape rectangles
//   velix_xprobe pixel X Y             colour of the root window's pixel, #rrggbb
//   velix_xprobe stacking              root children bottom to top: id, map state, role
//   velix_xprobe close WID             sends WM_DELETE_WINDOW, as a window manager does

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string role_of(Display* d, Window w) {
  Atom role = XInternAtom(d, "WM_WINDOW_ROLE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, role, 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return out;
}

void find_role(Display* d, Window w, const char* role, std::vector<Window>& found) {
  if (role_of(d, w) == role) found.push_back(w);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) find_role(d, children[i], role, found);
  if (children) XFree(children);
}

const char* map_state(int state) {
  switch (state) {
    case IsViewable:
      return "viewable";
    case IsUnviewable:
      return "unviewable";
    default:
      return "unmapped";
  }
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

Window parse_window(const char* text) {
  return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

int usage() {
  std::fprintf(stderr,
               "usage: velix_xprobe find-role ROLE | attrs WID | input-shape WID | pixel X Y | "
               "stacking | close WID | ink WID X Y R\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const std::string cmd = argv[1];
  const Window root = DefaultRootWindow(d);

  if (cmd == "find-role" && argc == 3) {
    std::vector<Window> found;
    find_role(d, root, argv[2], found);
    for (Window w : found) std::printf("0x%lx\n", w);
    return found.empty() ? 1 : 0;
  }
  if (cmd == "attrs" && argc == 3) {
    const Window w = parse_window(argv[2]);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    std::printf("map_state=%s override_redirect=%d x=%d y=%d width=%d height=%d depth=%d\n",
                map_state(a.map_state), a.override_redirect ? 1 : 0, x, y, a.width, a.height,
                a.depth);
    return 0;
  }
  if (cmd == "input-shape" && argc == 3) {
    int count = 0, ordering = 0;
    XRectangle* rects =
        XShapeGetRectangles(d, parse_window(argv[2]), ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    std::printf("%d\n", count);
    return 0;
  }
  if (cmd == "pixel" && argc == 4) {
    XImage* image =
        XGetImage(d, root, std::atoi(argv[2]), std::atoi(argv[3]), 1, 1, AllPlanes, ZPixmap);
    if (!image) return 1;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    std::printf("#%02lx%02lx%02lx\n", (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    return 0;
  }
  if (cmd == "ink" && argc == 6) {
    // The window's own pixels, as xwd -id reads them: how many carry ink
    // (alpha above a faint glow), how many of those lie farther than R from
    // (X, Y) in window coordinates, and the farthest one's distance.
    const Window w = parse_window(argv[2]);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 1;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return 1;
    const double cx = std::atof(argv[3]);
    const double cy = std::atof(argv[4]);
    const double r = std::atof(argv[5]);
    long ink = 0;
    long far = 0;
    double farthest = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        if (((p >> 24) & 0xff) <= 4) continue;
        ++ink;
        const double dist = std::hypot(x - cx, y - cy);
        if (dist > r) ++far;
        farthest = std::max(farthest, dist);
      }
    }
    XDestroyImage(image);
    std::printf("depth=%d ink=%ld far=%ld farthest=%.0f\n", a.depth, ink, far, farthest);
    return 0;
  }
  if (cmd == "stacking" && argc == 2) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &n)) return 1;
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a)) continue;
      // Name the frame by the role of the client inside it.
      std::vector<Window> inner;
      std::string role = role_of(d, children[i]);
      if (role.empty()) {
        Window rr = 0, pp = 0, *kids = nullptr;
        unsigned int k = 0;
        if (XQueryTree(d, children[i], &rr, &pp, &kids, &k)) {
          for (unsigned int j = 0; j < k && role.empty(); ++j) role = role_of(d, kids[j]);
          if (kids) XFree(kids);
        }
      }
      std::printf("0x%lx %s override_redirect=%d role=%s\n", children[i], map_state(a.map_state),
                  a.override_redirect ? 1 : 0, role.c_str());
    }
    if (children) XFree(children);
    return 0;
  }
  if (cmd == "close" && argc == 3) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = parse_window(argv[2]);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
  }
  return usage();
}
