// The shell's headers come first: Xlib defines macros (Status, Bool) that clash
// with them.
#include "platform/desktop.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "platform/x11.h"
// clang-format on
#undef Status
#include <poll.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

namespace velix::platform {

namespace {

// Xlib reports errors through one handler for the whole process, and GDK's
// ignores the errors of connections it did not open. This one notes the errors
// of the connections opened here and hands every other error to the handler
// that was there before.
class OwnErrors {
 public:
  // The handler is a plain function pointer with no user data, so it reaches the shared state
  // through this single instance.
  static OwnErrors& instance() {
    static OwnErrors errors;
    return errors;
  }
  // The first call installs the handler for the process; later calls only register their
  // connection. A key in the map is what marks a connection as opened here.
  void add(Display* display) {
    std::lock_guard lock(mutex_);
    if (!installed_) {
      previous_ = XSetErrorHandler(&OwnErrors::handle);
      installed_ = true;
    }
    codes_[display] = 0;
  }
  void remove(Display* display) {
    std::lock_guard lock(mutex_);
    codes_.erase(display);
  }
  // Sends what is queued, waits for the answers and returns the first error
  // that arrived since the last call, or 0.
  int sync_and_take(Display* display) {
    // Must run before the lock is taken: XSync delivers pending errors by calling handle() on this
    // thread, and handle() locks the same non-recursive mutex.
    XSync(display, False);
    std::lock_guard lock(mutex_);
    return std::exchange(codes_[display], 0);
  }

 private:
  static int handle(Display* display, XErrorEvent* event) {
    OwnErrors& self = instance();
    XErrorHandler previous = nullptr;
    {
      // The lock covers only the lookup. It is released before the previous handler runs, so
      // unrelated code is never called with the mutex held.
      std::lock_guard lock(self.mutex_);
      auto found = self.codes_.find(display);
      if (found != self.codes_.end()) {
        // Keeps the first code until sync_and_take() resets it to 0; later errors in the same
        // batch do not replace it.
        if (found->second == 0) found->second = event->error_code;
        return 0;
      }
      previous = self.previous_;
    }
    return previous != nullptr ? previous(display, event) : 0;
  }

  std::mutex mutex_;
  bool installed_ = false;
  XErrorHandler previous_ = nullptr;
  // Error code per connection opened here; 0 means no error since the last take.
  std::map<Display*, int> codes_;
};

// A connection of this file's own, with its errors caught.
class Connection {
 public:
  // A failed open leaves a null display, so callers check get() before using it.
  Connection() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) OwnErrors::instance().add(display_);
  }
  ~Connection() {
    if (display_ == nullptr) return;
    // Unregistered before closing, since the address may be reused by a later connection whose new
    // entry would otherwise be erased.
    OwnErrors::instance().remove(display_);
    XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  [[nodiscard]] Display* get() const { return display_; }

 private:
  Display* display_;
};

// Returns an empty string when the window has no class or cannot be read. Xlib allocates both hint
// strings, so each is freed here, including the unused name.
std::string window_class(Display* d, Window window) {
  XClassHint hint{nullptr, nullptr};
  std::string out;
  if (XGetClassHint(d, window, &hint) != 0) {
    if (hint.res_class != nullptr) out = hint.res_class;
  }
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return out;
}

// The X keysym name of a key of the text form.
std::string keysym_name(const std::string& key) {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"Space", "space"}, {"PageUp", "Prior"}, {"PageDown", "Next"}};
  // Letters become lower case, so "Q" gives "q". A name missing from the table passes through
  // unchanged and must already be a keysym name.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  }
  auto found = named.find(key);
  return found != named.end() ? found->second : key;
}

// Root and active-window property changes, layout changes and key presses all arrive on one
// connection. wait() sleeps until one comes and drains them, and active_window() then queries the
// current state and moves the property subscription to the window now active.
class X11DesktopWatcher final : public DesktopWatcher {
 public:
  X11DesktopWatcher(std::unique_ptr<Connection> connection, int wake_fd, std::string route)
      : connection_(std::move(connection)),
        wake_fd_(wake_fd),
        route_(std::move(route)),
        d_(connection_->get()),
        root_(DefaultRootWindow(d_)),
        active_atom_(XInternAtom(d_, "_NET_ACTIVE_WINDOW", False)),
        state_atom_(XInternAtom(d_, "_NET_WM_STATE", False)),
        fullscreen_atom_(XInternAtom(d_, "_NET_WM_STATE_FULLSCREEN", False)) {
    // A change of _NET_ACTIVE_WINDOW on the root arrives as a property event, which ends the sleep
    // in wait().
    XSelectInput(d_, root_, PropertyChangeMask);
    int error_base = 0;
    has_randr_ = XRRQueryExtension(d_, &randr_event_base_, &error_base) != 0;
    if (has_randr_) {
      XRRSelectInput(d_, root_,
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    update_primary_origin();
    (void)OwnErrors::instance().sync_and_take(d_);
  }

  std::optional<ActiveWindow> active_window() override {
    const auto active = x11::property_items(d_, root_, active_atom_, XA_WINDOW);
    const Window window = active.empty() ? None : static_cast<Window>(active[0]);
    // Subscribes before the state is read, so a change that comes after the read still wakes
    // wait().
    follow(window);
    if (window == None) return std::nullopt;

    ActiveWindow out;
    Window ignored_root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry places a window relative to its parent, which may be a window manager's frame.
    // Translating the window's corner (0, 0) overwrites x and y with root coordinates.
    const bool placed =
        XGetGeometry(d_, window, &ignored_root, &x, &y, &width, &height, &border, &depth) != 0 &&
        XTranslateCoordinates(d_, window, root_, 0, 0, &x, &y, &child) != 0;
    for (unsigned long atom : x11::property_items(d_, window, state_atom_, XA_ATOM)) {
      if (atom == fullscreen_atom_) out.fullscreen = true;
    }
    out.app_class = window_class(d_, window);
    // A window that went away meanwhile is no active window.
    if (OwnErrors::instance().sync_and_take(d_) != 0 || !placed) return std::nullopt;
    // With the primary monitor at root x 1920, a window at 2000 is reported at 80 and one at 100
    // at -1820.
    out.x = x - origin_x_;
    out.y = y - origin_y_;
    out.width = width;
    out.height = height;
    return out;
  }

  Status grab_hotkey(const std::optional<KeyCombo>& combo) override {
    // The old combination goes first, so after any failure below none is held.
    release();
    if (!combo) return {};
    const KeySym sym = XStringToKeysym(keysym_name(combo->key).c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d_, sym);
    if (code == 0) return Status::fail("no key " + combo->key + " on this keyboard");
    unsigned int mods = 0;
    if (combo->ctrl) mods |= ControlMask;
    if (combo->alt) mods |= Mod1Mask;
    if (combo->shift) mods |= ShiftMask;
    if (combo->super) mods |= Mod4Mask;
    const unsigned int num_lock = num_lock_mask();
    (void)OwnErrors::instance().sync_and_take(d_);
    // The same combination with NumLock and CapsLock on or off.
    const std::array<unsigned int, 4> variants = {0U, LockMask, num_lock, LockMask | num_lock};
    // A key grab matches the exact modifier state, hence one grab per lock state. Ctrl (4) with
    // CapsLock (2) and NumLock on Mod2 (16) needs masks 4, 6, 20 and 22.
    for (unsigned int extra : variants) {
      XGrabKey(d_, code, mods | extra, root_, False, GrabModeAsync, GrabModeAsync);
    }
    // Stored before the result is known, because release() uses these fields to undo whichever of
    // the four grabs succeeded.
    code_ = code;
    mods_ = mods;
    ignored_ = LockMask | num_lock;
    // XGrabKey returns no result of its own; a refusal comes back as an X error, which the sync
    // waits for.
    if (OwnErrors::instance().sync_and_take(d_) != 0) {
      release();
      return Status::fail(kHotkeyTaken);
    }
    return {};
  }

  int wait(std::chrono::milliseconds timeout) override {
    XFlush(d_);
    // Earlier round trips may have moved events from the socket into Xlib's queue, where poll()
    // would not see them, so it sleeps only when that queue is empty.
    if (XPending(d_) == 0) {
      // The second entry is passed only for a valid descriptor. It merely ends the sleep and is
      // not read here.
      std::array<pollfd, 2> fds = {pollfd{ConnectionNumber(d_), POLLIN, 0},
                                   pollfd{wake_fd_, POLLIN, 0}};
      (void)poll(fds.data(), wake_fd_ >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
    }
    int presses = 0;
    bool layout_changed = false;
    while (XPending(d_) > 0) {
      XEvent event;
      XNextEvent(d_, &event);
      // Lock bits are stripped before comparing: state 20 without 2 and 16 leaves 4, which equals
      // Ctrl.
      if (event.type == KeyPress && code_ != 0 && event.xkey.keycode == code_ &&
          (event.xkey.state & ~ignored_) == mods_) {
        ++presses;
      } else if (has_randr_ && event.type >= randr_event_base_) {
        // Extension event numbers lie above the core ones, so property events do not get here;
        // they have done their work by ending the sleep.
        layout_changed = true;
      }
    }
    // Done once after the queue is drained, so a burst of layout events costs one query.
    if (layout_changed) update_primary_origin();
    return presses;
  }

  [[nodiscard]] std::string hotkey_route() const override { return route_; }

 private:
  // Watches the active window's own properties too: going full-screen changes
  // its state, not the root's.
  void follow(Window window) {
    if (window == followed_) return;
    // Event masks are kept per client, so this leaves the application's own selection on its
    // window untouched.
    if (followed_ != None) XSelectInput(d_, followed_, NoEventMask);
    if (window != None) XSelectInput(d_, window, PropertyChangeMask);
    followed_ = window;
  }

  void release() {
    if (code_ == 0) return;
    // Rebuilds the four masks used for grabbing: with ignored_ at 18, removing LockMask (2) gives
    // back NumLock's 16.
    const std::array<unsigned int, 4> variants = {0U, LockMask, ignored_ & ~LockMask, ignored_};
    for (unsigned int extra : variants) {
      XUngrabKey(d_, code_, mods_ | extra, root_);
    }
    (void)OwnErrors::instance().sync_and_take(d_);
    code_ = 0;
  }

  // The modifier NumLock sets, which differs between keyboards.
  unsigned int num_lock_mask() {
    unsigned int mask = 0;
    const KeyCode num_lock = XKeysymToKeycode(d_, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(d_);
    if (map == nullptr) return Mod2Mask;
    // The map has eight rows of max_keypermod key codes, and the row number is the modifier's bit:
    // row 4 gives 16, Mod2Mask. Unused slots hold 0, so a keyboard without NumLock must skip the
    // search.
    for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
          mask = 1U << modifier;
        }
      }
    }
    XFreeModifiermap(map);
    return mask != 0 ? mask : Mod2Mask;
  }

  // The primary monitor is the RandR primary, else the first monitor listed, as
  // GDK chooses it: its top-left corner is the shell's origin.
  void update_primary_origin() {
    // Reset first, so that without RandR or a monitor the origin is the root's corner.
    origin_x_ = 0;
    origin_y_ = 0;
    if (!has_randr_) return;
    if (const auto origin = x11::primary_monitor_origin(d_, root_)) {
      origin_x_ = origin->first;
      origin_y_ = origin->second;
    }
  }

  // Declared before d_, root_ and the atoms, because members are initialized in declaration order
  // and those need the open connection.
  std::unique_ptr<Connection> connection_;
  int wake_fd_;
  std::string route_;
  Display* d_;
  Window root_;
  Atom active_atom_;
  Atom state_atom_;
  Atom fullscreen_atom_;
  Window followed_ = None;
  bool has_randr_ = false;
  int randr_event_base_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
  // 0 means no combination is held; mods_ and ignored_ count only while this is set.
  KeyCode code_ = 0;
  unsigned int mods_ = 0;
  unsigned int ignored_ = 0;
};

}  // namespace

Result<std::unique_ptr<DesktopWatcher>> open_x11_desktop_watcher(int wake_fd, std::string route) {
  auto connection = std::make_unique<Connection>();
  if (connection->get() == nullptr) {
    return Result<std::unique_ptr<DesktopWatcher>>::fail("cannot open the X display");
  }
  return std::unique_ptr<DesktopWatcher>(
      std::make_unique<X11DesktopWatcher>(std::move(connection), wake_fd, std::move(route)));
}

// A window that closes between the listing and the class query yields an empty name and is
// skipped.
Result<std::vector<std::string>> list_open_app_classes() {
  Connection connection;
  Display* d = connection.get();
  if (d == nullptr) return Result<std::vector<std::string>>::fail("cannot open the X display");
  const Window root = DefaultRootWindow(d);
  const Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  std::vector<std::string> classes;
  for (unsigned long window : x11::property_items(d, root, client_list, XA_WINDOW)) {
    std::string name = window_class(d, static_cast<Window>(window));
    if (!name.empty()) classes.push_back(std::move(name));
  }
  (void)OwnErrors::instance().sync_and_take(d);
  // unique() drops only adjacent duplicates, so sorting must come first.
  std::sort(classes.begin(), classes.end());
  classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
  return classes;
}

}  // namespace velix::platform
