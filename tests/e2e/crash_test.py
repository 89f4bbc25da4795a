"""Desktop end-to-end tests of the crash and fatal-error records: the real program
killed by a signal from outside, and stopped by a failed invariant through its
test hook (VELIX_TEST_PANIC=1)."""

import re
import signal
import unittest

from desktop import Desktop, Velix, wait_until

SETUP_DONE = "setup: complete, cursor polling + watchdog started"

NATIVE_RECORD = re.compile(
    r"VELIX NATIVE CRASH \(SEH Exception\)\n"
    r"Exception: ACCESS_VIOLATION \(code 0xC0000005\)\n"
    r"Address:   0x[0-9A-F]{16}\n"
    r"Thread ID: [0-9]+ \(read address 0x0000000000000000\)\n"
    r"=================\n"
)
STAMP = r"\[\d+\.\d{3}s\] "


class CrashRecords(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(start=20)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def velix(self, **env):
        velix = Velix(self.desktop, extra_env=env, automation=False)
        self.addCleanup(velix.cleanup)
        return velix

    def test_segv_from_outside_leaves_a_record_that_survives_a_restart(self):
        velix = self.velix()
        velix.start()
        velix.wait_trace(SETUP_DONE)
        velix.signal(signal.SIGSEGV)
        # The record is written, then the signal takes its usual course.
        self.assertEqual(velix.wait(), -signal.SIGSEGV)

        crash = velix.crash_path.read_text()
        self.assertRegex(crash, r"\A" + NATIVE_RECORD.pattern + r"\Z")
        self.assertIn(crash + "\n", velix.stderr())
        trace = velix.trace()
        self.assertTrue(trace.startswith("["), trace[:80])
        self.assertRegex(trace, STAMP + re.escape(crash) + r"\n\Z")

        # A normal run leaves the crash log alone and starts a fresh trace log
        # (the old one also ends with the setup line, so wait for the record to go).
        velix.start()
        wait_until(
            lambda: SETUP_DONE in (t := velix.trace()) and "VELIX NATIVE CRASH" not in t,
            timeout=20,
            what="the second run's setup",
        )
        velix.stop()
        self.assertEqual(velix.crash_path.read_text(), crash)
        trace = velix.trace()
        self.assertRegex(trace, r"\A" + STAMP + "=== Velix starting ===\n")
        self.assertEqual(trace.count("=== Velix starting ==="), 1)

    def test_fatal_error_leaves_a_panic_record_with_a_backtrace(self):
        velix = self.velix(VELIX_TEST_PANIC="1")
        velix.start()
        code = wait_until(lambda: velix.proc.poll(), timeout=30, what="the program to stop")
        self.assertNotEqual(code, 0)

        crash = velix.crash_path.read_text()
        lines = crash.splitlines()
        self.assertEqual(lines[0], "VELIX PANIC (c++ host)")
        self.assertRegex(lines[1], r"^panicked at host/app/test_hooks\.cpp:\d+:$")
        self.assertIn("VELIX_TEST_PANIC=1", lines[2])
        frames = lines[lines.index("--- backtrace ---") + 1 : -1]
        self.assertGreater(len(frames), 3)
        # Real frames with the host's own symbols (the binary exports them).
        self.assertTrue(any("check_test_panic_hook" in f for f in frames), frames)
        self.assertTrue(all(re.match(r"#\d+ ", f) for f in frames), frames)
        self.assertEqual(lines[-1], "=" * 17)
        self.assertTrue(crash.endswith("=================\n"))

        # In context at the end of the trace log, without a time stamp.
        trace = velix.trace()
        self.assertRegex(trace, r"\A" + STAMP + r"=== Velix starting ===\n")
        self.assertRegex(trace, r"\n" + re.escape(crash) + r"\Z")
        self.assertIn(crash + "\n", velix.stderr())


if __name__ == "__main__":
    unittest.main()
