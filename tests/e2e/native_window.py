"""A native Wayland window for the desktop tests (GTK 3, run with GDK_BACKEND=wayland).

It writes one line per event to its standard output, flushed at once:
  ready W H           the window is mapped, W x H logical pixels
  motion X Y          the pointer moved to, or entered the window at, X Y
                      (window-local logical pixels)
  press X Y / release X Y    the left button
  key NAME            a key pressed while the window has the keyboard
A test reads these lines to learn what reached the window."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    window = Gtk.Window(title="velix-native-test")
    window.set_default_size(width, height)
    area = Gtk.DrawingArea()
    area.set_size_request(width, height)
    area.add_events(Gdk.EventMask.POINTER_MOTION_MASK | Gdk.EventMask.BUTTON_PRESS_MASK
                    | Gdk.EventMask.BUTTON_RELEASE_MASK | Gdk.EventMask.ENTER_NOTIFY_MASK)

    def motion(_widget, event):
        say("motion", round(event.x), round(event.y))
        return False

    def button(_widget, event):
        if event.button == 1:
            kind = "press" if event.type == Gdk.EventType.BUTTON_PRESS else "release"
            say(kind, round(event.x), round(event.y))
        return False

    area.connect("motion-notify-event", motion)
    area.connect("enter-notify-event", motion)
    area.connect("button-press-event", button)
    area.connect("button-release-event", button)
    window.add(area)
    window.connect("key-press-event",
                   lambda _w, event: say("key", Gdk.keyval_name(event.keyval)) and False)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: say("ready", width, height))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
