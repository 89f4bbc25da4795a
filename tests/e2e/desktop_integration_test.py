"""Desktop integration on a real X server: one running copy per display, and
start at login through the settings window's commands."""

import shlex
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402


def invoke(velix, window, cmd, **args):
    return velix.request(window, {"kind": "invoke", "cmd": cmd, "args": args})


def desktop_exec(entry_text):
    """The argument list of an entry's Exec line (after the value's own escapes)."""
    for line in entry_text.splitlines():
        if line.startswith("Exec="):
            value = line[len("Exec="):].replace("\\\\", "\\")
            return shlex.split(value.replace("%%", "%"))
    raise AssertionError(f"no Exec line in {entry_text!r}")


class DesktopIntegrationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(start=60)
        cls.velix = Velix(cls.desktop).start()
        try:
            # Generous: a loaded machine can take long to start the web processes.
            cls.velix.wait_trace("setup: complete", timeout=120)
            cls.velix.wait_console("[overlay] overlay script loaded", timeout=120)
        except AssertionError:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.velix.cleanup()
        cls.desktop.close()

    def main_state(self):
        wid = wait_until(lambda: self.desktop.window_by_role("main"), what="settings window")
        return self.desktop.attrs(wid).get("map_state")

    def later_start(self, argv=(str(VELIX),)):
        """Starts another copy in the same session; returns the finished process."""
        env = dict(self.velix.env)
        env.pop("VELIX_TEST_AUTOMATION", None)
        return subprocess.run(list(argv), env=env, capture_output=True, text=True, timeout=90)

    def test_a_second_start_shows_the_running_settings_window_and_exits_zero(self):
        self.velix.window_op("main", "hide")
        wait_until(lambda: self.main_state() == "unmapped", what="settings window hidden")
        overlays = self.desktop.xprobe("find-role", "overlay", check=False).splitlines()

        later = self.later_start()
        self.assertEqual(later.returncode, 0, later.stderr)
        self.assertIn("already running", later.stdout)
        wait_until(lambda: self.main_state() == "viewable", what="settings window shown")
        self.assertIsNone(self.velix.proc.poll())

        # Nothing of a second copy: one settings window, the same overlays, and the
        # first copy's trace log kept whole.
        self.assertEqual(len(self.desktop.xprobe("find-role", "main").splitlines()), 1)
        self.assertEqual(self.desktop.xprobe("find-role", "overlay", check=False).splitlines(), overlays)
        trace = self.velix.trace()
        self.assertEqual(trace.count("=== Velix starting ==="), 1)
        self.assertIn("instance: a second start asked for the settings window", trace)

    def test_start_at_login_writes_reads_and_removes_the_autostart_entry(self):
        entry = self.velix.home / "config" / "autostart" / "velix.desktop"
        self.assertEqual(invoke(self.velix, "main", "get_autostart"), {"enabled": False})

        self.assertEqual(invoke(self.velix, "main", "set_autostart", enabled=True), {"enabled": True})
        argv = desktop_exec(entry.read_text())
        self.assertEqual(argv, [str(VELIX.resolve()), "--background"])
        if shutil.which("desktop-file-validate"):
            checked = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(invoke(self.velix, "main", "get_autostart"), {"enabled": True})

        # What the session would run at login: with Velix running it only hands over.
        later = self.later_start(argv)
        self.assertEqual(later.returncode, 0, later.stderr)

        # Overlay pages may not touch the session.
        with self.assertRaises(EvalError) as refused:
            invoke(self.velix, "overlay", "set_autostart", enabled=False)
        self.assertIn("command set_autostart not allowed by the window's permissions", str(refused.exception))
        self.assertTrue(entry.exists())

        # The page sees what is on disk.
        entry.unlink()
        self.assertEqual(invoke(self.velix, "main", "get_autostart"), {"enabled": False})
        invoke(self.velix, "main", "set_autostart", enabled=True)
        self.assertEqual(invoke(self.velix, "main", "set_autostart", enabled=False), {"enabled": False})
        self.assertFalse(entry.exists())


if __name__ == "__main__":
    unittest.main()
