"""The hotkey in a KDE Plasma Wayland session: headless KWin with its global
shortcuts and the desktop portal (xdg-desktop-portal with its KDE backend).
Velix takes the combination through the portal's GlobalShortcuts, so it works
while a native Wayland window has the keyboard, where XWayland sees no keys."""

import shutil
import subprocess
import unittest
from pathlib import Path

from desktop import VELIX, Velix, wait_until
from kwin_test import try_eval
from wayland_desktop import DBusError, KWinSession, kwin_available, stop

PORTAL = Path("/usr/libexec/xdg-desktop-portal")
KDE_PORTAL = Path("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde")

# Linux input codes of the keys pressed.
CTRL, ALT, SHIFT, KEY_T, KEY_A = 29, 56, 42, 20, 30
HOTKEY = (CTRL, ALT, SHIFT, KEY_T)

HOTKEY_NOTICE = """
return document.querySelector('[data-testid="hotkey-notice"]')?.textContent.trim() ?? "";
"""


def portal_available():
    return kwin_available() and PORTAL.exists() and KDE_PORTAL.exists()


def start_portals(session):
    """The KDE backend first (on XWayland: Debian's Qt has no Wayland plugin
    without qtwayland5), then the portal that finds it on the bus."""
    log = open(session.dir / "portal.log", "wb")
    procs = []
    try:
        procs.append(subprocess.Popen([str(KDE_PORTAL)], env=dict(session.env, QT_QPA_PLATFORM="xcb"),
                                      stdout=log, stderr=subprocess.STDOUT, start_new_session=True))
        wait_until(lambda: has_owner(session, "org.freedesktop.impl.portal.desktop.kde"), 60,
                   what="the KDE portal backend on the bus")
        procs.append(subprocess.Popen([str(PORTAL)], env=session.env, stdout=log,
                                      stderr=subprocess.STDOUT, start_new_session=True))
        wait_until(lambda: shortcuts_version(session), 60,
                   what="the portal's GlobalShortcuts")
    except BaseException:
        for proc in reversed(procs):
            stop(proc)
        raise
    finally:
        log.close()
    session.procs.extend(procs)


def has_owner(session, name):
    return session.dbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", "(s)", [name])[0]


def shortcuts_version(session):
    try:
        return session.dbus_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.DBus.Properties", "Get", "(ss)",
                                 ["org.freedesktop.portal.GlobalShortcuts", "version"])
    except DBusError:
        return None


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(portal_available() and shutil.which("dbus-daemon"),
                     "kwin_wayland, the input helper, xdg-desktop-portal or "
                     "xdg-desktop-portal-kde is missing")
class KWinPortalHotkeyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = KWinSession(global_shortcuts=True)
        try:
            start_portals(cls.session)
            cls.native = cls.session.native_window(800, 500)
            cls.keyboard = cls.session.pointer()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def press(self, *codes):
        for code in codes:
            self.keyboard.key(code, True)
        for code in reversed(codes):
            self.keyboard.key(code, False)

    def keys_seen(self):
        return [w[1] for w in list(self.native.lines) if w[0] == "key"]

    def focus_native(self):
        """Clicks the native window until a plain key reaches it: it has the keyboard."""
        def focused():
            count = len(self.keys_seen())
            self.keyboard.move(640, 360)
            self.keyboard.click()
            self.press(KEY_A)
            try:
                return wait_until(lambda: "a" in self.keys_seen()[count:], 2)
            except AssertionError:
                return False  # not yet: click again

        wait_until(focused, 60, 0, what="the native window's keyboard focus")

    def overlays(self, velix):
        return velix.request("main", {"kind": "invoke", "cmd": "get_overlay_status", "args": {}})

    def test_the_hotkey_works_while_a_native_window_has_the_keyboard(self):
        velix = Velix(self.session)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace("setup: complete", timeout=90)
        velix.wait_settings_page(60)
        velix.wait_trace("hotkey: Ctrl+Alt+Shift+T registered through the desktop portal", 60)

        # The session kind says the hotkey is global, and the System card
        # shows no X11-focus notice.
        self.assertEqual(velix.request("main", {"kind": "invoke", "cmd": "get_session_kind",
                                                "args": {}}),
                         {"kind": "wayland", "hotkeyGlobal": True})
        wait_until(lambda: try_eval(velix, "main", HOTKEY_NOTICE) == "", 30,
                   what="the System card without the hotkey notice")

        velix.window_op("main", "hide")
        self.focus_native()
        self.press(*HOTKEY)
        wait_until(lambda: not self.overlays(velix)["enabled"], 30, what="the overlays off")
        wait_until(lambda: not any(w["visible"] for w in self.overlays(velix)["windows"]), 30,
                   what="every overlay hidden")
        # The key went to the desktop's shortcut, not to the window that has
        # the keyboard.
        self.assertFalse({"t", "T"} & set(self.keys_seen()))
        self.press(*HOTKEY)
        wait_until(lambda: self.overlays(velix)["enabled"], 30, what="the overlays on")
        wait_until(lambda: all(w["visible"] for w in self.overlays(velix)["windows"]), 30,
                   what="every overlay back")
        trace = velix.trace()
        self.assertIn("hotkey: pressed, switching the overlays off", trace)
        self.assertIn("hotkey: pressed, switching the overlays on", trace)


if __name__ == "__main__":
    unittest.main()
