"""The Debian package and `make install`: what they put where, the package's
runtime dependencies, and the installed program started from its launcher on a
test desktop, then removed again.

The package under test is $VELIX_DEB (`make test-package` builds it first)."""

import configparser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import Desktop, Velix, wait_until  # noqa: E402

DEB = Path(os.environ.get("VELIX_DEB", ""))
RELEASE = Path(os.environ.get("VELIX_RELEASE_BUILD", ROOT / "build" / "release"))
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FILES = {
    "usr/bin/velix",
    "usr/lib/velix/web-extensions/velix-frames.so",
    "usr/share/applications/velix.desktop",
    "usr/share/doc/velix/README.md",
    "usr/share/doc/velix/copyright",
    "usr/share/doc/velix/changelog.gz",
    "usr/share/man/man1/velix.1.gz",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/velix.png" for n in ICON_SIZES),
    *(f"usr/share/gnome-shell/extensions/velix-pointer@velix.io/{f}"
      for f in ("metadata.json", "extension.js")),
}
# What the program loads at run time, by Debian package.
RUNTIME_LIBRARIES = ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libayatana-appindicator3-1", "libbrotli1")
TEST_HOOKS = (b"VELIX_TEST_AUTOMATION", b"VELIX_TEST_PANIC", b"VELIX_TEST_PAGE_RELEASE_MS")


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw).stdout


def png_size(path):
    data = path.read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", data[16:24])


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(path)
    return entry["Desktop Entry"]


def dependency_satisfied(group):
    """One alternative of a Depends group is installed here in a fitting version."""
    for alternative in group.split("|"):
        name, _, constraint = alternative.strip().partition(" ")
        name = name.split(":")[0]
        q = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", name], capture_output=True, text=True)
        if q.returncode or not q.stdout.startswith("install ok installed"):
            continue
        if not constraint:
            return True
        op, version = constraint.strip("()").split()
        if subprocess.run(["dpkg", "--compare-versions", q.stdout.split()[-1], op, version]).returncode == 0:
            return True
    return False


@unittest.skipUnless(DEB.is_file(), "no package built (make test-package builds one)")
class PackageTest(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="velix-package-"))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_lintian_reports_no_error_and_no_warning(self):
        # Lintian is part of what `make test-package` needs: without it the
        # test fails rather than passing unchecked.
        done = subprocess.run(["lintian", "--tag-display-limit", "0", str(DEB)], capture_output=True, text=True)
        tags = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(tags, [], done.stdout + done.stderr)
        self.assertNotIn(done.returncode, (1, 2), done.stdout + done.stderr)

    def test_licence_and_manual_page(self):
        root = self.tmp / "x"
        run(["dpkg-deb", "-x", str(DEB), str(root)])
        copyright = (root / "usr/share/doc/velix/copyright").read_text()
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("Copyright: 2026 the Velix developers", copyright)
        self.assertIn("License: Expat", copyright)
        self.assertIn("Copyright (c) 2026 the Velix developers", (ROOT / "LICENSE").read_text())
        page = run(["man", "-l", "-Tutf8", str(root / "usr/share/man/man1/velix.1.gz")],
                   env={**os.environ, "MANWIDTH": "80"})
        # Bold and underline come as overstrikes.
        page = re.sub(".\x08", "", page)
        self.assertIn("velix [--background]", page)

    def test_control_fields_and_runtime_dependencies(self):
        fields = {f: run(["dpkg-deb", "-f", str(DEB), f]).strip() for f in ("Package", "Version", "Architecture", "Depends")}
        self.assertEqual(fields["Package"], "velix")
        self.assertEqual(fields["Version"], "0.1.0")
        self.assertEqual(fields["Architecture"], run(["dpkg", "--print-architecture"]).strip())
        groups = [g.strip() for g in fields["Depends"].split(",")]
        names = {g.split()[0] for g in groups}
        for library in RUNTIME_LIBRARIES:
            self.assertIn(library, names)
        # Nothing a build needs: no -dev package, no compiler, no test tools.
        self.assertFalse([n for n in names if n.endswith("-dev") or n in ("xvfb", "chromium", "nodejs")], names)
        # Every dependency is met on this Debian system, so installing it here works.
        self.assertEqual([g for g in groups if not dependency_satisfied(g)], [])

    def test_contents_modes_and_no_test_hooks(self):
        listing = run(["dpkg-deb", "-c", str(DEB)]).splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files[name.removeprefix("./")] = mode
        self.assertEqual(set(files), FILES)
        self.assertEqual(files["usr/bin/velix"], "-rwxr-xr-x")
        self.assertEqual({m for f, m in files.items() if f != "usr/bin/velix"}, {"-rw-r--r--"})

        root = self.tmp / "x"
        run(["dpkg-deb", "-x", str(DEB), str(root)])
        # GNOME Shell finds an extension by its folder, which must be its uuid.
        extension = root / "usr/share/gnome-shell/extensions/velix-pointer@velix.io"
        metadata = json.loads((extension / "metadata.json").read_text())
        self.assertEqual(metadata["uuid"], extension.name)
        self.assertIn("43", metadata["shell-version"])
        binary = (root / "usr/bin/velix").read_bytes()
        for hook in TEST_HOOKS:
            self.assertNotIn(hook, binary)
        for n in ICON_SIZES:
            self.assertEqual(png_size(root / f"usr/share/icons/hicolor/{n}x{n}/apps/velix.png"), (n, n))
        self.assertIn("## Install", (root / "usr/share/doc/velix/README.md").read_text())

        entry = read_entry(root / "usr/share/applications/velix.desktop")
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Velix")
        self.assertEqual(entry["Exec"], "velix")
        self.assertEqual(entry["Icon"], "velix")
        self.assertEqual(entry["Terminal"], "false")
        self.assertIn("Utility", entry["Categories"].split(";"))
        self.assertTrue(entry["Comment"])
        if shutil.which("desktop-file-validate"):
            run(["desktop-file-validate", str(root / "usr/share/applications/velix.desktop")])

    def test_installs_starts_from_its_launcher_and_removes_cleanly(self):
        # A root of our own with an empty package database: the system stays as it is.
        root = self.tmp / "root"
        admin = root / "var/lib/dpkg"
        for d in ("info", "updates", "triggers"):
            (admin / d).mkdir(parents=True)
        (admin / "status").touch()
        dpkg = ["dpkg", f"--root={root}", "--force-script-chrootless", "--force-depends"]
        if os.geteuid() != 0:
            dpkg.append("--force-not-root")
        run([*dpkg, "-i", str(DEB)])
        self.assertIn("install ok installed", run(["dpkg-query", f"--admindir={admin}", "-W", "-f=${Status}", "velix"]))
        listed = set(run(["dpkg-query", f"--admindir={admin}", "-L", "velix"]).splitlines())
        self.assertTrue({"/" + f for f in FILES} <= listed)

        # Started as the launcher says, on a composited desktop.
        entry = read_entry(root / "usr/share/applications/velix.desktop")
        with Desktop(start=70) as desktop:
            velix = Velix(desktop, automation=False)
            velix.env["PATH"] = f"{root / 'usr/bin'}:{velix.env['PATH']}"
            program = shutil.which(entry["Exec"], path=velix.env["PATH"])
            self.assertEqual(Path(program), root / "usr/bin/velix")
            try:
                with open(velix.stderr_path, "wb") as err:
                    velix.proc = subprocess.Popen([entry["Exec"]], env=velix.env, stdout=subprocess.DEVNULL,
                                                  stderr=err, start_new_session=True)
                velix.wait_trace("setup: complete", timeout=60)
                wait_until(lambda: desktop.window_by_role("main"), 30, what="settings window")
                wait_until(lambda: desktop.window_by_role("overlay"), 30, what="overlay window")
                self.assertIsNone(velix.proc.poll(), velix.stderr())
                self.assertNotIn("VELIX PANIC", velix.stderr())
                # The installed program finds its web process module.
                self.assertIn("overlay frames: over their own socket", velix.stderr())
            finally:
                velix.cleanup()

        run([*dpkg, "--purge", "velix"])
        self.assertEqual([p for p in root.rglob("*") if p.is_file() and admin not in p.parents], [])
        q = subprocess.run(["dpkg-query", f"--admindir={admin}", "-W", "velix"], capture_output=True, text=True)
        self.assertNotEqual(q.returncode, 0)


@unittest.skipUnless((RELEASE / "velix").is_file(), "no release build (make release)")
class InstallTest(unittest.TestCase):
    """`make install` and `make uninstall` with DESTDIR and PREFIX."""

    def setUp(self):
        self.dest = Path(tempfile.mkdtemp(prefix="velix-install-"))

    def tearDown(self):
        shutil.rmtree(self.dest, ignore_errors=True)

    def script(self, *args, env=None):
        return subprocess.run([str(ROOT / "packaging/install.sh"), *args], capture_output=True, text=True,
                              env=env)

    def test_installs_the_extension_form_of_the_gnome_shell_it_is_for(self):
        # GNOME Shell 45 loads extensions as ES modules; older shells cannot.
        for version, module in (("43", False), ("44", False), ("45", True), ("48", True)):
            with self.subTest(version=version):
                env = dict(os.environ, GNOME_SHELL_VERSION=version)
                done = self.script("install", str(RELEASE), str(self.dest), "/usr", env=env)
                self.assertEqual(done.returncode, 0, done.stderr)
                extension = self.dest / "usr/share/gnome-shell/extensions/velix-pointer@velix.io"
                metadata = json.loads((extension / "metadata.json").read_text())
                self.assertIn(version, metadata["shell-version"])
                self.assertEqual("export default class" in (extension / "extension.js").read_text(), module)
                shutil.rmtree(self.dest / "usr")

    def test_install_and_uninstall_under_a_prefix(self):
        for prefix, exec_line in (("/usr/local", "velix"), ("/opt/velix", "/opt/velix/bin/velix")):
            with self.subTest(prefix=prefix):
                done = self.script("install", str(RELEASE), str(self.dest), prefix)
                self.assertEqual(done.returncode, 0, done.stderr)
                base = self.dest / prefix.lstrip("/")
                installed = {str(p.relative_to(base)) for p in base.rglob("*") if p.is_file()}
                self.assertEqual(installed, {f.removeprefix("usr/") for f in FILES
                                             if "copyright" not in f and "changelog" not in f}
                                 | {"share/doc/velix/LICENSE"})
                self.assertTrue(os.access(base / "bin/velix", os.X_OK))
                self.assertEqual(read_entry(base / "share/applications/velix.desktop")["Exec"], exec_line)

                # Something else in the same folders stays.
                (base / "share/applications/other.desktop").write_text("[Desktop Entry]\n")
                done = self.script("uninstall", str(self.dest), prefix)
                self.assertEqual(done.returncode, 0, done.stderr)
                left = [str(p.relative_to(base)) for p in base.rglob("*") if p.is_file()]
                self.assertEqual(left, ["share/applications/other.desktop"])

    def test_refuses_a_prefix_it_cannot_write_into_a_launcher(self):
        for prefix in ("relative/path", "/opt/my apps", "/opt/a|b"):
            done = self.script("install", str(RELEASE), str(self.dest), prefix)
            self.assertEqual(done.returncode, 2, prefix)
            self.assertIn("PREFIX must be an absolute path", done.stderr)
        self.assertEqual(list(self.dest.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
