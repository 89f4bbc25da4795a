"""A plain application window for the desktop tests, run with Debian's python3:
    probe_window.py <class> <x> <y>
Its WM_CLASS class is <class>. It prints "ready" once shown, then obeys lines on
standard input: "fullscreen", "unfullscreen", "quit" (or end of input)."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

app_class, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
GLib.set_prgname(app_class.lower())
Gdk.set_program_class(app_class)

window = Gtk.Window(title=f"probe {app_class}")
window.set_default_size(400, 300)
window.move(x, y)
window.connect("destroy", Gtk.main_quit)


def on_input(source, condition):
    line = source.readline().strip()
    if line == "fullscreen":
        window.fullscreen()
    elif line == "unfullscreen":
        window.unfullscreen()
    else:
        Gtk.main_quit()
        return False
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
window.show_all()
window.present()
print("ready", flush=True)
Gtk.main()
