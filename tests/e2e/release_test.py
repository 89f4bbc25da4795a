"""The program users run (`make run` starts build/velix) carries no test hook:
neither the automation socket nor the panic switch is in it, setting their
variables changes nothing, and its pages have no measuring hook."""

import unittest

from desktop import BUILD, RELEASE, VELIX, Desktop, Velix

HOOKS = (b"VELIX_TEST_AUTOMATION", b"VELIX_TEST_PANIC")


@unittest.skipUnless(RELEASE.exists() and VELIX.exists(), "velix and velix_test are not built")
class ReleaseBuildTest(unittest.TestCase):
    def test_only_the_test_build_names_the_hooks(self):
        release = RELEASE.read_bytes()
        test_build = VELIX.read_bytes()
        for name in HOOKS:
            self.assertNotIn(name, release, name)
            self.assertIn(name, test_build, name)

    def test_only_the_test_build_pages_have_the_measuring_hook(self):
        # The pages are compressed inside the programs; these are what went in.
        def overlay_script(dist):
            scripts = [p.read_text() for p in (BUILD / dist).rglob("*.js")]
            self.assertTrue(scripts, dist)
            return "\n".join(scripts)
        self.assertNotIn("__velixBench", overlay_script("web-dist"))
        self.assertIn("__velixBench", overlay_script("web-test-dist"))

    def test_release_build_ignores_the_hook_variables(self):
        with Desktop(start=71) as desktop:
            velix = Velix(desktop, binary=RELEASE, extra_env={"VELIX_TEST_PANIC": "1"})
            self.addCleanup(velix.cleanup)
            velix.start()
            velix.wait_trace("setup: complete", timeout=60)
            self.assertIsNone(velix.proc.poll(), velix.stderr())
            self.assertFalse(velix.automation_path.exists())
            self.assertFalse(velix.crash_path.exists())


if __name__ == "__main__":
    unittest.main()
