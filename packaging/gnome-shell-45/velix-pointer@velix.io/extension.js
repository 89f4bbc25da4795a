// Tells Velix where the pointer is: the form for GNOME Shell 45 and later,
// which loads extensions as ES modules. The form for GNOME Shell 43 and 44
// (packaging/gnome-shell) does the same through the older imports; the two
// speak the same D-Bus interface.
//
// Velix calls Subscribe on /io/velix/PointerSource of the shell's bus name; from
// then on, every move of the pointer becomes one call
//   io.velix.Pointer.Move(int32 x, int32 y, int32 width, int32 height)
// on the subscriber's connection: the pointer in the shell's global logical
// coordinates and the logical size of the whole desktop. A subscriber that
// leaves the bus is forgotten. Enabling and disabling announce themselves with
// the Started and Stopped signals, so that a running Velix follows.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const SOURCE_PATH = '/io/velix/PointerSource';
const SOURCE_XML = `<node>
  <interface name="io.velix.PointerSource">
    <method name="Subscribe"/>
    <method name="Unsubscribe"/>
    <signal name="Started"/>
    <signal name="Stopped"/>
  </interface>
</node>`;
// More would be no real use: one Velix runs per session.
const MAX_SUBSCRIBERS = 4;

export default class VelixPointerExtension extends Extension {
    enable() {
        this._subscribers = new Map(); // unique bus name -> name watch id
        this._object = Gio.DBusExportedObject.wrapJSObject(SOURCE_XML, this);
        this._object.export(Gio.DBus.session, SOURCE_PATH);
        this._tracker = global.backend.get_cursor_tracker();
        this._moved = this._tracker.connect('position-invalidated', () => this._send());
        this._object.emit_signal('Started', null);
    }

    disable() {
        if (this._tracker && this._moved)
            this._tracker.disconnect(this._moved);
        this._tracker = null;
        this._moved = 0;
        for (const watch of this._subscribers?.values() ?? [])
            Gio.bus_unwatch_name(watch);
        this._subscribers?.clear();
        if (this._object) {
            this._object.emit_signal('Stopped', null);
            this._object.unexport();
            this._object = null;
        }
    }

    SubscribeAsync(_params, invocation) {
        const sender = invocation.get_sender();
        if (!this._subscribers.has(sender)) {
            if (this._subscribers.size >= MAX_SUBSCRIBERS) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.LimitsExceeded',
                    'too many subscribers');
                return;
            }
            const watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
                Gio.BusNameWatcherFlags.NONE, null, () => this._forget(sender));
            this._subscribers.set(sender, watch);
        }
        invocation.return_value(null);
        this._send();
    }

    UnsubscribeAsync(_params, invocation) {
        this._forget(invocation.get_sender());
        invocation.return_value(null);
    }

    _forget(name) {
        const watch = this._subscribers.get(name);
        if (watch === undefined)
            return;
        Gio.bus_unwatch_name(watch);
        this._subscribers.delete(name);
    }

    _send() {
        if (this._subscribers.size === 0)
            return;
        const [x, y] = global.get_pointer();
        const position = new GLib.Variant('(iiii)',
            [x, y, global.screen_width, global.screen_height]);
        // One message each, with no reply: a move needs no answer.
        for (const name of this._subscribers.keys()) {
            const message = Gio.DBusMessage.new_method_call(name, '/io/velix/Pointer',
                'io.velix.Pointer', 'Move');
            message.set_body(position);
            message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED |
                Gio.DBusMessageFlags.NO_AUTO_START);
            try {
                Gio.DBus.session.send_message(message, Gio.DBusSendMessageFlags.NONE);
            } catch (e) {
                logError(e, 'Velix pointer: cannot send a move');
            }
        }
    }
}
