"""D-Bus calls the Wayland desktop tests make through Debian's GObject bindings
(python3-gi), run as a separate program under /usr/bin/python3 since the test
runner's interpreter may lack them. The bus is DBUS_SESSION_BUS_ADDRESS.

  dbus_tool.py kwin-screenshot OUT    the workspace, raw: "W H STRIDE\\n" then pixels
  dbus_tool.py gnome-screenshot OUT   the screen as GNOME Shell takes it, the same raw form
  dbus_tool.py call DEST PATH IFACE METHOD SIGNATURE JSON-ARGS
                                       prints the reply as JSON, or the error and exits 1
"""

import json
import os
import sys

from gi.repository import Gio, GLib


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def kwin_screenshot(out):
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    reply, _ = bus().call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        "CaptureWorkspace",
        GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, index)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 30000, fds, None)
    del fds
    info = reply.unpack()[0]
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    with open(out, "wb") as f:
        f.write(f"{info['width']} {info['height']} {info['stride']}\n".encode())
        f.write(data)


def gnome_screenshot(out):
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    png = out + ".png"
    reply = bus().call_sync(
        "org.gnome.Shell", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
        "Screenshot", GLib.Variant("(bbs)", (False, False, png)), GLib.VariantType("(bs)"),
        Gio.DBusCallFlags.NONE, 30000, None)
    success, written = reply.unpack()
    if not success:
        sys.exit("the shell took no screenshot")
    image = GdkPixbuf.Pixbuf.new_from_file(written)
    os.remove(written)
    channels, stride = image.get_n_channels(), image.get_rowstride()
    pixels = image.get_pixels()
    rows = bytearray()
    for y in range(image.get_height()):
        row = pixels[y * stride:y * stride + image.get_width() * channels]
        for x in range(0, len(row), channels):
            rows += bytes((row[x + 2], row[x + 1], row[x], 255))
    with open(out, "wb") as f:
        f.write(f"{image.get_width()} {image.get_height()} {image.get_width() * 4}\n".encode())
        f.write(rows)


def call(dest, path, iface, method, signature, args):
    params = GLib.Variant(signature, tuple(json.loads(args))) if signature != "()" else None
    try:
        reply = bus().call_sync(dest, path, iface, method, params, None,
                                Gio.DBusCallFlags.NONE, 30000, None)
    except GLib.Error as error:
        print(error.message)
        sys.exit(1)
    print(json.dumps(reply.unpack() if reply else None))


if __name__ == "__main__":
    if sys.argv[1] == "kwin-screenshot":
        kwin_screenshot(sys.argv[2])
    elif sys.argv[1] == "gnome-screenshot":
        gnome_screenshot(sys.argv[2])
    elif sys.argv[1] == "call":
        call(*sys.argv[2:8])
