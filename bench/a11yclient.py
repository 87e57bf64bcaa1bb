#!/usr/bin/python3
"""A minimal assistive technology for the window bench: on the session bus of its environment it
switches accessibility on (as a screen reader does), asks the AT-SPI registry for the events a
screen reader follows and receives them, counting what arrives from programs.

Prints "ready" once listening; on SIGTERM prints "events <n>" and ends."""
import signal
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

EVENTS = ("object:", "window:", "focus:")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    session = dbus.SessionBus()
    # The accessibility bus launcher may still be starting.
    for _ in range(100):
        if session.name_has_owner("org.a11y.Bus"):
            break
        time.sleep(0.05)
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    status = dbus.Interface(launcher, "org.freedesktop.DBus.Properties")
    status.Set("org.a11y.Status", "IsEnabled", True)
    status.Set("org.a11y.Status", "ScreenReaderEnabled", True)
    address = dbus.Interface(launcher, "org.a11y.Bus").GetAddress()
    bus = dbus.bus.BusConnection(address)
    registry = dbus.Interface(bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry"),
                              "org.a11y.atspi.Registry")
    for event in EVENTS:
        registry.RegisterEvent(event, dbus.Array([], signature="s"), "")
    received = [0]

    def count(*_args, **_kw):
        received[0] += 1

    for interface in ("Object", "Window", "Focus"):
        bus.add_signal_receiver(count, dbus_interface="org.a11y.atspi.Event." + interface)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    print("ready", flush=True)
    loop.run()
    print("events %d" % received[0], flush=True)


if __name__ == "__main__":
    sys.exit(main())
