"""An accessibility bus that the program meets only once its window is up.

Qt joins the accessibility bus when the desktop's bus launcher (the D-Bus
name org.a11y.Bus) answers, which can be after the window has been shown
and activated. LateAccessibilityBus makes that order certain: the
accessibility bus (a dbus-daemon with at-spi2-core's configuration) runs
from the start, and the watches read it directly, but the program's
session bus has no launcher until open() puts a stand-in there, which
gives the program that bus's address. Run as a script, this file is that
stand-in.
"""

import os
import subprocess
import sys
import tempfile

from accessibility import APPLICATION_NAME, AccessibilityBus, _Watch
import supportpath  # noqa: F401  (before desktop)
from desktop import DesktopError, stop

A11Y_CONFIG = "/usr/share/defaults/at-spi2/accessibility.conf"
LAUNCHER = "org.a11y.Bus"


def missing():
    return [] if os.path.exists(A11Y_CONFIG) else [A11Y_CONFIG]


class LateAccessibilityBus:
    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="whoislookup-late-",
                                                ignore_cleanup_errors=True)
        self._session = AccessibilityBus()
        self._launcher = None
        self.address = f"unix:path={os.path.join(self._tmp.name, 'bus')}"
        # What the launcher gives the bus, and so the registry daemon it
        # starts: the session bus, and where the accessibility bus is.
        self._env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self._env.update(DBUS_SESSION_BUS_ADDRESS=self._session.address(),
                         AT_SPI_BUS_ADDRESS=self.address, XDG_RUNTIME_DIR=self._tmp.name)
        self._daemon = subprocess.Popen(
            ["dbus-daemon", f"--config-file={A11Y_CONFIG}", "--nofork", "--print-address",
             f"--address={self.address}"],
            env=self._env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not self._daemon.stdout.readline().strip():
            self.close()
            raise DesktopError("the accessibility bus's dbus-daemon did not start")

    def program_env(self):
        return self._session.program_env()

    def watch(self, event_type):
        """As AccessibilityBus.watch, straight on the accessibility bus."""
        return _Watch(subprocess.Popen(
            [sys.executable, sys.modules["accessibility"].__file__, APPLICATION_NAME, "--watch",
             event_type],
            env=self._env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True))

    def open(self):
        """Puts the launcher's stand-in on the session bus; returns once it
        holds the name."""
        self._launcher = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), self._session.address(), self.address],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if self._launcher.stdout.readline().strip() != "serving":
            _, err = self._launcher.communicate(timeout=10)
            raise DesktopError(f"the stand-in for {LAUNCHER} did not start: {err.strip()}")

    def close(self):
        for process in (self._launcher, self._daemon):
            if process is not None:
                stop(process, 5)
        self._session.close()
        self._tmp.cleanup()


INTROSPECTION = """<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


def serve(session_address, a11y_address):
    """Holds org.a11y.Bus on the session bus and answers as the launcher
    does: the accessibility bus's address, and accessibility on."""
    from gi.repository import Gio, GLib  # pylint: disable=import-outside-toplevel

    connection = Gio.DBusConnection.new_for_address_sync(
        session_address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def method_call(_conn, _sender, _path, _interface, _method, _params, invocation):
        invocation.return_value(GLib.Variant("(s)", (a11y_address,)))

    def get_property(_conn, _sender, _path, _interface, _name):
        return GLib.Variant("b", True)

    for interface in Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces:
        connection.register_object("/org/a11y/bus", interface, method_call, get_property, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(connection, LAUNCHER, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("serving", flush=True),
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    serve(sys.argv[1], sys.argv[2])
