"""A KDE Plasma Wayland session: headless KWin with XWayland. Velix runs on XWayland,
a native Wayland window fills part of the screen, and KWin's own pointer moves over
it. XWayland's pointer stops at the native window's edge; KWin's, sent by the
script Velix loads into it, does not."""

import time
import unittest

from desktop import ROOT, VELIX, EvalError, Velix, wait_until
from wayland_desktop import DBusError, KWinSession, kwin_available, move_and_wait, native_origin

# Records every event a page receives (as in messaging_test).
RECORD = """
if (!window.__recording) {
  window.__events = [];
  window.__recording = true;
  let inner = globalThis.__velixDispatch;
  const wrapper = (name, payload) => {
    window.__events.push([name, payload]);
    return inner?.(name, payload);
  };
  Object.defineProperty(globalThis, "__velixDispatch", {
    configurable: true,
    get: () => wrapper,
    set: (f) => { inner = f; },
  });
}
return true;
"""

NATIVE_W, NATIVE_H = 800, 500


def try_eval(velix, window, script):
    try:
        return velix.eval(window, script)
    except EvalError:
        return None  # the page is not loaded yet


def overlay_moves(velix, window):
    got = try_eval(velix, window, "return window.__events ?? null;")
    if got is None:
        try_eval(velix, window, RECORD)
        return []
    return [(e[1]["x"], e[1]["y"]) for e in got if e[0] == "cursor-move"]


class KWinNativeWindowCase(unittest.TestCase):
    """A KWin session with the native window and KWin's pointer, shared by a
    class's tests. Points given to the pointer are KWin's logical ones; the
    feed's positions and the screenshots are in the output's pixels, `scale`
    times as many."""

    scale = 1

    @classmethod
    def setUpClass(cls):
        cls.session = KWinSession(scale=cls.scale)
        try:
            cls.native = cls.session.native_window(NATIVE_W, NATIVE_H)
            cls.pointer = cls.session.pointer()
            cls.origin = cls._native_origin()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    @classmethod
    def _native_origin(cls):
        # An 800 x 500 window on 1280 x 720 always holds the two points.
        return native_origin(cls.native, cls.pointer)

    def start_velix(self, **env):
        velix = Velix(self.session, extra_env=env)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace("setup: complete", timeout=90)
        velix.wait_settings_page(60)
        # The settings window is an X11 window: out of the pointer's way. It is gone
        # once the native window gets the pointer where the settings window was.
        velix.window_op("main", "hide")
        wait_until(lambda: self._try(velix, "overlay", RECORD), 60, 0.2, what="the overlay page")
        self.park_over_native()
        # From here on, only what the pointer does over the native window.
        try_eval(velix, "overlay", "if (window.__events) window.__events.length = 0; return true;")
        return velix

    def park_over_native(self):
        """Moves the pointer to the screen's centre (over the native window, and where
        the settings window opens) until the native window sees it there: KWin may
        route a move or two to the settings window while it goes away."""
        step = [0]

        def parked():
            step[0] += 1
            x, y = 640 + step[0] % 2, 360
            count = len(self.native.events("motion"))
            self.pointer.move(x, y)
            local = (x - self.origin[0], y - self.origin[1])
            try:
                return wait_until(lambda: local in self.native.events("motion")[count:], 2)
            except AssertionError:
                return False  # not there yet: move again

        wait_until(parked, 60, 0, what="the native window's motion at the centre")

    @staticmethod
    def _try(velix, window, script):
        try:
            return velix.eval(window, script)
        except EvalError:
            return None

    @staticmethod
    def moves(velix, window="overlay"):
        """The positions of an overlay page's cursor-move events so far. A page
        loaded again (the overlay window made anew) starts recording again."""
        return overlay_moves(velix, window)

    def path_over_native(self):
        """Points well inside the native window, in the compositor's coordinates."""
        ox, oy = self.origin
        return [(ox + 100 + 60 * i, oy + 120 + 25 * i) for i in range(8)]

    def physical(self, x, y):
        return x * self.scale, y * self.scale

    def sweep(self, velix, path, expect_seen):
        """Moves the pointer along `path`, one point at a time. With `expect_seen`
        each point must come out of the cursor feed (in the output's pixels)
        before the next move; otherwise the feed's own later positions are
        returned for checking."""
        for x, y in path:
            self.pointer.move(x, y)
            if expect_seen:
                wait_until(lambda p=self.physical(x, y): p in self.moves(velix), 20,
                           what=f"cursor-move at {self.physical(x, y)} for {(x, y)}")
        return self.moves(velix)

    def _orb_near(self, x, y, radius=100):
        """The screenshot when it shows the trail within `radius` of the logical
        point: pixels unlike the native window's plain background there. (At
        rest the orb may hang on its leash some way from the pointer.)"""
        shot = self.session.screenshot()
        k = self.scale
        background = shot.pixel(k * (self.origin[0] + 5), k * (self.origin[1] + NATIVE_H - 5))
        changed = 0
        for py in range(k * (y - radius), k * (y + radius) + 1, 2 * k):
            for px in range(k * (x - radius), k * (x + radius) + 1, 2 * k):
                if sum(abs(a - b) for a, b in zip(shot.pixel(px, py), background)) > 60:
                    changed += 1
        return shot if changed >= 20 else None

    def save(self, shot, name):
        out = ROOT / "build" / "test-results" / "kwin"
        out.mkdir(parents=True, exist_ok=True)
        shot.save_png(out / name)


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(kwin_available(), "kwin_wayland, dbus-daemon, Xwayland or the input helper "
                     "is missing")
class KWinPointerTest(KWinNativeWindowCase):

    def test_the_feed_follows_kwins_pointer_over_a_native_window(self):
        velix = self.start_velix()
        self.assertIn("cursor feed: pointer source: KWin script", velix.trace())
        # The overlays are layer-shell surfaces and the settings window is off
        # the path: XWayland alone could not see these points.
        self.sweep(velix, self.path_over_native(), expect_seen=True)

    def test_without_the_compositor_source_the_feed_freezes_over_a_native_window(self):
        velix = self.start_velix(VELIX_TEST_COMPOSITOR_POINTER="off")
        self.assertIn("cursor feed: pointer source: XWayland", velix.trace())
        # XWayland keeps the last position it saw over an X11 window; the feed
        # sends it again while the pointer rests.
        stale = set(wait_until(lambda: self.moves(velix), 20, what="the feed's resting position"))
        path = self.path_over_native()
        self.sweep(velix, path, expect_seen=False)
        count = len(self.moves(velix))
        wait_until(lambda: len(self.moves(velix)) >= count + 2, 20,
                   what="cursor-move while the pointer rests")
        # The pointer crossed the native window; the feed never left where it was.
        self.assertLessEqual(set(self.moves(velix)), stale)
        self.assertLess(len(stale & set(path)), len(path))

    def test_a_pointer_call_from_another_client_is_refused(self):
        velix = self.start_velix()
        name = wait_until(lambda: self._velix_bus_name(velix), 30, what="Velix's bus name")
        with self.assertRaises(DBusError) as refused:
            self.session.dbus_call(name, "/io/velix/Pointer", "io.velix.Pointer", "Move",
                                   "(iiii)", (11, 22, 1280, 720))
        self.assertIn("only the compositor", str(refused.exception))
        velix.wait_trace("cursor feed: refused 1 call(s) from other clients")
        # The compositor's own calls still come through, and the refused point
        # never reached the pages.
        x, y = self.path_over_native()[0]
        self.sweep(velix, [(x, y)], expect_seen=True)
        self.assertNotIn((11, 22), self.moves(velix))

    def test_native_window_under_the_overlay_keeps_the_pointer_and_the_trail_follows(self):
        velix = self.start_velix()
        presses, releases = len(self.native.events("press")), len(self.native.events("release"))
        ox, oy = self.origin
        path = self.path_over_native()
        for x, y in path:
            move_and_wait(self.native, self.pointer, self.origin, x, y)
        self.pointer.click()
        wait_until(lambda: len(self.native.events("press")) > presses
                   and len(self.native.events("release")) > releases, 20,
                   what="the native window's click")
        self.assertIn("[shell] overlays: layer-shell surfaces on the Wayland display",
                      velix.stderr())
        self.assertEqual(self.native.events("press")[-1], (path[-1][0] - ox, path[-1][1] - oy))
        # The overlay page got the pointer where it rests, and draws the orb there,
        # over the native window, in KWin's own picture of the screen.
        x, y = path[-1]
        wait_until(lambda: (x, y) in self.moves(velix), 20, what="the overlay's cursor")
        shot = wait_until(lambda: self._orb_near(x, y), 60, 0.2, what="the orb in a screenshot")
        self.save(shot, "trail-over-native-window.png")

    def _velix_bus_name(self, velix):
        """The unique name KWin's script calls: it is written into the script."""
        for script in velix.tmp.glob("velix-pointer-*.js"):
            text = script.read_text()
            start = text.find('callDBus("') + len('callDBus("')
            return text[start:text.index('"', start)]
        return None


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(kwin_available(), "kwin_wayland, dbus-daemon, Xwayland or the input helper "
                     "is missing")
class KWinScaleTwoTest(KWinNativeWindowCase):
    """One output of 2560 x 1440 pixels at scale 2: KWin's logical desktop and
    XWayland's screen are 1280 x 720, the overlay a surface drawn at scale 2."""

    scale = 2

    def test_the_feed_gives_the_outputs_pixels_and_the_orb_is_drawn_under_the_pointer(self):
        velix = self.start_velix()
        self.assertIn("cursor feed: pointer source: KWin script", velix.trace())
        self.assertEqual(
            velix.eval("overlay", "return [innerWidth, innerHeight, devicePixelRatio];"),
            [1280, 720, 2])
        self.assertEqual(velix.window_op("overlay", "outerPosition"), {"x": 0, "y": 0})
        self.assertEqual(velix.window_op("overlay", "innerSize"), {"width": 2560, "height": 1440})
        path = self.path_over_native()
        self.sweep(velix, path, expect_seen=True)
        # Every position the feed sent lies on the output, none at KWin's
        # logical value (the lower-right points of the path would be there).
        moves = self.moves(velix)
        self.assertTrue(all(0 <= x < 2560 and 0 <= y < 1440 for x, y in moves), moves)
        self.assertFalse(set(moves) & set(path[1:]), moves)
        x, y = path[-1]
        shot = wait_until(lambda: self._orb_near(x, y), 60, 0.2,
                          what="the orb under the pointer in a screenshot")
        self.save(shot, "scale-2-trail-over-native-window.png")


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(kwin_available(), "kwin_wayland, dbus-daemon, Xwayland or the input helper "
                     "is missing")
class KWinTwoMonitorsTest(unittest.TestCase):
    """Two outputs side by side: each gets its overlay, and KWin's logical
    coordinates come out as the host's, from the primary monitor's corner."""

    def test_the_trail_follows_the_pointer_onto_the_second_monitor(self):
        session = KWinSession(outputs=2)
        self.addCleanup(session.close)
        pointer = session.pointer()
        velix = Velix(session)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace("setup: complete", timeout=90)
        velix.wait_settings_page(60)
        velix.window_op("main", "hide")
        wait_until(lambda: try_eval(velix, "overlay-1", RECORD), 60, 0.2,
                   what="the second overlay's page")
        self.assertIn("cursor feed: pointer source: KWin script", velix.trace())
        position = wait_until(lambda: self._window_op(velix, "overlay-1", "outerPosition"), 30,
                              what="the second overlay's position")
        self.assertEqual(position, {"x": 1280, "y": 0})
        self.assertEqual(velix.eval("overlay-1", "return [innerWidth, innerHeight];"), [1280, 720])
        x, y = 1280 + 400, 300
        for step in range(5):
            pointer.move(x - 40 + 10 * step, y)
        wait_until(lambda: (x, y) in overlay_moves(velix, "overlay-1"), 20,
                   what="the second overlay's cursor")

        def orb():
            shot = session.screenshot()
            shot.save_png(ROOT / "build" / "test-results" / "kwin" / "second-monitor.png")
            # Around the pointer, all on the second monitor, whose desktop is black;
            # at rest the orb may hang on its leash some way from the pointer.
            lit = sum(1 for py in range(y - 100, y + 101, 2) for px in range(x - 100, x + 101, 2)
                      if sum(shot.pixel(px, py)) > 90)
            return shot if lit >= 20 else None

        wait_until(orb, 60, 0.2, what="the orb on the second monitor in a screenshot")


    @staticmethod
    def _window_op(velix, window, op):
        try:
            return velix.window_op(window, op)
        except EvalError:
            return None  # the page is loading again


if __name__ == "__main__":
    unittest.main()
