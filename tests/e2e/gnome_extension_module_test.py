"""The GNOME Shell 45+ form of the Velix extension, which this machine's shell
(43) cannot load: it must parse as an ES module, export the extension class by
default and do what the 43 form does (gnome_test runs that one in a real shell).
Node runs it with stand-ins for the shell's modules (gi://, resource://), which
record what the extension asks of D-Bus and of the cursor tracker."""

import json
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MODULE = ROOT / "packaging" / "gnome-shell-45" / "velix-pointer@velix.io" / "extension.js"
LEGACY = ROOT / "packaging" / "gnome-shell" / "velix-pointer@velix.io"

# Maps the shell's module names to the stand-ins below.
HOOKS = r"""
export async function resolve(specifier, context, next) {
  const name = { "gi://Gio": "gio", "gi://GLib": "glib", "gi://Meta": "meta",
    "resource:///org/gnome/shell/extensions/extension.js": "extension" }[specifier];
  if (name) return { url: new URL(`./${name}.mjs`, import.meta.url).href, shortCircuit: true };
  if (specifier.startsWith("gi://") || specifier.startsWith("resource://"))
    throw new Error(`no stand-in for ${specifier}`);
  return next(specifier, context);
}
"""

STANDINS = {
    "gio.mjs": r"""
export const log = globalThis.__log = [];
let watches = 0;
export default {
  DBus: { session: {
    send_message(m) { log.push(["send", m.dest, m.member, m.body.values, m.flags]); },
    // The bus answers GetConnectionUnixProcessID at once: :1.N runs as process 1000 + N.
    call(dest, path, iface, method, params, type, flags, timeout, cancellable, done) {
      log.push(["ask", method, params.values[0]]); done(this, params.values[0]); },
    call_finish(name) { return { deep_unpack: () => [1000 + Number(name.split(".")[1])] }; } } },
  DBusCallFlags: { NONE: 0 },
  DBusExportedObject: { wrapJSObject(xml, impl) { return {
    export(bus, path) { log.push(["export", path]); },
    unexport() { log.push(["unexport"]); },
    emit_signal(name) { log.push(["signal", name]); },
    impl } } },
  bus_watch_name_on_connection(bus, name, flags, appeared, vanished) {
    const id = ++watches; globalThis.__vanish ??= {}; globalThis.__vanish[name] = vanished;
    log.push(["watch", name, id]); return id; },
  bus_unwatch_name(id) { log.push(["unwatch", id]); },
  BusNameWatcherFlags: { NONE: 0 },
  DBusMessageFlags: { NO_REPLY_EXPECTED: 1, NO_AUTO_START: 2 },
  DBusSendMessageFlags: { NONE: 0 },
  DBusMessage: { new_method_call(dest, path, iface, member) {
    return { dest, member, set_body(b) { this.body = b; }, set_flags(f) { this.flags = f; } }; } },
};
""",
    "glib.mjs": r"""
export default {
  Variant: class { constructor(type, values) { this.type = type; this.values = values; } },
  VariantType: class { constructor(type) { this.type = type; } },
};
""",
    "meta.mjs": r"""
export default { WindowType: { TOOLTIP: 11, OVERRIDE_OTHER: 15 } };
""",
    "extension.mjs": r"""
export class Extension { constructor(metadata) { this.metadata = metadata; } }
""",
}

# Enables the extension, subscribes, moves the pointer, and so on; prints the log.
SCENARIO = r"""
import VelixPointer from "EXTENSION";
import { Extension } from "resource:///org/gnome/shell/extensions/extension.js";
const handlers = [];
globalThis.global = {
  backend: { get_cursor_tracker: () => ({
    connect(signal, f) { handlers.push([signal, f]); return 7; },
    disconnect(id) { globalThis.__log.push(["disconnect", id]); } }) },
  pointer: [10, 20],
  get_pointer() { return this.pointer; },
  screen_width: 2560, screen_height: 1440,
};
const log = globalThis.__log;
// Window actors: each has one child, its surface.
const group = (id) => ({ connect(signal, f) { this.added = f; return id; },
  disconnect(handler) { log.push(["group-disconnect", handler]); } });
const windowActor = (pid, type, overrideRedirect = true) => {
  const actor = { handlers: {}, children: [{ reactive: true }], ids: 0,
    get_children() { return this.children; },
    connect(signal, f) { this.handlers[signal] = f; return ++this.ids; },
    disconnect(id) { log.push(["actor-disconnect", pid, type, id]); } };
  actor.meta_window = { is_override_redirect: () => overrideRedirect,
    get_window_type: () => type, get_pid: () => pid, get_compositor_private: () => actor };
  return actor;
};
const overlay = windowActor(1005, 15), tooltip = windowActor(1005, 11);
const stranger = windowActor(2000, 15), managed = windowActor(1005, 15, false);
const actors = [overlay, tooltip, stranger, managed];
global.window_group = group(9);
global.top_window_group = group(10);
global.get_window_actors = () => actors;
const reactive = (list) => list.map((a) => a.children.map((c) => c.reactive));
const call = (ext, method, sender) => {
  const answer = [];
  ext[method]([], { get_sender: () => sender,
    return_value: () => answer.push("ok"),
    return_dbus_error: (name) => answer.push(name) });
  log.push(["answer", sender, answer]);
};
const ext = new VelixPointer({ uuid: "velix-pointer@velix.io" });
log.push(["is-extension", ext instanceof Extension]);
ext.enable();
log.push(["tracker", handlers.map(([s]) => s)]);
call(ext, "SubscribeAsync", ":1.5");
log.push(["reactive", reactive(actors)]);
// An overlay made later, and a surface that comes after its window.
const later = windowActor(1005, 15);
global.top_window_group.added(global.top_window_group, later);
const surface = { reactive: true };
later.children.push(surface);
later.handlers["child-added"](later, surface);
log.push(["reactive", reactive([later])]);
call(ext, "SubscribeAsync", ":1.5");
global.pointer = [30, 40];
handlers[0][1]();
for (const n of [6, 7, 8, 9]) call(ext, "SubscribeAsync", `:1.${n}`);
globalThis.__vanish[":1.6"]();
call(ext, "UnsubscribeAsync", ":1.7");
global.pointer = [50, 60];
handlers[0][1]();
ext.disable();
log.push(["reactive", reactive([...actors, later])]);
console.log(JSON.stringify(log));
"""


@unittest.skipUnless(shutil.which("node"), "node is missing")
class GnomeExtensionModuleTest(unittest.TestCase):
    def test_the_module_parses_as_an_es_module(self):
        with tempfile.TemporaryDirectory() as tmp:
            copy = Path(tmp) / "extension.mjs"
            copy.write_text(MODULE.read_text())
            subprocess.run(["node", "--check", str(copy)], check=True, capture_output=True)

    def test_both_forms_share_one_uuid_and_split_the_shell_versions(self):
        new = json.loads((MODULE.parent / "metadata.json").read_text())
        old = json.loads((LEGACY / "metadata.json").read_text())
        self.assertEqual(new["uuid"], old["uuid"])
        self.assertEqual(new["uuid"], MODULE.parent.name)
        versions = [int(v) for v in new["shell-version"]] + [int(v) for v in old["shell-version"]]
        self.assertEqual(len(versions), len(set(versions)))
        self.assertTrue(all(int(v) >= 45 for v in new["shell-version"]))
        self.assertTrue(all(int(v) < 45 for v in old["shell-version"]))

    @staticmethod
    def run_scenario():
        """The log of the scenario above, run by Node."""
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp)
            (folder / "hooks.mjs").write_text(HOOKS)
            for name, text in STANDINS.items():
                (folder / name).write_text(text)
            (folder / "extension.js").write_text(MODULE.read_text())
            (folder / "package.json").write_text('{"type": "module"}')
            (folder / "scenario.mjs").write_text(
                SCENARIO.replace("EXTENSION", "./extension.js"))
            (folder / "register.mjs").write_text(
                'import { register } from "node:module";\n'
                'register("./hooks.mjs", import.meta.url);\n')
            out = subprocess.run(["node", "--import", "./register.mjs", "scenario.mjs"],
                                 cwd=folder, check=True, capture_output=True, text=True)
        return json.loads(out.stdout)

    def test_the_module_sends_the_pointer_to_its_subscribers(self):
        log = self.run_scenario()
        at = lambda x, y: [x, y, 2560, 1440]  # noqa: E731
        self.assertEqual(log[:3], [["is-extension", True], ["export", "/io/velix/PointerSource"],
                                   ["signal", "Started"]])
        self.assertIn(["tracker", ["position-invalidated"]], log)
        # No reply expected, no auto-start.
        self.assertEqual({e[4] for e in log if e[0] == "send"}, {3})
        sends = [(e[1], e[3]) for e in log if e[0] == "send" and e[2] == "Move"]
        self.assertEqual(sends, [
            # Each Subscribe answers with the position at once; twice the same
            # subscriber is still one subscriber.
            (":1.5", at(10, 20)), (":1.5", at(10, 20)),
            # A move of the pointer reaches every subscriber.
            (":1.5", at(30, 40)),
            (":1.5", at(30, 40)), (":1.6", at(30, 40)),
            (":1.5", at(30, 40)), (":1.6", at(30, 40)), (":1.7", at(30, 40)),
            (":1.5", at(30, 40)), (":1.6", at(30, 40)), (":1.7", at(30, 40)), (":1.8", at(30, 40)),
            # :1.9 was one too many, :1.6 left the bus and :1.7 unsubscribed.
            (":1.5", at(50, 60)), (":1.8", at(50, 60)),
        ])
        answers = {e[1]: e[2] for e in log if e[0] == "answer"}
        self.assertEqual(answers[":1.9"], ["org.freedesktop.DBus.Error.LimitsExceeded"])
        self.assertEqual(answers[":1.7"], ["ok"])
        self.assertEqual([e for e in log if e[0] in ("watch", "unwatch")], [
            ["watch", ":1.5", 1], ["watch", ":1.6", 2], ["watch", ":1.7", 3], ["watch", ":1.8", 4],
            ["unwatch", 2], ["unwatch", 3], ["unwatch", 1], ["unwatch", 4]])
        # Disabled: the tracker, the shell's signals and the name watches let go,
        # then Stopped; every surface takes the pointer again.
        self.assertEqual(log[log.index(["disconnect", 7]):], [
            ["disconnect", 7], ["group-disconnect", 9], ["group-disconnect", 10],
            ["actor-disconnect", 1005, 15, 1], ["actor-disconnect", 1005, 15, 2],
            ["actor-disconnect", 1005, 15, 1], ["actor-disconnect", 1005, 15, 2],
            ["unwatch", 1], ["unwatch", 4], ["signal", "Stopped"], ["unexport"],
            ["reactive", [[True], [True], [True], [True], [True, True]]]])

    def test_the_module_keeps_only_a_subscribers_overlays_out_of_the_pointers_way(self):
        log = self.run_scenario()
        # Each new subscriber's process is asked for once.
        self.assertEqual([e[2] for e in log if e[0] == "ask"], [":1.5", ":1.6", ":1.7", ":1.8"])
        self.assertTrue(all(e[1] == "GetConnectionUnixProcessID" for e in log if e[0] == "ask"))
        snapshots = [e[1] for e in log if e[0] == "reactive"]
        # The subscriber's plain override-redirect window only: not its tooltip,
        # not another process's window, not a managed window.
        self.assertEqual(snapshots[0], [[False], [True], [True], [True]])
        # A later overlay, and its surface that came after it.
        self.assertEqual(snapshots[1], [[False, False]])

if __name__ == "__main__":
    unittest.main()
