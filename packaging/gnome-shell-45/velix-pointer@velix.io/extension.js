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
//
// It also keeps a subscriber's overlays out of the pointer's way, as the other
// form does (mutter 43 gives an XWayland surface the whole window as
// input with every new picture); where mutter keeps the input shape, this
// changes nothing.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';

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

// Calls `f` for each child added to `actor`: the signal is 'child-added' from
// mutter 46 on and the container's 'actor-added' before.
function onChildAdded(actor, f) {
    try {
        return actor.connect('child-added', f);
    } catch (e) {
        return actor.connect('actor-added', f);
    }
}

export default class VelixPointerExtension extends Extension {
    enable() {
        this._subscribers = new Map(); // unique bus name -> name watch id
        this._pids = new Map(); // unique bus name -> process id
        this._overlays = new Map(); // window actor -> [child-added, destroy] handler ids
        this._object = Gio.DBusExportedObject.wrapJSObject(SOURCE_XML, this);
        this._object.export(Gio.DBus.session, SOURCE_PATH);
        this._tracker = global.backend.get_cursor_tracker();
        this._moved = this._tracker.connect('position-invalidated', () => this._send());
        // Override-redirect windows go to the top window group, others to the
        // window group; neither announces itself as a created window.
        this._groups = [global.window_group, global.top_window_group].map(group =>
            [group, onChildAdded(group, (_group, actor) => this._passThrough(actor))]);
        this._object.emit_signal('Started', null);
    }

    disable() {
        if (this._tracker && this._moved)
            this._tracker.disconnect(this._moved);
        this._tracker = null;
        this._moved = 0;
        for (const [group, id] of this._groups ?? [])
            group.disconnect(id);
        this._groups = [];
        for (const [actor, handlers] of this._overlays ?? []) {
            handlers.forEach(id => actor.disconnect(id));
            actor.get_children().forEach(child => (child.reactive = true));
        }
        this._overlays?.clear();
        for (const watch of this._subscribers?.values() ?? [])
            Gio.bus_unwatch_name(watch);
        this._subscribers?.clear();
        this._pids?.clear();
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
            this._learnPid(sender);
        }
        invocation.return_value(null);
        this._send();
    }

    _learnPid(name) {
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixProcessID',
            new GLib.Variant('(s)', [name]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                let pid;
                try {
                    [pid] = bus.call_finish(result).deep_unpack();
                } catch (e) {
                    return; // gone already
                }
                if (!this._subscribers.has(name))
                    return;
                this._pids.set(name, pid);
                global.get_window_actors().forEach(actor => this._passThrough(actor));
            });
    }

    _isOverlay(window) {
        return window.is_override_redirect() &&
            window.get_window_type() === Meta.WindowType.OVERRIDE_OTHER &&
            [...this._pids.values()].includes(window.get_pid());
    }

    _passThrough(actor) {
        if (!actor || this._overlays.has(actor) || !actor.meta_window ||
            !this._isOverlay(actor.meta_window))
            return;
        // The surface may come, or be replaced, after the window.
        const added = onChildAdded(actor, (_actor, child) => (child.reactive = false));
        const destroyed = actor.connect('destroy', () => this._overlays.delete(actor));
        this._overlays.set(actor, [added, destroyed]);
        actor.get_children().forEach(child => (child.reactive = false));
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
        this._pids.delete(name);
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
