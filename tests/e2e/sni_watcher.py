"""A small StatusNotifierWatcher for the tray tests, and the client calls that read
and click a tray item's menu.

Run as a program (under `dbus-run-session`), it owns org.kde.StatusNotifierWatcher
on the session bus and prints one line per event on stdout:

    address <bus address>
    registered <bus name> <object path>

With a command it is the client side, over the bus in DBUS_SESSION_BUS_ADDRESS,
and prints JSON: `item NAME PATH` (title, tooltip title, menu path), `menu NAME
MENU_PATH` (the top-level entries) and `click NAME MENU_PATH ID`. It needs the
system Python's gi bindings, so the tests run it as a separate program."""

import json
import os
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Watcher:
    def __init__(self, connection):
        self.connection = connection
        self.items = []
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        connection.register_object(
            "/StatusNotifierWatcher", info, self.on_call, self.on_get_property, None
        )

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # An item may name itself by object path (on the caller's bus name) or
            # by bus name (at the default path).
            if service.startswith("/"):
                name, item_path = sender, service
            else:
                name, item_path = service, "/StatusNotifierItem"
            entry = f"{name}{item_path}"
            if entry not in self.items:
                self.items.append(entry)
            say(f"registered {name} {item_path}")
            connection.emit_signal(
                None,
                "/StatusNotifierWatcher",
                "org.kde.StatusNotifierWatcher",
                "StatusNotifierItemRegistered",
                GLib.Variant("(s)", (entry,)),
            )
        invocation.return_value(None)

    def on_get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


def serve():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    Watcher(bus)

    def acquired(connection, name):
        say("address " + Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None))

    def lost(connection, name):
        say("lost " + name)
        loop.quit()

    Gio.bus_own_name_on_connection(
        bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, acquired, lost
    )
    loop.run()


class TrayClient:
    """Reads a StatusNotifierItem and its dbusmenu over the bus at `address`."""

    def __init__(self, address):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None,
            None,
        )

    def _call(self, name, path, interface, method, params, reply_type):
        return self.bus.call_sync(
            name, path, interface, method, params, GLib.VariantType(reply_type),
            Gio.DBusCallFlags.NONE, 5000, None,
        ).unpack()

    def item_properties(self, name, path):
        (props,) = self._call(
            name, path, "org.freedesktop.DBus.Properties", "GetAll",
            GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})",
        )
        return props

    def menu_items(self, name, menu_path):
        """The top-level menu entries as (id, label, enabled, visible) tuples, in order."""
        _, layout = self._call(
            name, menu_path, "com.canonical.dbusmenu", "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))",
        )
        _, _, children = layout
        items = []
        for child_id, props, _ in children:
            items.append(
                (
                    child_id,
                    props.get("label", ""),
                    props.get("enabled", True),
                    props.get("visible", True),
                    props.get("type", "standard"),
                )
            )
        return items

    def click(self, name, menu_path, item_id):
        self._call(
            name, menu_path, "com.canonical.dbusmenu", "Event",
            GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), "()",
        )


def client_main(argv):
    client = TrayClient(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    command, name, path = argv[:3]
    if command == "item":
        props = client.item_properties(name, path)
        tooltip = props.get("ToolTip")
        print(json.dumps({
            "title": props.get("Title"),
            "tooltip": tooltip[2] if tooltip else None,
            "menu": props.get("Menu"),
            "icon": props.get("IconName"),
            "icon_theme_path": props.get("IconThemePath"),
        }))
    elif command == "menu":
        print(json.dumps(client.menu_items(name, path)))
    elif command == "click":
        # The program may end before it answers ("Quit Velix"): report, don't fail.
        try:
            client.click(name, path, int(argv[3]))
            print("null")
        except GLib.Error as e:
            print(json.dumps({"error": e.message}))
    else:
        raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        client_main(sys.argv[1:])
    else:
        serve()
