#!/usr/bin/env python3
"""Runs the Windows program, whoislookup.exe, under Wine in a real X
window (Xvfb, openbox) and works it as a person would: keys and clicks
through xdotool. What the window holds is read from outside by a small
Windows program of the test's own, windowprobe.exe (WM_GETTEXT of each
control, the window's rectangles, the focus, a message box's text).

Everything runs in a network namespace of its own with only loopback up;
the test's WHOIS server takes 127.0.0.1 port 43, and a hosts file of the
namespace's own makes "Edit1" name 127.0.0.1, so Button1 applied unedited
points lookups at it. The default host cannot be resolved there.

usage: tst_whoislookup_windows.py WHOISLOOKUP_EXE WINDOWPROBE_EXE OUT_DIR

WHOISLOOKUP_E2E_CASES=name,name runs only the named cases;
WHOISLOOKUP_E2E_REPEAT=N runs each of them N times in a row, on the same
desktop and Wine prefix, to show a case holds run after run.

What the cases check, each named for it: start and close (exit code 0, no
connection); the designed place, outer size, client area (647 x 413) and
every control's rectangle, on the thin frame of older Windows and the
wider one of Windows 10 and 11 (PaddedBorderWidth), at 96 and 120 DPI,
with no scroll bar at start; lookups by Enter, keypad Enter and a click,
CR LF and LF replies, leading blank lines and an inner CR, each replacing
the last; a Hangul name sent as UTF-8; the first address black-holed
(a host on ::1, dropping every SYN, and 127.0.0.1), the rows coming well
before its connect bound; Enter in Edit1 and in the results
box applying nothing; the failure's box and its text, a host in Hangul
read as typed; Button1 unedited, by click, Space and Enter; the tab order
and the focus; scroll bars when shrunk, their arrows' step, Tab bringing
the focused control into view by the least scroll; a change of density
as Windows makes it on a move between monitors (WM_GETDPISCALEDSIZE then
WM_DPICHANGED, sent by the probe), the place scrolled to kept, from each
of 96, 120, 144, 168, 192 and 240 DPI to each other and back, and after a
resize; Alt+F4 and
the frame's close button (pressed and released, dragged away) during
lookups that succeed and fail; control characters in rows; long pastes
and rows kept whole, long rows wrapped between words; Ctrl+Z after a
lookup; the lookup button acting only on a release over itself; start
maximised and minimised; a control that cannot be made; Common Controls
6; the fields choosing "Microsoft Korean IME 2002" as they take the
focus; nothing acting while the failure's box is up or a failed lookup's
report is on its way, however pressed (mouse, keys, a screen reader's
press answered "not enabled", commands posted and BM_CLICK sent from
another program); every part of the window in a high-contrast colour set; each control and the
glyph at other densities; and what a screen reader reads of each control
and hears (accessibilityprobe.exe).
"""

import json
from collections import Counter
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import (BlackHole, DEAD_FIRST_HOST, Desktop, DesktopError,  # noqa: E402
                     PER_ADDRESS_BOUND, WhoisServer, chosen_cases, enter_private_network, expect,
                     expect_raced, expect_resolves_to, run_case, settled_capture, stop,
                     wait_until)
from winefonts import KOREAN_FACE, give_interface_face, give_korean_font  # noqa: E402
from wineregistry import WINEDEBUG, reg  # noqa: E402

CAPTION = "WhoIs Lookup"
BOX_CAPTION = "whoislookup"
DEFAULT_HOST = "whois.kr"
LABEL1, LABEL2, BT_LOOKUP, ED_DOMAIN, ME_RESULTS, BUTTON1, EDIT1 = (
    "1001", "1002", "1003", "1004", "1005", "1006", "1007")
# The designed place of each control in the client area, at 96 DPI.
DESIGNED = {
    LABEL1: [8, 16, 36, 13], LABEL2: [8, 40, 35, 13], BT_LOOKUP: [544, 11, 23, 22],
    ED_DOMAIN: [56, 12, 481, 21], ME_RESULTS: [6, 56, 641, 257], BUTTON1: [296, 352, 75, 25],
    EDIT1: [128, 352, 145, 21],
}
TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "ip", "unshare", "wine", "wineserver",
         "wineboot", "convert"]
GLYPH_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                          "lookup.bmp")


class Wine:
    """A Wine prefix and home of the run's own, booted once with the
    desktop's display, its server kept running until the end."""

    def __init__(self, desktop):
        self._tmp = tempfile.TemporaryDirectory(prefix="whoislookup-wine-")
        self.env = dict(desktop.env, HOME=os.path.join(self._tmp.name, "home"),
                        WINEPREFIX=os.path.join(self._tmp.name, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        os.makedirs(self.env["HOME"])
        os.makedirs(self.env["WINEPREFIX"])
        # A program started right after another ends would otherwise wait
        # 10 s for Wine's services to start again.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=60)
        subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_dpi(self, dpi):
        """The density Wine gives the programs started after this."""
        reg(self.env, "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
            "/d", str(dpi), "/f")

    def set_padded_border(self, padded):
        """The frame of Windows 10 and 11 (a padded border of 4 pixels) for
        the programs started after this, or the thin one of older systems."""
        key = "HKCU\\Control Panel\\Desktop\\WindowMetrics"
        args = (["add", key, "/v", "PaddedBorderWidth", "/t", "REG_SZ", "/d", "-60", "/f"]
                if padded else ["delete", key, "/v", "PaddedBorderWidth", "/f"])
        # Deleting fails when the value is not there, as after a thin frame.
        reg(self.env, *args, check=padded)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        self._tmp.cleanup()


class WindowsApp:
    """One run of whoislookup.exe."""

    def __init__(self, fx, args=()):
        self.fx = fx
        self.desktop = fx.desktop
        # Wine's error lines, kept to tell why a start failed.
        self._errors = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(["wine", fx.executable, *args],
                                     env=dict(fx.wine.env, WINEDEBUG=WINEDEBUG),
                                     stdout=subprocess.DEVNULL, stderr=self._errors)
        try:
            # Each look starts a Wine process, which on a busy machine takes
            # seconds: the limits are for two loaded cores.
            wait_until("the program's window", self._shown, timeout=60)
            self.window = wait_until("the program's window to have the focus", self._focused,
                                     timeout=30)
        except Exception as e:
            self.kill()
            self._errors.seek(0)
            said = self._errors.read().decode(errors="replace").strip()
            raise DesktopError(f"{e}; the program's Wine errors: {said or 'none'}") from e

    def _shown(self):
        return self.desktop.find_windows(CAPTION, self.proc.pid) and self.probe().get("window")

    def _focused(self):
        """The program's window, once the window manager has given it the
        focus and Wine has made it the foreground window in answer: keys
        then reach the control the program focused (before the second,
        Wine drops them). Taken as the active window, not the first a
        search lists: a search can come back short while another window
        goes away (each probe is a Wine process with windows of its own),
        and lists in no set order."""
        active = self.desktop.active_window()
        return (active in self.desktop.find_windows(CAPTION, self.proc.pid)
                and self.probe().get("foreground") and active)

    def probe(self):
        """The probe's view of the window; {} once the program has ended."""
        result = run_probe(self.fx)
        if result.returncode != 0:
            # A probe reading the window as the program ends can fail with
            # it: the program's end, seen within a few seconds, says so.
            try:
                self.proc.wait(10)
                return {}
            except subprocess.TimeoutExpired:
                raise DesktopError(f"windowprobe failed ({result.returncode}): "
                                   f"{result.stderr.decode(errors='replace')}")
        return json.loads(result.stdout.decode())

    def probe_command(self, *args):
        return probe_command(self.fx, *args)

    def wait_probe(self, what, check, timeout=10.0):
        """The probe's view once check(view) holds."""
        seen = []

        def look():
            seen[:] = [self.probe()]
            return check(seen[0])

        wait_until(what, look, timeout)
        return seen[0]

    def probe_when(self, what, check, timeout=10.0):
        """The probe's view once check(view) holds, or as it is when the
        time is up, for the caller's own message."""
        try:
            return self.wait_probe(what, check, timeout)
        except DesktopError:
            return self.probe()

    def command(self, *args):
        """Runs the probe with a command that acts on the window; its answer."""
        result = run_probe(self.fx, *args)
        if result.returncode != 0:
            raise DesktopError(f"windowprobe {' '.join(args)} failed: "
                               f"{result.stderr.decode(errors='replace')}")
        return json.loads(result.stdout.decode())

    def text(self, control):
        return self.probe()["controls"][control]["text"]

    def focus(self):
        return str(self.probe()["focus"])

    def focus_after(self, key, expected):
        """Presses key; the focus once it is expected, or where it stays."""
        self.key(key)
        try:
            return str(self.wait_probe(f"the focus in {expected}",
                                       lambda view: str(view["focus"]) == expected, 5)["focus"])
        except DesktopError:
            return self.focus()

    def click(self, control):
        x, y, width, height = self.probe()["controls"][control]["rect"]
        self.desktop.click(self.window, x + width // 2, y + height // 2)

    def type_into(self, control, text):
        """Clicks into an edit box, selects what it holds (Wine's edit box
        has no Ctrl+A) and types over it."""
        self.click(control)
        self.desktop.key("End", "shift+Home")
        if text:
            self.desktop.type(text)
        else:
            self.desktop.key("Delete")
        wait_until(f"{text!r} in the box", lambda: self.text(control) == text)

    def key(self, *keys):
        self.desktop.key(*keys)

    def box(self, timeout=30.0):
        return self.wait_probe("a message box", lambda view: "box" in view, timeout)["box"]

    def dismiss_box(self):
        """Dismisses the box with Enter; returns once it is gone and the
        window has the focus again, or the program has ended (a close asked
        for before the box comes once it is dismissed)."""
        boxes = wait_until("the message box's window",
                           lambda: self.desktop.find_windows(BOX_CAPTION, self.proc.pid))
        wait_until("the message box to have the focus",
                   lambda: self.desktop.active_window() in boxes)
        self.key("Return")
        # Watched on the X server, not by the probe: the program may end
        # with the box, its windows with it, while a probe is reading them.
        wait_until("the message box to close", lambda: not set(boxes) & set(
            self.desktop.find_windows(BOX_CAPTION, self.proc.pid)))
        wait_until("the window to have the focus again, or the program to end",
                   lambda: self.proc.poll() is not None
                   or self.desktop.active_window() == self.window, 30)

    def press_alt_f4(self):
        wait_until("the window to have the focus",
                   lambda: self.desktop.active_window() == self.window)
        self.desktop.wm_sync()
        self.desktop.wm_sync("key", "--clearmodifiers", "alt+F4")

    def close(self, timeout=15.0):
        self.press_alt_f4()
        return self.wait_for_exit(timeout, "Alt+F4")

    def wait_for_exit(self, timeout, since):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DesktopError(f"the program was still running {timeout:g} s after {since}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._errors.close()


def run_probe(fx, *args):
    """One run of windowprobe.exe. A probe that does not end is reported with
    the Wine processes as they stood: the probe still starting, or waiting
    on a window that does not answer, tell different causes."""
    command = ["wine", fx.probe, CAPTION, *args]
    with subprocess.Popen(command, env=dict(fx.wine.env, WINEDEBUG=WINEDEBUG),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as probe:
        try:
            stdout, stderr = probe.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            # Seen before the probe is stopped, so that it is among them.
            processes = subprocess.run(["ps", "-eo", "pid,ppid,stat,wchan:24,etimes,args"],
                                       capture_output=True, text=True, timeout=10).stdout
            probe.kill()
            probe.communicate()
            wine = [line for line in processes.splitlines()
                    if line.lstrip().startswith("PID") or "wine" in line or ".exe" in line]
            raise DesktopError(f"windowprobe {' '.join(args)} did not end in 30 s; "
                               "the Wine processes then:\n" + "\n".join(wine)) from None
    return subprocess.CompletedProcess(command, probe.returncode, stdout, stderr)


def probe_command(fx, *args):
    """Runs one of the probe's other commands; its JSON, if any."""
    result = run_probe(fx, *args)
    if result.returncode != 0:
        raise DesktopError(f"windowprobe {' '.join(args)} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace')}")
    out = result.stdout.decode()
    return json.loads(out) if out.strip() else None


class ScreenReader:
    """The window as a screen reader reads it, from another process:
    accessibilityprobe.exe, through Active Accessibility."""

    PROBE, PRESS = "accessibilityprobe.exe", "press"

    def __init__(self, fx):
        self.fx = fx
        self.exe = os.path.join(os.path.dirname(fx.probe), self.PROBE)
        self._events = []
        self._lock = threading.Lock()
        self._listener = None
        self._pressing = []

    def _run(self, *args, timeout=30):
        result = subprocess.run(["wine", self.exe, *args], env=self.fx.wine.env,
                                capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise DesktopError(f"{self.PROBE} {args[0]} failed: "
                               f"{result.stderr.decode(errors='replace')}")
        return json.loads(result.stdout.decode())

    def tree(self, caption=CAPTION):
        return self._run("tree", caption)

    def press(self, control, timeout=15.0):
        """The answer to a press of control by its default action, as soon as
        it comes; the probe itself ends once the window has let go of it."""
        return self.start_press(control)(timeout)

    def start_press(self, control):
        """Starts a press of control by its default action; what it gives,
        called, waits for the window's answer."""
        probe = subprocess.Popen(["wine", self.exe, self.PRESS, CAPTION, control],
                                 env=self.fx.wine.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        self._pressing.append(probe)
        answer = []
        reader = threading.Thread(target=lambda: answer.append(probe.stdout.readline()),
                                  daemon=True)
        reader.start()

        def answered(timeout=15.0):
            reader.join(timeout)
            expect(answer and answer[0],
                   f"no answer to the press of {control} within {timeout:g} s")
            return json.loads(answer[0].decode())
        return answered

    def listen(self):
        """Hooks the program's events from now on."""
        self._listener = subprocess.Popen(["wine", self.exe, "events", CAPTION],
                                          env=self.fx.wine.env, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready = threading.Event()

        def read():
            for line in self._listener.stdout:
                event = json.loads(line.decode())
                if event.get("ready"):
                    ready.set()
                    continue
                with self._lock:
                    self._events.append(event)

        threading.Thread(target=read, daemon=True).start()
        expect(ready.wait(30), "the screen reader's hook was not in place within 30 s")

    def events(self):
        with self._lock:
            return list(self._events)

    def mark(self):
        """Where the events from now on start."""
        return len(self.events())

    def wait_event(self, what, check, since=0, timeout=10.0):
        """The first event from since on for which check holds."""
        return wait_until(what, lambda: next((e for e in self.events()[since:] if check(e)),
                                             None), timeout)

    def close(self):
        for probe in self._pressing:
            stop(probe, 15)
        if self._listener and self._listener.poll() is None:
            self._listener.stdin.close()
            try:
                self._listener.wait(15)
            except subprocess.TimeoutExpired:
                self._listener.kill()
                self._listener.wait()


class UiAutomationClient(ScreenReader):
    """The window as Narrator and NVDA read it, from another process:
    uiaprobe.exe, through UI Automation's client calls and its proxy of
    the window's Active Accessibility objects."""

    PROBE, PRESS = "uiaprobe.exe", "invoke"


class Fixture:
    def __init__(self, executable, probe, desktop, wine, server):
        self.executable = executable
        self.probe = probe
        self.desktop = desktop
        self.wine = wine
        self.server = server
        self.apps = []
        self.readers = []
        self.sent = []

    def screen_reader(self, kind=None):
        reader = (kind or ScreenReader)(self)
        self.readers.append(reader)
        return reader

    def start(self, args=()):
        app = WindowsApp(self, args)
        self.apps.append(app)
        return app

    def cleanup(self):
        for reader in self.readers:
            reader.close()
        for message in self.sent:
            stop(message.proc, 15)
        for app in self.apps:
            app.kill()


def expect_clean_exit(app):
    code = app.close()
    expect(code == 0, f"exit code {code}, expected 0")


def lookup(fx, app, domain, reply, trigger="Enter"):
    """Types domain, starts a lookup with trigger, and returns once the
    server has answered, with what the server received."""
    fx.server.reply = reply
    before = len(fx.server.connections())
    app.type_into(ED_DOMAIN, domain)
    if trigger == "Enter":
        app.key("Return")
    elif trigger == "KP_Enter":
        app.key("KP_Enter")
    else:
        app.click(BT_LOOKUP)
    try:
        received = fx.server.wait_for_connections(before + 1)
    except DesktopError as e:
        # Which step was lost shows in the window: a failure's box names the
        # host the lookup went to; none, and the trigger never reached it.
        # Keys reach only Wine's foreground window, and the X server sends
        # them to its active one.
        view = app.probe()
        active = app.desktop.active_window()
        raise DesktopError(f"{e}; the window then: box {view.get('box')!r}, focus "
                           f"{view.get('focus')}, domain "
                           f"{view['controls'][ED_DOMAIN]['text']!r}, server field "
                           f"{view['controls'][EDIT1]['text']!r}, foreground "
                           f"{view.get('foreground')}, active X window "
                           f"{'its own' if active == app.window else active}") from None
    expect(len(received) == before + 1, f"{len(received) - before} connections, expected 1")
    return received[-1]


def expect_rows(app, rows, timeout=10.0):
    try:
        app.wait_probe(f"the rows {rows!r}", lambda view: view["controls"][ME_RESULTS]["text"]
                       == rows, timeout)
    except DesktopError:
        raise AssertionError(f"results box shows {app.text(ME_RESULTS)!r}, expected {rows!r}")


def case_start_and_close(fx, args=()):
    app = fx.start(args)
    view = app.probe()
    expect(view["window"] == [252, 218, 655, 440],
           f"window at {view['window']}, designed [252, 218, 655, 440]")
    for control, designed in DESIGNED.items():
        expect(view["controls"][control]["rect"] == designed,
               f"control {control} at {view['controls'][control]['rect']}, designed {designed}")
    expect(not view["hscroll"] and not view["vscroll"], f"scroll bars at start: {view}")
    expect(str(view["focus"]) == ED_DOMAIN, f"focus in {view['focus']} at start, expected edDomain")
    texts = {c: view["controls"][c]["text"] for c in view["controls"]}
    expected = {LABEL1: "Domain", LABEL2: "Results", BT_LOOKUP: "", ED_DOMAIN: "",
                ME_RESULTS: "", BUTTON1: "Button1", EDIT1: "Edit1"}
    expect(texts == expected, f"texts at start {texts}, expected {expected}")
    expect_clean_exit(app)
    expect(fx.server.connections() == [], f"server saw {fx.server.connections()!r}")
    return (f"window {view['window']}, client {view['client'][2]}x{view['client'][3]}, "
            "controls where designed, focus in edDomain; Alt+F4: exit 0, no connection")


def case_arguments_change_nothing(fx):
    case_start_and_close(fx, args=("example.kr", "/h", "-title", "x", "--help"))
    return "with five arguments: the same window, exit 0, no connection"


# (reply, rows as the box shows them, CR LF between rows)
REPLIES = (
    (b"Domain Name: example.kr\r\n\r\nRegistrant: Example Co.\r\n",
     "Domain Name: example.kr\r\n\r\nRegistrant: Example Co."),
    (b"\r\n\r\nDomain Name: example.kr\r\n", "\r\n\r\nDomain Name: example.kr"),
    (b"\n\nfirst line\n\n\nsecond line\nlast line without a line feed",
     "first line\r\nsecond line\r\nlast line without a line feed"),
    (b"inner\rreturn\n", "inner\u00abCR\u00bbreturn"),
    (b"", ""),
)


# How a control character inside a row shows, in both windows.
CONTROL_NAMES = ("NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 NAK "
                 "SYN ETB CAN EM SUB ESC FS GS RS US").split() + ["DEL"]


def shown_row(row):
    return "".join(f"\u00ab{CONTROL_NAMES[min(b, 32)]}\u00bb" if b < 32 and b != 9 or b == 127
                   else chr(b) for b in row.rstrip(b"\r"))


def case_lookups(fx):
    app = fx.start()
    # Unedited, Button1 applies "Edit1", which names the test's server here.
    app.click(BUTTON1)
    expect(app.text(EDIT1) == "Edit1", "Button1 changed Edit1's text")
    triggers = ("Enter", "click", "KP_Enter")
    for i, (reply, rows) in enumerate(REPLIES):
        # Each lookup must replace the rows of the one before.
        trigger = triggers[i % len(triggers)]
        domain = f"example{i}.kr"
        received = lookup(fx, app, domain, reply, trigger)
        expect(received == domain.encode() + b"\r\n",
               f"server received {received!r}, expected {domain!r} CR LF")
        expect_rows(app, rows)
    # A name in another script goes out as UTF-8; pasted, since xdotool
    # drops the first of such characters it types.
    fx.server.reply = b"ok\r\n"
    before = len(fx.server.connections())
    app.type_into(ED_DOMAIN, "")
    fx.desktop.set_clipboard("\ud55c\uad6d.kr")
    app.key("ctrl+v")
    wait_until("the pasted name", lambda: app.text(ED_DOMAIN) == "\ud55c\uad6d.kr")
    app.key("Return")
    received = fx.server.wait_for_connections(before + 1)[-1]
    expect(received == "\ud55c\uad6d.kr\r\n".encode(), f"server received {received!r}")
    expect_rows(app, "ok")
    expect(app.focus() == ED_DOMAIN, f"focus moved to {app.focus()} after the lookups")
    expect_clean_exit(app)
    return (f"{len(REPLIES)} replies (CR LF, leading blank rows, LF runs, an inner CR, empty) "
            "by Enter, keypad Enter and click, each replacing the last; a Hangul name as UTF-8")


def case_first_address_black_holed(fx):
    """A host whose first address drops every SYN: the rows come from its
    second without the first address's connect bound being waited out."""
    expect_resolves_to(DEAD_FIRST_HOST, ["::1", "127.0.0.1"])
    hole = BlackHole("::1")
    try:
        app = fx.start()
        app.type_into(EDIT1, DEAD_FIRST_HOST)
        app.click(BUTTON1)
        fx.server.reply = b"Domain Name: example.kr\r\n"
        app.type_into(ED_DOMAIN, "example.kr")
        entered = time.monotonic()
        app.key("Return")
        # Past the bound, so a client that waits it out is timed, not lost.
        received = fx.server.wait_for_connections(1, PER_ADDRESS_BOUND + 10)
        expect_rows(app, "Domain Name: example.kr")
        took = time.monotonic() - entered
        expect(received == [b"example.kr\r\n"], f"server received {received!r}")
        raced = expect_raced(hole, took)
        expect_clean_exit(app)
    finally:
        hole.close()
    return raced


def case_enter_in_edit1_and_results(fx):
    app = fx.start()
    # Edit1 names the test's server; Enter there must apply nothing.
    app.click(EDIT1)
    app.key("Return")
    app.click(ME_RESULTS)
    app.key("Return")
    app.type_into(ED_DOMAIN, "example.kr")
    app.key("Return")
    box = app.box()
    expect(fx.server.queries() == [],
           f"a lookup reached the test's server: {fx.server.queries()!r}")
    expect(box["caption"] == BOX_CAPTION, f"box caption {box['caption']!r}")
    expect(DEFAULT_HOST in box["text"] and "43" in box["text"],
           f"box text {box['text']!r} names not {DEFAULT_HOST} port 43")
    app.wait_probe("the window to be disabled while the box is up",
                   lambda view: not view["enabled"])
    app.dismiss_box()
    expect(app.text(ME_RESULTS) == "", f"results box shows {app.text(ME_RESULTS)!r} after failure")
    # The window goes on: Button1 by Enter when focused applies Edit1.
    app.click(EDIT1)
    app.wait_probe("the focus in Edit1", lambda view: str(view["focus"]) == EDIT1)
    # Edit1 is last in the tab order.
    went = app.focus_after("Tab", ED_DOMAIN)
    expect(went == ED_DOMAIN, f"Tab from Edit1 went to {went}")
    went = app.focus_after("shift+Tab", EDIT1)
    expect(went == EDIT1, f"shift+Tab from edDomain went to {went}")
    went = app.focus_after("shift+Tab", BUTTON1)
    expect(went == BUTTON1, f"shift+Tab from Edit1 went to {went}")
    app.key("Return")
    received = lookup(fx, app, "example.kr", b"applied\r\n", trigger="click")
    expect(received == b"example.kr\r\n", f"server received {received!r}")
    expect_rows(app, "applied")
    expect_clean_exit(app)
    return (f"Enter in Edit1 and in the results box applied nothing; the failure box "
            f"{box['caption']!r}: {box['text']!r}; Enter on focused Button1 applied Edit1")


def case_tab_order_and_focus(fx):
    app = fx.start()
    expected = [ED_DOMAIN, ME_RESULTS, BUTTON1, EDIT1, ED_DOMAIN]
    order = [app.focus()] + [app.focus_after("Tab", control) for control in expected[1:]]
    expect(order == expected,
           f"Tab went {order}, expected edDomain, meResults, Button1, Edit1, edDomain")
    # The lookup button never takes the focus; Space on Button1 applies.
    app.key("Tab", "Tab", "space")
    app.wait_probe("the focus in Button1", lambda view: str(view["focus"]) == BUTTON1)
    fx.server.reply = b"row\r\n"
    app.click(BT_LOOKUP)
    fx.server.wait_for_connections(1)
    expect_rows(app, "row")
    expect(app.focus() == BUTTON1, f"clicking btLookup moved the focus to {app.focus()}")
    expect_clean_exit(app)
    return "Tab: edDomain, meResults, Button1, Edit1; btLookup leaves the focus; Space clicks"


def case_scroll_bars_when_shrunk(fx):
    app = fx.start()
    fx.desktop.xdotool("windowsize", str(app.window), "400", "300")
    view = app.wait_probe("scroll bars", lambda v: v["hscroll"] and v["vscroll"])
    before = view["controls"][BUTTON1]["rect"]
    expect(before == DESIGNED[BUTTON1], f"Button1 at {before} before scrolling")
    # The end of each bar: the hidden parts come into view. Each arrow is
    # held, as a person scrolls, until its end (the system repeats the step
    # while the button is down): sixty quick clicks on a busy machine once
    # left the arrow pressed for the program, and the other bar's unheard.
    client_w, client_h = view["client"][2], view["client"][3]
    ends = {"x": lambda x, y, w, h: x + w == client_w - (647 - 371),
            "y": lambda x, y, w, h: y + h == client_h}
    for (x, y), end in (((client_w - 4, client_h + 8), ends["x"]),  # the arrows
                        ((client_w + 8, client_h - 4), ends["y"])):
        fx.desktop.xdotool("mousemove", "--window", str(app.window), str(x), str(y))
        fx.desktop.wm_sync("mousedown", "1")
        try:
            app.probe_when("the end of the bar", lambda v: end(*v["controls"][BUTTON1]["rect"]),
                           30)
        finally:
            fx.desktop.wm_sync("mouseup", "1")

    def at_end(view):
        return all(end(*view["controls"][BUTTON1]["rect"]) for end in ends.values())

    view = app.probe_when("Button1 scrolled into view", at_end)
    x, y, w, h = view["controls"][BUTTON1]["rect"]
    expect(x + w <= client_w and y + h <= client_h and x < before[0] and y < before[1],
           f"Button1 at {[x, y, w, h]} in a client area of {client_w}x{client_h} after scrolling")
    expect(at_end(view), f"scrolled to the end, Button1 is at {[x, y, w, h]}")
    fx.desktop.xdotool("windowsize", str(app.window), "800", "600")
    view = app.wait_probe("no scroll bars", lambda v: not v["hscroll"] and not v["vscroll"])
    expect(view["controls"][BUTTON1]["rect"] == DESIGNED[BUTTON1],
           f"Button1 at {view['controls'][BUTTON1]['rect']} once enlarged")
    expect_clean_exit(app)
    return ("at 400x300 both bars show and scroll Button1 into view; enlarged, they go and "
            "every control is back where designed")


# A line longer than the client takes (64 KiB): the lookup fails.
OVERLONG_REPLY = b"x" * (64 * 1024 + 1) + b"\r\n"


def held_lookup(fx, app, fails):
    app.click(BUTTON1)
    fx.server.reply = OVERLONG_REPLY if fails else b"held reply\r\n"
    fx.server.gate = threading.Event()
    app.type_into(ED_DOMAIN, "held.kr")
    app.key("Return")
    fx.server.wait_for_queries(1)


def case_close_during_lookup(fx):
    app = fx.start()
    held_lookup(fx, app, fails=False)
    app.press_alt_f4()
    expect(app.proc.poll() is None, "the program ended while its lookup was held")
    fx.server.gate.set()
    code = app.wait_for_exit(15, "the lookup ended")
    expect(code == 0, f"exit code {code}")
    received = fx.server.connections()
    expect(received == [b"held.kr\r\n"], f"server received {received!r}")
    return "Alt+F4 during a lookup: the lookup finished, then the window closed, exit 0"


def case_close_during_failing_lookup(fx):
    app = fx.start()
    held_lookup(fx, app, fails=True)
    app.press_alt_f4()
    fx.server.gate.set()
    box = app.box()
    expect(app.proc.poll() is None, "the program ended before its failure was shown")
    app.dismiss_box()
    code = app.wait_for_exit(15, "the failure's box was dismissed")
    expect(code == 0, f"exit code {code}")
    return f"Alt+F4 during a failing lookup: box {box['text']!r}, then the window closed, exit 0"


# Window messages and their arguments, as winuser.h numbers them.
WM_CLOSE = 0x0010
WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON = 0x0201, 0x0202, 0x0001
WM_SYSCOMMAND, SC_CLOSE = 0x0112, 0xF060
WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK = 0xA0, 0xA1, 0xA2, 0xA3
HTCAPTION, HTSYSMENU, HTCLOSE = 2, 3, 20
# (what the person did on the frame during a failing lookup, the messages
# the system queues for it, whether the window closes after the box).
FRAME_CLOSES = (
    ("the close button pressed and released",
     [(WM_NCLBUTTONDOWN, HTCLOSE), (WM_NCLBUTTONUP, HTCLOSE)], True),
    ("the close button pressed, dragged onto the caption, released",
     [(WM_NCLBUTTONDOWN, HTCLOSE), (WM_NCMOUSEMOVE, HTCAPTION), (WM_NCLBUTTONUP, HTCAPTION)],
     False),
    ("the close button pressed, dragged into the window, released",
     [(WM_NCLBUTTONDOWN, HTCLOSE), (WM_LBUTTONUP, 0)], False),
    ("the close button pressed, released off the window", [(WM_NCLBUTTONDOWN, HTCLOSE)], False),
    ("the caption pressed, dragged onto the close button, released",
     [(WM_NCLBUTTONDOWN, HTCAPTION), (WM_NCMOUSEMOVE, HTCLOSE), (WM_NCLBUTTONUP, HTCLOSE)], False),
    ("the window's icon double-clicked",
     [(WM_NCLBUTTONDOWN, HTSYSMENU), (WM_NCLBUTTONUP, HTSYSMENU),
      (WM_NCLBUTTONDBLCLK, HTSYSMENU), (WM_NCLBUTTONUP, HTSYSMENU)], True),
    ("the caption double-clicked", [(WM_NCLBUTTONDBLCLK, HTCAPTION)], False),
    ("Close chosen (WM_SYSCOMMAND SC_CLOSE)", [(WM_SYSCOMMAND, SC_CLOSE)], True),
)


def case_frame_close_during_failing_lookup(fx):
    """Under openbox the frame is the window manager's, so the probe posts
    what Windows' own frame would queue while the lookup holds the window."""
    app = None
    seen = []
    for what, messages, closes in FRAME_CLOSES:
        app = app or fx.start()
        held_lookup(fx, app, fails=True)
        app.probe_command("post", *(f"{m}:{w}" for m, w in messages))
        fx.server.gate.set()
        app.box()
        expect(app.proc.poll() is None, f"{what}: the program ended before its failure was shown")
        app.dismiss_box()
        if closes:
            code = app.wait_for_exit(15, f"{what} and the failure's box was dismissed")
            expect(code == 0, f"{what}: exit code {code}")
            app = None
        else:
            # Input comes after posted messages: a close it had asked for
            # would end the program before this lookup.
            fx.server.gate = None
            try:
                received = lookup(fx, app, "after.kr", b"still here\r\n")
            except (KeyError, DesktopError) as e:
                raise AssertionError(f"{what}: the window did not stay for a lookup ({e!r}; "
                                     f"exit code {app.proc.poll()})") from e
            expect(received == b"after.kr\r\n", f"{what}: server received {received!r}")
            expect_rows(app, "still here")
        seen.append(f"{what}: {'closed' if closes else 'stayed'}")
    if app:
        expect_clean_exit(app)
    return "; ".join(seen)


# (start's option, as a shortcut's "Run" setting gives it; the window's
# show state expected).
START_STATES = (
    ("/max", {"zoomed": True, "iconic": False, "visible": True}),
    ("/min", {"zoomed": False, "iconic": True, "visible": True}),
)


def case_start_state_honoured(fx):
    seen = []
    for option, expected in START_STATES:
        # start /wait ends with the program's exit code.
        proc = subprocess.Popen(["wine", "start", "/wait", option, "/unix", fx.executable],
                                env=fx.wine.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            def shown():
                try:
                    state = probe_command(fx, "showstate")
                except DesktopError:
                    return None
                return state if state["visible"] else None

            state = wait_until(f"the window started with {option}", shown, timeout=30)
            expect(state == expected, f"started with {option}: {state}, expected {expected}")
            probe_command(fx, "post", f"{WM_CLOSE}:0")
            code = proc.wait(15)
            expect(code == 0, f"started with {option}: exit code {code}")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        seen.append(f"{option}: {', '.join(k for k, v in state.items() if v)}")
    return "; ".join(seen) + "; each closed with exit 0"


def case_failing_control(fx):
    """A window whose making fails part-way, after controls were made and
    given the form's procedure: the failure's box, then exit 0, with no
    access violation on the way (Wine swallows them in window procedures;
    Windows would end the program). Wine's exception trace tells."""
    executable = os.environ["WHOISLOOKUP_FAILING_CONTROL_EXE"]
    caption = os.path.splitext(os.path.basename(executable))[0]
    with tempfile.TemporaryFile() as trace:
        proc = subprocess.Popen(["wine", executable], env=dict(fx.wine.env, WINEDEBUG="-all,+seh"),
                                stdout=subprocess.DEVNULL, stderr=trace)
        try:
            boxes = wait_until("the failure's box",
                               lambda: fx.desktop.find_windows(caption, proc.pid), timeout=60)
            box = wait_until("the box's text", lambda: probe_command(fx).get("box"))
            wait_until("the box to have the focus", lambda: fx.desktop.active_window() in boxes)
            fx.desktop.key("Return")
            code = proc.wait(15)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        trace.seek(0)
        violations = [line for line in trace.read().decode(errors="replace").splitlines()
                      if "c0000005" in line]
    expected = {"caption": caption, "text": "A control of the window could not be created."}
    expect(box == expected, f"box {box}, expected {expected}")
    expect(code == 0, f"exit code {code}")
    expect(not violations, f"{len(violations)} access violations, the first: {violations[:1]}")
    return f"box {box['text']!r}, exit 0, no access violation"


def case_drawn_by_common_controls_6(fx):
    """The manifest asks for Common Controls 6, which draw the system's
    controls in the current style: their classes are then that library's
    (under Wine, registered in the program's name), not the classic ones
    of user32; the rectangles stay as designed."""
    with open(fx.executable, "rb") as exe:
        identity = f'name="WhoisLookup" version="{os.environ["WHOISLOOKUP_VERSION"]}.0"'
        expect(identity.encode() in exe.read(), f"the manifest does not hold {identity}")
    app = fx.start()
    modules = app.probe_command("classmodules")
    view = app.probe()
    for control, designed in DESIGNED.items():
        expect(view["controls"][control]["rect"] == designed,
               f"control {control} at {view['controls'][control]['rect']}, designed {designed}")
    system = {LABEL1, LABEL2, ED_DOMAIN, ME_RESULTS, BUTTON1, EDIT1}
    classic = {c: m for c, m in modules.items()
               if c in system and m.lower().endswith("\\user32.dll")}
    expect(not classic, f"controls of classic classes: {classic}")
    expect(modules[BT_LOOKUP].lower().endswith("whoislookup.exe"),
           f"the lookup button's class in {modules[BT_LOOKUP]}")
    expect_clean_exit(app)
    return "no system control of user32's classic classes; rectangles as designed"


def case_scaled_to_120_dpi(fx):
    """At 120 DPI (125 %), as Wine's registry sets it for its programs."""
    fx.wine.set_dpi(120)
    try:
        app = fx.start()
        view = app.probe()
        expect(view["client"][2:] == [809, 516],
               f"client area {view['client'][2]}x{view['client'][3]} at 120 DPI, expected 809x516")
        for control, designed in DESIGNED.items():
            scaled = scaled_rect(designed, 120)
            expect(view["controls"][control]["rect"] == scaled,
                   f"control {control} at {view['controls'][control]['rect']}, expected {scaled}")
        expect(not view["hscroll"] and not view["vscroll"], f"scroll bars at 120 DPI: {view}")
        expect_clean_exit(app)
    finally:
        fx.wine.set_dpi(96)
    return f"client {view['client'][2]}x{view['client'][3]}, every control at 125 %"


def scaled_rect(rect, dpi):
    """A designed rectangle at dpi: each edge scaled and rounded."""
    x, y, width, height = rect
    edges = [(n * dpi + 48) // 96 for n in (x, y, x + width, y + height)]
    return [edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]]


def inside_client(view, control):
    x, y, w, h = view["controls"][control]["rect"]
    client_w, client_h = view["client"][2:]
    return x >= 0 and y >= 0 and x + w <= client_w and y + h <= client_h


class density:
    """Programs started inside run at dpi, on the frame of Windows 10 and 11
    if padded."""

    def __init__(self, fx, dpi, padded=False):
        self.fx, self.dpi, self.padded = fx, dpi, padded

    def __enter__(self):
        self.fx.wine.set_dpi(self.dpi)
        try:
            self.fx.wine.set_padded_border(self.padded)
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc):
        # Each setting put back even when another cannot be: the prefix is
        # every later case's.
        try:
            self.fx.wine.set_dpi(96)
        finally:
            self.fx.wine.set_padded_border(False)


# (density, the client areas it may give for the designed 647 x 413)
PADDED_FRAME_STARTS = ((96, ([647, 413],)), (120, ([808, 516], [809, 516])))


def case_padded_frame_at_start(fx):
    """Windows 10 and 11 draw a frame 8 pixels wide, not 4: the client area
    stays the designed one, the window grows around it."""
    seen = []
    for dpi, clients in PADDED_FRAME_STARTS:
        with density(fx, dpi, padded=True):
            app = fx.start()
            view = app.probe()
            frame_w = view["window"][2] - view["client"][2]
            # The thin frame is 8 pixels wide in all at 96 DPI, 10 at 120.
            expect(frame_w >= 16,
                   f"at {dpi} DPI a frame {frame_w} pixels wide in all: no padded border")
            expect(view["window"][:2] == [252, 218],
                   f"window at {view['window'][:2]} at {dpi} DPI, designed [252, 218]")
            expect(view["client"][2:] in clients,
                   f"client area {view['client'][2:]} at {dpi} DPI, expected one of {clients}")
            expect(not view["hscroll"] and not view["vscroll"],
                   f"scroll bars at start at {dpi} DPI: {view}")
            for control, designed in DESIGNED.items():
                expected = scaled_rect(designed, dpi)
                expect(view["controls"][control]["rect"] == expected,
                       f"control {control} at {view['controls'][control]['rect']} at {dpi} DPI, "
                       f"expected {expected}")
                expect(inside_client(view, control),
                       f"control {control} at {view['controls'][control]['rect']} outside the "
                       f"client area {view['client']} at {dpi} DPI")
            expect_clean_exit(app)
            seen.append(f"{dpi} DPI: window {view['window']}, client {view['client'][2:]}")
    return "padded frame, no scroll bars, every control inside: " + "; ".join(seen)


# (density, the lookup glyph's whole enlargement there). 175 % rounds the
# designed edges both ways: the results box's right edge, 6 + 641, is at
# 1132.25 of a client area 1132.25 wide. The glyph's place is its 16 pixels
# at the density, as in the Qt window, and only whole pixels enlarge it.
DENSITIES = ((96, 1), (144, 1), (168, 1))


def case_scaled_at_each_density(fx):
    """Every control inside the client area, and the glyph drawn by whole
    pixels; 200 % for the glyph alone (the window is wider than the screen)."""
    seen = []
    plain = None
    for dpi, factor in DENSITIES + ((192, 2),):
        with density(fx, dpi):
            app = fx.start()
            view = app.probe()
            extent = glyph_extent(fx, app)
            plain = plain or extent
            expected = [n * factor for n in plain]
            expect(extent == expected,
                   f"the glyph {extent[0]}x{extent[1]} at {dpi} DPI, expected {expected[0]}x"
                   f"{expected[1]} ({plain[0]}x{plain[1]} enlarged {factor} times)")
            if dpi == 192:
                expect_clean_exit(app)
                seen.append(f"{dpi}: glyph {extent[0]}x{extent[1]}")
                continue
            expected_client = [(647 * dpi + 48) // 96, (413 * dpi + 48) // 96]
            expect(view["client"][2:] == expected_client,
                   f"client area {view['client'][2:]} at {dpi} DPI, expected {expected_client}")
            for control, designed in DESIGNED.items():
                rect = view["controls"][control]["rect"]
                expect(rect == scaled_rect(designed, dpi),
                       f"control {control} at {rect} at {dpi} DPI, expected "
                       f"{scaled_rect(designed, dpi)}")
                expect(inside_client(view, control),
                       f"control {control} at {rect} crosses the client area {view['client']} "
                       f"at {dpi} DPI")
            expect(not view["hscroll"] and not view["vscroll"], f"scroll bars at {dpi} DPI")
            expect_clean_exit(app)
            box = view["controls"][ME_RESULTS]["rect"]
            seen.append(f"{dpi}: box {box} in {view['client'][2]}, glyph "
                        f"{extent[0]}x{extent[1]}")
    return "every control inside, the glyph by whole pixels: " + "; ".join(seen)


def glyph_extent(fx, app):
    """The width and height of what the lookup button draws on its face."""
    fx.desktop.xdotool("windowmove", str(app.window), "0", "0")
    app.wait_probe("the window at the screen's left edge", lambda v: v["window"][0] < 100)
    x, y, width, height = app.probe()["controls"][BT_LOOKUP]["rect"]
    _, _, rows = settled_capture(fx.desktop.env, app.window, (x, y, width, height))
    face = rows[y + 1][(x + 1) * 3:(x + 2) * 3]
    drawn = [(i, j) for j in range(y, y + height) for i in range(x, x + width)
             if rows[j][i * 3:i * 3 + 3] != face]
    expect(drawn, "the lookup button draws nothing")
    return [max(i for i, _ in drawn) - min(i for i, _ in drawn) + 1,
            max(j for _, j in drawn) - min(j for _, j in drawn) + 1]


def glyph_images():
    """The lookup glyph's two images, side by side in its bitmap, the normal
    one first: rows of 16 RGB pixels, None where transparent (the colour of
    the bottom-left pixel, as the button takes it)."""
    raw = subprocess.run(["convert", GLYPH_FILE, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True, timeout=30).stdout
    width, height = 32, 16
    expect(len(raw) == width * height * 3, f"{GLYPH_FILE} is not a 32x16 bitmap")
    pixel = [[raw[(y * width + x) * 3:(y * width + x) * 3 + 3] for x in range(width)]
             for y in range(height)]
    transparent = pixel[height - 1][0]
    return {name: [[None if rgb == transparent else rgb for rgb in row[left:left + 16]]
                   for row in pixel]
            for name, left in (("normal", 0), ("disabled", 16))}


RED, YELLOW, WHITE = b"\xff\x00\x00", b"\xff\xff\x00", b"\xff\xff\xff"


def drawn_glyph(fx, app, images):
    """The name of the glyph image the lookup button shows pixel for pixel
    (at 96 DPI, so one to one), or None."""
    fx.desktop.park_pointer()  # no edge under the pointer
    x, y, width, height = app.probe()["controls"][BT_LOOKUP]["rect"]
    _, _, rows = settled_capture(fx.desktop.env, app.window, (x, y, width, height))
    for name, image in images.items():
        opaque = [(i, j, rgb) for j, row in enumerate(image) for i, rgb in enumerate(row) if rgb]
        for top in range(y, y + height - 15):
            for left in range(x, x + width - 15):
                if all(rows[top + j][(left + i) * 3:(left + i + 1) * 3] == rgb
                       for i, j, rgb in opaque):
                    return name
    return None


def case_lookup_glyph_shows_its_state(fx):
    """The lookup button shows the red question mark on the yellow and
    white chequer, and the grey outline only when disabled. Nothing in the
    program disables it: the probe does, from outside."""
    images = glyph_images()
    colours = {name: {rgb for row in image for rgb in row if rgb} for name, image in images.items()}
    expect({RED, YELLOW, WHITE} <= colours["normal"] and not {RED, YELLOW} & colours["disabled"],
           f"the glyph's images are not the coloured one and the grey one: {colours}")
    app = fx.start()
    shown = drawn_glyph(fx, app, images)
    expect(shown == "normal", f"the enabled lookup button shows the {shown} image")
    app.probe_command("enable", BT_LOOKUP, "0")
    shown = drawn_glyph(fx, app, images)
    expect(shown == "disabled", f"the disabled lookup button shows the {shown} image")
    app.probe_command("enable", BT_LOOKUP, "1")
    shown = drawn_glyph(fx, app, images)
    expect(shown == "normal", f"the lookup button enabled again shows the {shown} image")
    expect_clean_exit(app)
    return ("enabled: the red question mark on the yellow and white chequer, pixel for pixel; "
            "disabled: the grey outline; enabled again: the coloured one")


def case_control_characters_drawn(fx):
    """Every control character of a row shows in a way the box's font
    ("Microsoft Sans Serif", 8 points) can draw."""
    app = fx.start()
    app.click(BUTTON1)
    controls = bytes(b for b in range(32) if b not in b"\t\n") + b"\x7f"
    rows = [b"k1: v\rv2", b"a" + controls + b"b", b"\x1b[1mbold\x1b[0m\t\x00end"]
    lookup(fx, app, "controls.kr", b"\r\n".join(rows) + b"\r\n")
    app.wait_probe("the rows", lambda view: view["controls"][ME_RESULTS]["text"].count("\r\n")
                   == len(rows) - 1)
    missing = app.command("glyphs", "Microsoft Sans Serif", "-11")["missing"]
    expect(missing[ME_RESULTS] == "",
           f"no glyph in Microsoft Sans Serif for {missing[ME_RESULTS]!r} in the results box")
    expected = "\r\n".join(shown_row(row) for row in rows)
    expect_rows(app, expected)
    expect_clean_exit(app)
    return f"every control character drawn in the box's font: {expected.splitlines()[0]!r}, ..."


def shrink(fx, app, width=400, height=300):
    fx.desktop.xdotool("windowsize", str(app.window), str(width), str(height))
    return app.wait_probe("scroll bars", lambda v: v["hscroll"] and v["vscroll"])


def case_tab_brings_focus_into_view(fx):
    seen = []
    for dpi in (96, 120):
        with density(fx, dpi):
            app = fx.start()
            shrink(fx, app)
            app.click(ED_DOMAIN)
            app.wait_probe("the focus in edDomain", lambda view: str(view["focus"]) == ED_DOMAIN)
            expect(not inside_client(app.probe(), BUTTON1), "Button1 in view before Tab")
            for control in (ME_RESULTS, BUTTON1, EDIT1):
                went = app.focus_after("Tab", control)
                expect(went == control, f"Tab went to {went}, expected {control}")
            # Back by shift+Tab to Button1, scrolled out of view by Tab to edDomain.
            went = app.focus_after("Tab", ED_DOMAIN)
            expect(went == ED_DOMAIN, f"Tab went to {went}, expected edDomain")
            view = app.probe()
            x, y = view["controls"][ED_DOMAIN]["rect"][:2]
            expect(x >= 0 and y >= 0, f"edDomain at {view['controls'][ED_DOMAIN]['rect']} "
                   f"after Tab at {dpi} DPI: its start out of view")
            went = app.focus_after("shift+Tab", EDIT1)
            went = app.focus_after("shift+Tab", BUTTON1)
            expect(went == BUTTON1, f"shift+Tab went to {went}, expected Button1")
            view = app.probe_when("Button1 in view", lambda v: inside_client(v, BUTTON1), 5)
            expect(inside_client(view, BUTTON1),
                   f"Button1 has the focus at {view['controls'][BUTTON1]['rect']}, outside the "
                   f"client area {view['client']} at {dpi} DPI")
            expect_clean_exit(app)
            seen.append(f"{dpi} DPI: Button1 at {view['controls'][BUTTON1]['rect']} in "
                        f"{view['client'][2:]}")
    return "at 400x300, Tab and shift+Tab bring the focused control into view: " + "; ".join(seen)


def case_tab_scrolls_least(fx):
    """Tab scrolls a control into view by as little as shows it whole:
    Button1, right of and below the view, then ends at the client area's
    right and bottom edges, not at its left and top."""
    app = fx.start()
    shrink(fx, app, 300, 300)
    expect(app.focus() == ED_DOMAIN, f"the focus in {app.focus()} at start")
    for control in (ME_RESULTS, BUTTON1):
        went = app.focus_after("Tab", control)
        expect(went == control, f"Tab went to {went}, expected {control}")
    view = app.probe_when("Button1 in view", lambda v: inside_client(v, BUTTON1), 5)
    x, y, w, h = view["controls"][BUTTON1]["rect"]
    client_w, client_h = view["client"][2:]
    expect([x + w, y + h] == [client_w, client_h],
           f"Button1 at {[x, y, w, h]} after Tab in a client area of {client_w}x{client_h}: "
           "not scrolled in by the least")
    expect_clean_exit(app)
    return f"Button1 at {[x, y, w, h]}, its corner at the client area's {client_w}x{client_h}"


def click_arrows(fx, app, view, clicks):
    """Clicks the right arrow of the horizontal bar and the down arrow of the
    vertical one clicks times each."""
    client_w, client_h = view["client"][2], view["client"][3]
    for x, y in ((client_w - 4, client_h + 8), (client_w + 8, client_h - 4)):
        for _ in range(clicks):
            fx.desktop.click_at_once(app.window, x, y)


def case_arrow_step_scaled(fx):
    """An arrow of a scroll bar moves 8 pixels at 96 DPI, 10 at 120."""
    with density(fx, 120):
        app = fx.start()
        view = shrink(fx, app)
        before = view["controls"][BUTTON1]["rect"]
        click_arrows(fx, app, view, 1)
        expected = [before[0] - 10, before[1] - 10] + before[2:]
        view = app.probe_when("Button1 moved by one step",
                              lambda v: v["controls"][BUTTON1]["rect"] == expected, 5)
        expect(view["controls"][BUTTON1]["rect"] == expected,
               f"one click on each arrow at 120 DPI moved Button1 from {before} to "
               f"{view['controls'][BUTTON1]['rect']}, expected {expected}")
        expect_clean_exit(app)
    return f"at 120 DPI one click on each arrow moved Button1 10 pixels: {before} to {expected}"


def case_density_change(fx):
    """Moved to a screen of another density, the window keeps its client
    area in proportion, exactly, and the person's place in it."""
    app = fx.start()
    answer = app.command("dpi", "120")
    expect(answer["answered"], f"the window left WM_GETDPISCALEDSIZE to the system: {answer}")
    client = [answer["size"][0] - answer["frame"][0], answer["size"][1] - answer["frame"][1]]
    expect(client in ([808, 516], [809, 516]),
           f"asked for {answer['size']} at 120 DPI, a client area of {client}, not 809x516")
    view = app.wait_probe("the window at 120 DPI",
                          lambda v: v["controls"][BUTTON1]["rect"] == scaled_rect(
                              DESIGNED[BUTTON1], 120))
    expect(not view["hscroll"] and not view["vscroll"], f"scroll bars at 120 DPI: {view}")
    view = shrink(fx, app)
    click_arrows(fx, app, view, 3)
    view = app.wait_probe("scrolled", lambda v: v["controls"][BUTTON1]["rect"][:2] == [
        370 - 30, 440 - 30])
    app.command("dpi", "96")
    # Scrolled 30 pixels at 120 DPI is 24 at 96.
    expected = [296 - 24, 352 - 24, 75, 25]
    view = app.probe_when("Button1 at 96 DPI",
                          lambda v: v["controls"][BUTTON1]["rect"] == expected, 5)
    expect(view["controls"][BUTTON1]["rect"] == expected,
           f"scrolled 30 pixels at 120 DPI, Button1 at {view['controls'][BUTTON1]['rect']} "
           f"once at 96 DPI, expected {expected}")
    expect_clean_exit(app)
    return (f"to 120 DPI: asked {answer['size']}, client {client}; scrolled 30 pixels there, "
            f"back at 96 DPI Button1 at {expected}")


# The client area at start-up at each density: the designed 647 x 413,
# each side scaled and rounded on its own.
START_UP_CLIENTS = {96: [647, 413], 120: [809, 516], 144: [971, 620], 168: [1132, 723],
                    192: [1294, 826], 240: [1618, 1033]}


def start_up_layout_problems(view, dpi):
    """How view differs from the window as it starts at dpi."""
    problems = []
    if view["client"][2:] != START_UP_CLIENTS[dpi]:
        problems.append(f"client area {view['client'][2:]}, at start-up {START_UP_CLIENTS[dpi]}")
    if view["hscroll"] or view["vscroll"]:
        problems.append(f"scroll bars (horizontal {view['hscroll']}, vertical {view['vscroll']})")
    for control, designed in DESIGNED.items():
        rect = view["controls"][control]["rect"]
        if rect != scaled_rect(designed, dpi):
            problems.append(f"control {control} at {rect}, at start-up "
                            f"{scaled_rect(designed, dpi)}")
        if not inside_client(view, control):
            problems.append(f"control {control} at {rect} crosses the client area")
    return problems


def case_density_change_every_pair(fx):
    """A window never made smaller than its contents, started at each of
    the densities Windows offers up to 250 % and moved to a screen of each
    other one and back, is laid out at every stop as it starts there: no
    scroll bar for a pixel the rounding lost, every control inside. The
    screen is large enough for the window at 250 %, which the system would
    otherwise make smaller."""
    densities = sorted(START_UP_CLIENTS)
    failed = []
    moves = 0
    for start in densities:
        with density(fx, start):
            app = fx.start()
            problems = start_up_layout_problems(app.probe(), start)
            expect(not problems, f"at start-up at {start} DPI: {'; '.join(problems)}")
            for before, after in [m for other in densities if other != start
                                  for m in ((start, other), (other, start))]:
                answer = app.command("dpi", str(after))
                moves += 1
                asked = [answer["size"][0] - answer["frame"][0],
                         answer["size"][1] - answer["frame"][1]]
                problems = start_up_layout_problems(answer["after"], after)
                if asked != START_UP_CLIENTS[after]:
                    problems.insert(0, f"asked for a client area of {asked}")
                if problems:
                    failed.append(f"started at {start}, {before} to {after} DPI: "
                                  + "; ".join(problems))
            # As the window stays once the window system has had its say.
            view = app.probe_when("the window as at start-up",
                                  lambda v: not start_up_layout_problems(v, start), 5)
            problems = start_up_layout_problems(view, start)
            if problems:
                failed.append(f"started at {start}, back there: {'; '.join(problems)}")
            expect_clean_exit(app)
    expect(not failed, f"{len(failed)} of {moves} moves: " + " | ".join(failed))
    return (f"{moves} moves, each density of {densities} to every other and back: each laid "
            "out as at start-up there, no scroll bar")


# (density, the client area a person gives the window there, the density
# it is then moved to, the client area it has there): in proportion,
# rounded once; a window that held its contents whole (647 wide at 96 DPI,
# 1132 at 168) holds them at the next density too, where the proportion of
# 1132 falls short of the contents' 971 at 144 and 1618 at 240.
RESIZED_MOVES = (
    (168, [1132, 800], 144, [971, 686]),
    (168, [1132, 800], 240, [1618, 1143]),
    (120, [1000, 600], 96, [800, 480]),
)


def case_density_change_after_resize(fx):
    """A window resized at one density and moved to a screen of another
    keeps its size in proportion, and never falls short of its contents if
    it held them."""
    seen = []
    for start, client, after, expected in RESIZED_MOVES:
        with density(fx, start):
            app = fx.start()
            # The window manager's frame sizes the client area.
            fx.desktop.xdotool("windowsize", str(app.window), *map(str, client))
            app.wait_probe(f"a client area of {client}", lambda v: v["client"][2:] == client)
            view = app.command("dpi", str(after))["after"]
            expect(view["client"][2:] == expected and not view["hscroll"]
                   and not view["vscroll"],
                   f"{client} at {start} DPI became {view['client'][2:]} at {after} DPI "
                   f"(scroll bars: horizontal {view['hscroll']}, vertical {view['vscroll']}), "
                   f"expected {expected} and none")
            for control, designed in DESIGNED.items():
                rect = view["controls"][control]["rect"]
                expect(rect == scaled_rect(designed, after),
                       f"control {control} at {rect} at {after} DPI, expected "
                       f"{scaled_rect(designed, after)}")
            expect_clean_exit(app)
            seen.append(f"{client} at {start} DPI: {expected} at {after}")
    return "; ".join(seen)


def paste_into(fx, app, control, text):
    """Empties an edit box and pastes text into it (xdotool drops the first
    of the characters of another script that it types)."""
    app.type_into(control, "")
    fx.desktop.set_clipboard(text)
    app.key("ctrl+v")
    try:
        wait_until("the pasted text", lambda: app.text(control) == text)
    except DesktopError:
        raise AssertionError(f"control {control} holds {len(app.text(control))} characters "
                             f"after a paste of {len(text)}")


def case_failure_box_in_hangul(fx):
    """The failure's message (UTF-8) reaches the box as UTF-16 converted from
    UTF-8, not from the system's ANSI code page: a host in Hangul reads as
    typed."""
    app = fx.start()
    host = "\ud6c4\uc774\uc988.invalid"
    paste_into(fx, app, EDIT1, host)
    app.click(BUTTON1)
    app.type_into(ED_DOMAIN, "example.kr")
    app.key("Return")
    box = app.box()
    expected = f'WHOIS query to "{host}" port 43 failed: the host name does not exist.'
    expect(box["text"] == expected, f"box text {box['text']!r}, expected {expected!r}")
    app.dismiss_box()
    expect_clean_exit(app)
    return f"the box read {box['text']!r}"


def drag(fx, app, points):
    """Presses the left button at the first point, moves through the rest
    and releases it at the last; points in the window's own coordinates."""
    commands = []
    for i, (x, y) in enumerate(points):
        commands += ["mousemove", "--window", str(app.window), str(x), str(y)]
        if i == 0:
            commands += ["mousedown", "1"]
    fx.desktop.xdotool(*commands, "mouseup", "1")


def centre(rect):
    x, y, width, height = rect
    return x + width // 2, y + height // 2


# (what the pointer does, whether a lookup starts): the lookup button acts
# when the left button is released over it after going down on it.
BUTTON_GESTURES = (
    ("pressed, dragged onto Label2, released", False),
    ("pressed, dragged just past its right edge, released", False),
    ("pressed, dragged off the window, released", False),
    ("pressed on Label2, dragged onto it, released", False),
    ("pressed, dragged off the window and back, released on it", True),
    ("pressed and released on it", True),
    ("pressed, and released off it with no move queued between", False),
)


def case_lookup_button_acts_on_release(fx):
    app = fx.start()
    app.click(BUTTON1)
    app.type_into(ED_DOMAIN, "released.kr")
    view = app.probe()
    button = view["controls"][BT_LOOKUP]["rect"]
    on_button = centre(button)
    places = {
        "on": on_button,
        "Label2": centre(view["controls"][LABEL2]["rect"]),
        "past": (button[0] + button[2] + 2, on_button[1]),
        "off": (view["window"][2] + 60, on_button[1]),
    }
    paths = {
        BUTTON_GESTURES[0][0]: ("on", "Label2"), BUTTON_GESTURES[1][0]: ("on", "past"),
        BUTTON_GESTURES[2][0]: ("on", "off"), BUTTON_GESTURES[3][0]: ("Label2", "on"),
        BUTTON_GESTURES[4][0]: ("on", "off", "on"), BUTTON_GESTURES[5][0]: ("on", "on"),
    }
    for i, (gesture, starts) in enumerate(BUTTON_GESTURES):
        fx.server.reply = f"after gesture {i}\r\n".encode()
        before = len(fx.server.connections())
        if gesture in paths:
            drag(fx, app, [places[p] for p in paths[gesture]])
        else:
            # Moves are merged in the queue: the release's own point is
            # all there is to go by. The pointer rests on the button.
            fx.desktop.xdotool("mousemove", "--window", str(app.window), *map(str, on_button))
            app.probe_command("post-to", BT_LOOKUP, f"{WM_LBUTTONDOWN}:{MK_LBUTTON}:5:5",
                              f"{WM_LBUTTONUP}:0:{button[2] + 40}:5")
        if not starts:
            # A lookup it started would run before the one a click starts.
            app.click(BT_LOOKUP)
        expect_rows(app, f"after gesture {i}")
        received = fx.server.connections()[before:]
        expect(received == [b"released.kr\r\n"],
               f"{gesture}: the server received {received!r}, "
               f"expected {'its' if starts else 'only the click'}'s lookup")
    expect_clean_exit(app)
    return "; ".join(f"{g}: {'a lookup' if s else 'none'}" for g, s in BUTTON_GESTURES)
# (reply, rows as the box shows them): a NUL at the start, in the middle
# and at the end of a row; every byte after it stays.
NUL_REPLIES = (
    (b"first row\nsecond\0hidden part\nthird row\nfourth row\n",
     "first row\r\nsecond«NUL»hidden part\r\nthird row\r\nfourth row"),
    (b"\0starts the reply\r\nnext\r\n", "«NUL»starts the reply\r\nnext"),
    (b"Registrant: A\0B Co.\r\nends in NUL\0\r\n\x01\x1b\x7f\r\nlast row\r\n",
     "Registrant: A«NUL»B Co.\r\nends in NUL«NUL»\r\n«SOH»«ESC»«DEL»\r\nlast row"),
)


def case_control_characters_in_rows(fx):
    app = fx.start()
    app.click(BUTTON1)
    for i, (reply, rows) in enumerate(NUL_REPLIES):
        lookup(fx, app, f"nul{i}.kr", reply)
        expect_rows(app, rows)
    expect_clean_exit(app)
    return f"{len(NUL_REPLIES)} replies with NULs and other control characters, each shown whole"


def case_long_text_kept_whole(fx):
    """Past an edit box's default limit of 30,000 characters: nothing cut."""
    app = fx.start()
    app.click(BUTTON1)
    domain = "a" * 40000 + ".kr"
    paste_into(fx, app, EDIT1, domain)
    paste_into(fx, app, ED_DOMAIN, domain)
    row = "r" * 39000
    fx.server.reply = row.encode() + b"\r\n"
    app.key("Return")
    received = fx.server.wait_for_connections(1)
    expect(received == [domain.encode() + b"\r\n"],
           f"server received {[len(r) for r in received]} bytes, expected {len(domain) + 2}")
    try:
        expect_rows(app, row)
    except AssertionError:
        raise AssertionError(f"results box holds {len(app.text(ME_RESULTS))} characters, "
                             f"expected {len(row)}")
    expect_clean_exit(app)
    return "a paste of 40,003 characters kept and sent whole; a 39,000-character row shown whole"


def case_undo_leaves_the_rows(fx):
    app = fx.start()
    app.click(BUTTON1)
    rows = "Domain Name: example.kr\r\nRegistrant: Example Co."
    lookup(fx, app, "example.kr", b"Domain Name: example.kr\r\nRegistrant: Example Co.\r\n")
    expect_rows(app, rows)
    app.click(ME_RESULTS)
    app.key("ctrl+z")
    app.key("ctrl+End")
    app.desktop.type("!")
    # Had Ctrl+Z taken the rows out, the box would now hold "!" alone.
    expect_rows(app, rows + "!")
    app.key("ctrl+z")
    expect_rows(app, rows)
    expect_clean_exit(app)
    return "Ctrl+Z after a lookup left its rows; a typed character after them undone alone"


def case_long_rows_whole(fx):
    """Long rows reach the box in pieces: each row whole, in its place."""
    app = fx.start()
    app.click(BUTTON1)
    rows = ["w" * 1700 + " tail of the first", "short", "", "x" * 801, "y" * 800,
            "z" * 799 + "\u2400" + "after the NUL " * 100, "last"]
    reply = "\r\n".join(rows).replace("\u2400", "\0").encode() + b"\r\n"
    lookup(fx, app, "long.kr", reply)
    expected = "\r\n".join(rows).replace("\u2400", "\u00abNUL\u00bb")
    try:
        expect_rows(app, expected)
    except AssertionError:
        shown = app.text(ME_RESULTS)
        at = next((i for i, (a, b) in enumerate(zip(shown, expected)) if a != b),
                  min(len(shown), len(expected)))
        raise AssertionError(f"results box holds {len(shown)} characters, expected "
                             f"{len(expected)}; first difference at {at}: "
                             f"{shown[at - 5:at + 5]!r}, expected {expected[at - 5:at + 5]!r}")
    expect_clean_exit(app)
    return f"{len(rows)} rows of up to {max(map(len, rows))} characters, each whole in its place"
def case_rows_wrap_between_words(fx):
    """A row wider than the box wraps before the word that does not fit,
    words parted by spaces or by tabs: each line shown, but a row's first,
    starts a word right after the space or tab before it."""
    app = fx.start()
    app.click(BUTTON1)
    words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"] * 8
    rows = [" ".join(words), "\t".join(words), "short"]
    text = "\r\n".join(rows)
    lookup(fx, app, "wrap.kr", text.encode() + b"\r\n")
    expect_rows(app, text)
    starts = app.command("lines", ME_RESULTS)["lines"]
    row_starts = [0] + [i + 2 for i in range(len(text)) if text.startswith("\r\n", i)]
    wrapped = [p for p in starts if p not in row_starts]
    for row, (start, end) in enumerate(zip(row_starts, row_starts[1:])):
        if row < 2:
            expect(any(start < p < end for p in wrapped),
                   f"row {row} ({len(rows[row])} characters) did not wrap: lines at {starts}")
    inside = [text[p - 6:p] + "|" + text[p:p + 6] for p in wrapped
              if text[p - 1] not in " \t" or text[p] in " \t\r"]
    expect(not inside, f"lines start inside a word: {inside}")
    expect_clean_exit(app)
    return f"{len(wrapped)} wraps in rows parted by spaces and by tabs, each before a word"


# (the results box's limit, as lowered from outside, the rows it shows of
# twenty of 18 characters, as a screen reader hears of them): a row cut
# short is among them, one cut before its first character is not.
BOX_LIMITS = ((100, 5, "Results, 5 rows"), (112, 6, "Results, 6 rows"),
              (30, 2, "Results, 2 rows"), (18, 1, "Results, 1 row"))


def case_rows_the_box_refuses_reported(fx):
    """Rows the results box does not take (as when memory runs out; here its
    limit is lowered from outside) are reported in the failure's box, not
    dropped unsaid; a screen reader hears of the rows the box shows, not of
    those it was given."""
    app = fx.start()
    reader = fx.screen_reader()
    reader.listen()
    app.click(BUTTON1)
    expected = ("The results box could not take the whole reply: the system gave it no room "
                "for more text.")
    seen = []
    for limit, rows, heard in BOX_LIMITS:
        app.probe_command("limit", ME_RESULTS, str(limit))
        since = reader.mark()
        lookup(fx, app, "full.kr", b"a row of the reply\r\n" * 20)
        box = app.box()
        expect(box["text"] == expected, f"box {box['text']!r}, expected {expected!r}")
        announced(reader, heard, since)
        shown = app.text(ME_RESULTS)
        expect(shown == ("a row of the reply\r\n" * 20)[:limit],
               f"with room for {limit} characters the box shows {shown!r}")
        expect(alerts(reader, since) == [heard], f"with room for {limit} characters, "
               f"{len(shown.split(chr(13)))} rows shown, heard {alerts(reader, since)}")
        app.dismiss_box()
        seen.append(f"{limit} characters: {heard!r}")
    expect_clean_exit(app)
    return f"the box said {expected!r}; " + "; ".join(seen)


# Active Accessibility's roles, as a screen reader reads them.
ROLE_ALERT, ROLE_CLIENT, ROLE_STATICTEXT, ROLE_TEXT, ROLE_PUSHBUTTON = 8, 10, 41, 42, 43
STATE_FOCUSABLE = 0x100000
LOOK_UP_DESCRIPTION = "Looks the domain up at the WHOIS server and lists the reply in Results"
BUTTON1_DESCRIPTION = "Sends later lookups to the server typed in WHOIS server"
# What a screen reader must find for each control: role, name, description,
# default action; the same words as the Linux window's.
SPOKEN = {
    LABEL1: (ROLE_STATICTEXT, "Domain", None, None),
    LABEL2: (ROLE_STATICTEXT, "Results", None, None),
    BT_LOOKUP: (ROLE_PUSHBUTTON, "Look up", LOOK_UP_DESCRIPTION, "Press"),
    ED_DOMAIN: (ROLE_TEXT, "Domain", None, None),
    ME_RESULTS: (ROLE_TEXT, "Results", None, None),
    BUTTON1: (ROLE_PUSHBUTTON, "Button1", BUTTON1_DESCRIPTION, "Press"),
    EDIT1: (ROLE_TEXT, "WHOIS server", None, None),
}


def spoken(what):
    return (what["roleId"], what["name"], what["description"], what["action"])


def expect_screen_unchanged(app, texts):
    """Every rectangle where the layout test has it, no scroll bar, and
    the controls' texts as given: nothing a screen reader is told shows."""
    view = app.probe()
    expect(view["window"][2:] == [655, 440], f"window {view['window']}, designed 655x440")
    rects = {c: view["controls"][c]["rect"] for c in view["controls"]}
    expect(rects == DESIGNED, f"controls at {rects}, designed {DESIGNED}")
    expect(not view["hscroll"] and not view["vscroll"], f"scroll bars: {view}")
    shown = {c: view["controls"][c]["text"] for c in view["controls"]}
    expect(shown == texts, f"texts {shown}, expected {texts}")
    expect("box" not in view, f"a box is up: {view.get('box')}")
    return view


def case_screen_reader_reads_each_control(fx):
    app = fx.start()
    reader = fx.screen_reader()
    tree = reader.tree()
    expect(tree["client"]["name"] == CAPTION, f"the window reads {tree['client']['name']!r}")
    found = {c: spoken(tree["controls"][c]) for c in tree["controls"]}
    expect(found == SPOKEN, f"a screen reader finds {found}, expected {SPOKEN}")
    # Only what Tab reaches takes the focus: not a label, not the lookup button.
    focusable = {c: bool(tree["controls"][c]["state"] & STATE_FOCUSABLE) for c in tree["controls"]}
    expected = {c: c in (ED_DOMAIN, ME_RESULTS, BUTTON1, EDIT1) for c in DESIGNED}
    expect(focusable == expected, f"focusable: {focusable}, expected {expected}")
    values = {c: tree["controls"][c]["value"] for c in (ED_DOMAIN, ME_RESULTS, EDIT1)}
    expect(values == {ED_DOMAIN: "", ME_RESULTS: "", EDIT1: "Edit1"}, f"values {values}")
    # A field's value is its whole text, to the last character.
    domain = "a-rather-long-name-" * 3 + "to-its-very-last-character.kr"
    app.type_into(ED_DOMAIN, domain)
    value = reader.tree()["controls"][ED_DOMAIN]["value"]
    expect(value == domain, f"the domain field's value {value!r}, expected {domain!r}")
    expect_screen_unchanged(app, {LABEL1: "Domain", LABEL2: "Results", BT_LOOKUP: "",
                                  ED_DOMAIN: domain, ME_RESULTS: "", BUTTON1: "Button1",
                                  EDIT1: "Edit1"})
    expect(app.focus() == ED_DOMAIN, f"reading the window moved the focus to {app.focus()}")
    expect_clean_exit(app)
    return ("window 'WhoIs Lookup'; Domain, Results, WHOIS server editable text, read whole; "
            "Look up and Button1 push buttons with their descriptions; nothing moved")


def is_alert(text):
    return lambda e: e["event"] == "alert" and e.get("what", {}).get("name") == text


def announced(reader, text, since, timeout=10.0):
    """The alert that says text, raised on the window for an object of its
    own: never a control, never on the screen."""
    event = reader.wait_event(f"the announcement {text!r}", is_alert(text), since, timeout)
    expect(event["control"] == 0 and event["object"] > 0 and event["what"]["roleId"] == ROLE_ALERT,
           f"announced as {event}")
    return event


def alerts(reader, since, until=None):
    return [e["what"]["name"] for e in reader.events()[since:until] if e["event"] == "alert"]


def case_what_a_screen_reader_hears(fx):
    app = fx.start()
    reader = fx.screen_reader()
    reader.listen()
    # Tab round the controls: each is read as it takes the focus.
    heard = []
    for control in (ME_RESULTS, BUTTON1, EDIT1, ED_DOMAIN):
        since = reader.mark()
        went = app.focus_after("Tab", control)
        expect(went == control, f"Tab went to {went}, expected {control}")
        event = reader.wait_event(f"the focus on {control}",
                                  lambda e: e["event"] == "focus" and e["control"] == int(control),
                                  since)
        expect(spoken(event["what"]) == SPOKEN[control],
               f"on focus, {control} reads {event['what']}, expected {SPOKEN[control]}")
        heard.append(event["what"]["name"])

    # Button1 applies the server, and says which.
    app.type_into(EDIT1, "127.0.0.1")
    since = reader.mark()
    app.click(BUTTON1)
    announced(reader, "WHOIS server set to 127.0.0.1", since)

    # A lookup by Enter: its rows are counted once they are in, the focus
    # stays in the domain field.
    reply = b"Domain Name: example.kr\r\nRegistrant: Example Co.\r\nStatus: active\r\n"
    rows = "Domain Name: example.kr\r\nRegistrant: Example Co.\r\nStatus: active"
    fx.server.reply = reply
    app.type_into(ED_DOMAIN, "example.kr")
    since = reader.mark()
    app.key("Return")
    announced(reader, "Results, 3 rows", since)
    expect_rows(app, rows)
    focus_moves = [e for e in reader.events()[since:] if e["event"] == "focus"]
    expect(not focus_moves, f"the focus moved during the lookup: {focus_moves}")
    expect(app.focus() == ED_DOMAIN, f"the focus is in {app.focus()} after the lookup")
    value = reader.tree()["controls"][ME_RESULTS]["value"]
    expect(value == rows, f"the results box's value {value!r}, expected {rows!r}")

    # A screen reader's press of the lookup button is answered while the
    # server still holds the lookup it starts.
    fx.server.reply = b"first\r\nsecond\r\n"
    fx.server.gate = threading.Event()
    before = len(fx.server.queries())
    since = reader.mark()
    pressed = reader.press(BT_LOOKUP, timeout=15)
    expect(pressed["result"] == 0, f"accDoDefaultAction answered {pressed}")
    fx.server.wait_for_queries(before + 1)
    expect(app.proc.poll() is None, "the program ended")
    fx.server.gate.set()
    announced(reader, "Results, 2 rows", since)
    expect_rows(app, "first\r\nsecond")
    expect(app.focus() == ED_DOMAIN, f"the press moved the focus to {app.focus()}")
    fx.server.gate = None

    # One row, said as one.
    fx.server.reply = b"only row\r\n"
    since = reader.mark()
    app.key("Return")
    expect_rows(app, "only row")
    announced(reader, "Results, 1 row", since)

    # An empty reply leaves nothing to read, and says nothing; a failed
    # lookup neither (its box says why).
    fx.server.reply = b""
    since = reader.mark()
    app.key("Return")
    expect_rows(app, "")
    app.type_into(EDIT1, "nowhere.invalid")
    app.click(BUTTON1)
    announced(reader, "WHOIS server set to nowhere.invalid", since)
    expect(alerts(reader, since) == ["WHOIS server set to nowhere.invalid"],
           f"after an empty reply, heard {alerts(reader, since)}")

    # The failure's box is read in full: its message, then its button.
    since = reader.mark()
    app.click(ED_DOMAIN)
    app.key("Return")
    box = app.box()
    event = reader.wait_event("the box's button to take the focus",
                              lambda e: e["event"] == "focus" and e["class"] == "Button"
                              and e["control"] == -1, since)
    # Its role is the system's: Wine's proxy says "client" where Windows'
    # says "push button".
    expect(event["what"]["name"] == "OK", f"the box's focus reads {event['what']}")
    read = reader.tree(BOX_CAPTION)
    texts = [c["name"] for c in read["controls"].values()]
    expect(box["text"] in texts and "OK" in texts, f"the box reads {texts}, shows {box['text']!r}")
    expect("nowhere.invalid" in box["text"] and "43" in box["text"],
           f"the box says {box['text']!r}")
    app.dismiss_box()
    since_box = reader.mark()
    app.click(BUTTON1)
    announced(reader, "WHOIS server set to nowhere.invalid", since_box)
    expect(not [a for a in alerts(reader, since) if a.startswith("Results")],
           f"a failed lookup was announced: {alerts(reader, since)}")

    expect_screen_unchanged(app, {LABEL1: "Domain", LABEL2: "Results", BT_LOOKUP: "",
                                  ED_DOMAIN: "example.kr", ME_RESULTS: "", BUTTON1: "Button1",
                                  EDIT1: "nowhere.invalid"})
    expect_clean_exit(app)
    return (f"Tab: {', '.join(heard)}; 'WHOIS server set to 127.0.0.1'; 'Results, 3 rows' "
            f"with the focus kept; a press answered in {pressed['ms']} ms while the server held "
            f"the lookup, then 'Results, 2 rows'; 'Results, 1 row'; silence for an empty reply "
            f"and a failure; the box read whole: {box['text']!r}")


# UI Automation's control types: what a UI Automation client says a
# control is (UIA_ButtonControlTypeId, UIA_EditControlTypeId,
# UIA_TextControlTypeId), as its proxy makes them of the roles.
UIA_BUTTON, UIA_EDIT, UIA_TEXT = 50000, 50004, 50020
AUTOMATION_TYPES = {LABEL1: UIA_TEXT, LABEL2: UIA_TEXT, BT_LOOKUP: UIA_BUTTON, ED_DOMAIN: UIA_EDIT,
                    ME_RESULTS: UIA_EDIT, BUTTON1: UIA_BUTTON, EDIT1: UIA_EDIT}
E_NOTIMPL = -2147467263


def wine_proxy(element):
    """Whether the element was read through the proxy uiaprobe.exe makes
    where UI Automation gives no node for the window (Wine 8), which has no
    names (the Name property and the LegacyIAccessible pattern's getters
    are not implemented there)."""
    return element["route"] == "proxy"


def expect_automation_name(element, name, what):
    expect(element["name"] == name or (wine_proxy(element) and element["name"] is None),
           f"UI Automation reads {what} as {element['name']!r}, expected {name!r}")


def automation_focus(tree):
    return [c for c, element in tree["controls"].items() if element["focused"]]


def invoked(answer, notes):
    """Whether a press through UI Automation was done. Wine's proxy has no
    Invoke pattern and its LegacyIAccessible pattern cannot press: the
    probe then takes the default action of the object that pattern hands
    out, and the notes say so."""
    if answer["pattern"] == "legacy object":
        expect(wine_proxy(answer), f"pressed as {answer}")
        note = "presses through the LegacyIAccessible pattern's object"
        if note not in notes:
            notes.append(note)
    return answer["result"] == 0


def case_ui_automation_reads_the_window(fx):
    """The window read as Narrator and NVDA read it, through UI
    Automation's client calls, from another process. Under Wine 8
    UiaNodeFromHandle has no node for a Win32 window that serves no UI
    Automation provider (E_NOTIMPL): each control is read through the
    proxy of its Active Accessibility object that UI Automation makes on
    Windows, which Wine 8 answers with control types and focus states but
    no names and no Invoke pattern, and whose LegacyIAccessible pattern
    cannot press (the probe presses through the object it hands out); and
    Wine turns no Active Accessibility event into a UI Automation one, so
    the probe hooks them as the proxy does. Wine 8 has no UI Automation
    notifications either: the announcements come as the system alerts
    Windows before 10 1709 gets. What Wine cannot show is checked where
    Windows shows it, and noted in the case's result."""
    app = fx.start()
    uia = fx.screen_reader(UiAutomationClient)
    tree = uia.tree()
    notes = []
    if tree["window"] != 0:
        expect(tree["window"] == E_NOTIMPL, f"UiaNodeFromHandle answered {tree['window']:#x}")
        notes.append("no node from UiaNodeFromHandle (E_NOTIMPL)")
    controls = tree["controls"]
    expect(set(controls) == set(DESIGNED), f"UI Automation finds {sorted(controls)}")
    types = {c: controls[c]["controlType"] for c in controls}
    expect(types == AUTOMATION_TYPES, f"control types {types}, expected {AUTOMATION_TYPES}")
    for control, element in controls.items():
        expect(tree["window"] != 0 or wine_proxy(element), f"{control} read as {element}")
        expect_automation_name(element, SPOKEN[control][1], control)
    if any(element["name"] is None for element in controls.values()):
        notes.append("no names")
    # From one control's node to the next, as a screen reader's review goes.
    expect(tree["navigates"] or wine_proxy(controls[LABEL1]),
           f"UiaNavigate goes nowhere from {controls[LABEL1]}")
    if not tree["navigates"]:
        notes.append("UiaNavigate goes nowhere from the proxy's node")
    focusable = {c: controls[c]["focusable"] for c in controls}
    expected = {c: c in (ED_DOMAIN, ME_RESULTS, BUTTON1, EDIT1) for c in DESIGNED}
    expect(focusable == expected, f"focusable: {focusable}, expected {expected}")
    expect(all(controls[c]["enabled"] for c in controls), f"a control reads disabled: {controls}")
    expect(automation_focus(tree) == [ED_DOMAIN], f"focus at start: {automation_focus(tree)}")

    # Tab round the controls: the focus event's element, and the tree's.
    uia.listen()
    for control in (ME_RESULTS, BUTTON1, EDIT1, ED_DOMAIN):
        since = uia.mark()
        went = app.focus_after("Tab", control)
        expect(went == control, f"Tab went to {went}, expected {control}")
        event = uia.wait_event(f"UI Automation's focus on {control}",
                               lambda e: e["event"] == "AutomationFocusChanged"
                               and e["control"] == int(control), since)
        element = event["element"]
        expect(element["focused"] and element["controlType"] == AUTOMATION_TYPES[control],
               f"on focus, {control} reads {element}")
        expect_automation_name(element, SPOKEN[control][1], control)
        focus = automation_focus(uia.tree())
        expect(focus == [control], f"after Tab to {control}, UI Automation's focus is {focus}")

    # The announcements: a system alert from the window itself, never a
    # control, with the words where the proxy reads them.
    def alert(text, since):
        event = uia.wait_event(f"the alert {text!r}", lambda e: e["event"] == "SystemAlert", since)
        expect(event["control"] == 0 and not event["element"]["focusable"],
               f"announced as {event}")
        expect_automation_name(event["element"], text, "the announcement")
        return event

    app.type_into(EDIT1, "127.0.0.1")
    since = uia.mark()
    app.click(BUTTON1)
    alert("WHOIS server set to 127.0.0.1", since)
    fx.server.reply = b"one\r\ntwo\r\nthree\r\n"
    app.type_into(ED_DOMAIN, "example.kr")
    since = uia.mark()
    app.key("Return")
    alert("Results, 3 rows", since)
    expect_rows(app, "one\r\ntwo\r\nthree")

    # Presses through UI Automation: Button1, then the lookup button, each
    # answered at once.
    app.type_into(EDIT1, "127.0.0.2")
    since = uia.mark()
    pressed = uia.press(BUTTON1)
    expect(invoked(pressed, notes), f"Button1's press through UI Automation answered {pressed}")
    alert("WHOIS server set to 127.0.0.2", since)
    # Each announcement is waited for before the next mark: the proxy
    # under Wine reads no words, so one late would pass for the next.
    app.type_into(EDIT1, "127.0.0.1")
    since = uia.mark()
    app.click(BUTTON1)
    alert("WHOIS server set to 127.0.0.1", since)
    fx.server.reply = b"pressed\r\n"
    fx.server.gate = threading.Event()
    before = len(fx.server.queries())
    since = uia.mark()
    pressed = uia.press(BT_LOOKUP)
    expect(invoked(pressed, notes), f"the lookup button's press answered {pressed}")
    fx.server.wait_for_queries(before + 1)
    fx.server.gate.set()
    alert("Results, 1 row", since)
    expect_rows(app, "pressed")
    fx.server.gate = None

    # Under the failure's box no press acts, and the press says so.
    app.type_into(EDIT1, "nowhere.invalid")
    since = uia.mark()
    app.click(BUTTON1)
    alert("WHOIS server set to nowhere.invalid", since)
    app.click(ED_DOMAIN)
    app.key("Return")
    box = app.box()
    before = len(fx.server.queries())
    since = uia.mark()
    for control in (BT_LOOKUP, BUTTON1):
        pressed = uia.press(control)
        expect(pressed["result"] != 0, f"under the box, {control}'s press answered {pressed}")
    app.dismiss_box()
    app.type_into(EDIT1, "127.0.0.1")
    app.click(BUTTON1)
    alert("WHOIS server set to 127.0.0.1", since)
    heard = [e for e in uia.events()[since:] if e["event"] == "SystemAlert"]
    expect(len(heard) == 1, f"under the box, a press acted: {heard}")
    lookup(fx, app, "after.kr", b"after\r\n")
    expect_rows(app, "after")
    queries = fx.server.queries()[before:]
    expect(queries == [b"after.kr\r\n"], f"after the box, the server was asked {queries!r}")
    expect_clean_exit(app)
    return (f"control types {sorted(set(types.values()))}, focus round the tab order, the "
            f"announcements as system alerts, no press under {box['text'][:30]!r}...; "
            f"where Wine stops: {'; '.join(notes) or 'nowhere'}")


def dismiss_only_box(app, after):
    """Dismisses the failure's box, which must be the only one up."""
    try:
        app.dismiss_box()
    except DesktopError as e:
        raise AssertionError(f"{after}, another failure box was still up once the first was "
                             f"dismissed: {app.probe().get('box')}") from e


# A refused press, as UI Automation's clients know it: "not enabled".
UIA_E_ELEMENTNOTENABLED = 0x80040200
BM_CLICK, WM_CHAR = 0x00F5, 0x0102


class Sent:
    """A message sent to a control from another program (windowprobe.exe
    send-to), which waits until the window has handled it."""

    def __init__(self, fx, control, message, wparam):
        self.what = f"message {message:#x} to {control}"
        # Unbuffered: a buffered readline takes in whatever the pipe holds,
        # the result line too when the window answered before this process
        # read (a busy machine), and communicate() reads past that buffer.
        self.proc = subprocess.Popen(["wine", fx.probe, CAPTION, "send-to", control,
                                      f"{message}:{wparam}"], env=fx.wine.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     bufsize=0)
        fx.sent.append(self)
        line = self.proc.stdout.readline().decode()
        expect(line.strip() == '{"sending": true}', f"{self.what}: the probe said {line!r}")

    def handled(self, timeout=30.0):
        try:
            out, _ = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the window had not handled the {self.what} "
                                 f"within {timeout:g} s: a handler it started may be "
                                 "waiting for a box of its own")
        expect(self.proc.returncode == 0, f"{self.what}: the probe failed")
        return json.loads(out.decode())


def every_press(fx, app, reader):
    """Presses each button in every way but the person's own (the window is
    blocked or disabled for those): a screen reader's press, the command a
    press posts, BM_CLICK sent from outside, and Enter sent to the domain
    field. What comes back, in order: the screen reader's answers, and the
    sent messages, each still waiting for the window."""
    answers = [reader.start_press(control) for control in (BT_LOOKUP, BUTTON1)]
    for control in (BT_LOOKUP, BUTTON1):
        app.probe_command("command", control)
    sent = [Sent(fx, BUTTON1, BM_CLICK, 0), Sent(fx, ED_DOMAIN, WM_CHAR, 13)]
    return answers, sent


def expect_refused(answers, sent, when):
    for answered, control in zip(answers, (BT_LOOKUP, BUTTON1)):
        result = answered(30.0)["result"] & 0xFFFFFFFF
        expect(result == UIA_E_ELEMENTNOTENABLED,
               f"{when}, the screen reader's press of {control} was answered {result:#x}, "
               f"expected {UIA_E_ELEMENTNOTENABLED:#x} (not enabled)")
    for message in sent:
        message.handled()


def case_no_press_under_the_failure_box(fx):
    """No press acts while the failure's box is up, nor while the report of
    a lookup's failure takes in what waits before its box is up (a message
    sent from outside is handled there): not a screen reader's, which is
    answered "not enabled", not a posted command, not BM_CLICK to Button1,
    not Enter sent to the domain field. Button1 acting would apply Edit1's
    text as the server; the lookup button or Enter, start a lookup."""
    app = fx.start()
    reader = fx.screen_reader()
    # Were Button1 pressed, the host would be "Edit1", which the test's hosts
    # file gives the local server: the next lookup would reach it.
    app.type_into(ED_DOMAIN, "example.kr")
    # The default host cannot be resolved here: the lookup fails at once.
    app.key("Return")
    first = app.box()
    answers, sent = every_press(fx, app, reader)
    expect_refused(answers, sent, "under the box")
    dismiss_only_box(app, "after presses under the box")
    # Clicked into: BM_CLICK may have moved the focus to Button1.
    app.type_into(ED_DOMAIN, "example.kr")
    app.key("Return")
    app.box()
    dismiss_only_box(app, "after a lookup at the default host")
    expect(fx.server.connections() == [], "a press under the box applied Button1's server")
    app.click(BUTTON1)
    lookup(fx, app, "after.kr", b"still here\r\n")
    expect_rows(app, "still here")
    expect("box" not in app.probe(), "a failure box is up after the lookup that worked")

    # Pressed while a lookup holds the window, and handled when it fails.
    # A blank: refused at once, were Button1 to apply it.
    app.type_into(EDIT1, "nested press.invalid")
    fx.server.reply = OVERLONG_REPLY
    fx.server.gate = threading.Event()
    app.type_into(ED_DOMAIN, "held.kr")
    app.key("Return")
    fx.server.wait_for_queries(2)
    answers, sent = every_press(fx, app, reader)
    # Time for the sends to reach the window's queue, so that the report
    # takes them in before its box is up. A window that refuses them passes
    # however late they come; one that does not fails only if they are in
    # time.
    time.sleep(0.5)
    fx.server.gate.set()
    held = app.box()
    expect_refused(answers, sent, "when the lookup failed")
    dismiss_only_box(app, "after presses waiting when the lookup failed")
    fx.server.gate = None
    lookup(fx, app, "last.kr", b"last\r\n")
    expect_rows(app, "last")
    queries = fx.server.queries()
    expect(queries == [b"after.kr\r\n", b"held.kr\r\n", b"last.kr\r\n"],
           f"the server was asked {queries!r}")
    expect(app.focus() == ED_DOMAIN, f"the focus is in {app.focus()}")
    expect_clean_exit(app)
    return (f"under {first['text']!r} and under {held['text'][:40]!r}...: each screen reader's "
            f"press answered {UIA_E_ELEMENTNOTENABLED:#x}, posted commands, BM_CLICK to "
            "Button1 and Enter sent to Domain did nothing; no lookup but those asked for")


# A high-contrast colour set as Windows' high-contrast themes write it in
# Control Panel\\Colors (Wine's names), dark, with no two roles alike, so
# that a colour taken from the wrong role shows.
HIGH_CONTRAST = {
    "ButtonFace": (0, 0, 48), "ButtonText": (0, 255, 0), "Window": (24, 0, 0),
    "WindowText": (255, 255, 0), "Hilight": (255, 128, 0), "HilightText": (0, 0, 0),
    "GrayText": (128, 255, 255), "ButtonShadow": (128, 128, 128),
    "ButtonHilight": (255, 255, 255), "ButtonDkShadow": (255, 255, 255),
    "ButtonLight": (192, 192, 192), "WindowFrame": (255, 255, 255),
}
COLORS_KEY = "HKCU\\Control Panel\\Colors"
# Where Wine keeps the colours set for the session (its visual style's,
# at start), which stand before the stored ones.
SESSION_COLORS_KEY = "HKCU\\Software\\Wine\\Temporary System Parameters\\Control Panel\\Colors"
# Wine 8 makes its prefixes with a visual style ("Light") whose colours
# stand in for the system's; Windows turns visual styles off in high
# contrast, and so does the case.
THEME_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"


def pixels(rows, rect, inset=0):
    x, y, width, height = rect
    return [bytes(rows[j][3 * i:3 * i + 3]) for j in range(y + inset, y + height - inset)
            for i in range(x + inset, x + width - inset)]


def commonest(found):
    return tuple(Counter(found).most_common(1)[0][0])


def nearest(found, colour):
    return min(max(abs(a - b) for a, b in zip(p, colour)) for p in set(found))


def luminance(colour):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def most_contrast(found, colour):
    return max(contrast(tuple(p), colour) for p in set(found))


def case_high_contrast_colours(fx):
    """With a high-contrast colour set (Control Panel\\Colors, and the
    high-contrast setting on), everything of the window is in its colours:
    the window and the labels on the button face, the labels' text, the
    fields and the results box in the window colour with the window text
    colour, Button1 in the button colours, the focus rectangle standing out
    from the face, the failure box likewise; and the lookup button's glyph,
    normal and greyed, stands out from the face by 3:1 at least (WCAG's
    least for a control's picture)."""
    saved = {key: os.path.join(fx.wine.env["HOME"], f"saved{i}.reg")
             for i, key in enumerate((COLORS_KEY, SESSION_COLORS_KEY, THEME_KEY))}
    for key, path in saved.items():
        reg(fx.wine.env, "export", key, windows_path(path), "/y")
    try:
        for change in (["add", THEME_KEY, "/v", "ThemeActive", "/t", "REG_SZ", "/d", "0", "/f"],
                       ["delete", THEME_KEY, "/v", "DllName", "/f"]):
            reg(fx.wine.env, *change)
        for key in (COLORS_KEY, SESSION_COLORS_KEY):
            for name, colour in HIGH_CONTRAST.items():
                reg(fx.wine.env, "add", key, "/v", name, "/t", "REG_SZ", "/d",
                    " ".join(map(str, colour)), "/f")
        setting = probe_command(fx, "highcontrast-on")
        return high_contrast_window(fx, setting)
    finally:
        # The saved keys put back even when the setting cannot be turned off.
        try:
            probe_command(fx, "highcontrast-off")
        finally:
            reg(fx.wine.env, "delete", THEME_KEY, "/v", "ThemeActive", "/f", check=False)
            for path in saved.values():
                reg(fx.wine.env, "import", windows_path(path), check=False)


def high_contrast_window(fx, setting):
    face, face_text = HIGH_CONTRAST["ButtonFace"], HIGH_CONTRAST["ButtonText"]
    window, window_text = HIGH_CONTRAST["Window"], HIGH_CONTRAST["WindowText"]
    app = fx.start()
    app.click(BUTTON1)
    lookup(fx, app, "example.kr", b"Domain Name : example.kr\r\n")
    expect_rows(app, "Domain Name : example.kr")
    view = app.probe()
    rect = {control: view["controls"][control]["rect"] for control in DESIGNED}
    _, _, rows = settled_capture(fx.desktop.env, app.window, rect[ME_RESULTS])

    def expect_area(control, background, ink, inset, what):
        found = pixels(rows, rect[control], inset)
        expect(commonest(found) == background,
               f"{what} is {commonest(found)}, expected {background}")
        if ink:
            expect(nearest(found, ink) <= 64, f"{what} has nothing near {ink}")

    x, y, width, height = rect[BUTTON1]
    empty = pixels(rows, [x + width + 8, y, 200, height])
    expect(commonest(empty) == face, f"the window is {commonest(empty)}, expected {face}")
    expect_area(LABEL1, face, window_text, 0, "Label1")
    expect_area(LABEL2, face, window_text, 0, "Label2")
    for control in (ED_DOMAIN, ME_RESULTS, EDIT1):
        expect_area(control, window, window_text, 3, f"control {control}")
    expect_area(BUTTON1, face, face_text, 3, "Button1")

    glyphs = []
    for enabled in ("1", "0"):
        app.probe_command("enable", BT_LOOKUP, enabled)
        _, _, shot = settled_capture(fx.desktop.env, app.window, rect[BT_LOOKUP])
        found = pixels(shot, rect[BT_LOOKUP], 1)
        expect(commonest(found) == face, f"the lookup button is {commonest(found)}")
        glyphs.append(most_contrast(found, face))
        expect(glyphs[-1] >= 3, f"the {'normal' if enabled == '1' else 'greyed'} glyph stands "
               f"out from the face by {glyphs[-1]:.2f}:1 at most")
    app.probe_command("enable", BT_LOOKUP, "1")

    # The focus, by the keyboard, on Button1: its rectangle stands out.
    before = pixels(rows, rect[BUTTON1])
    went = app.focus_after("Tab", ME_RESULTS) and app.focus_after("Tab", BUTTON1)
    expect(went == BUTTON1, f"Tab went to {went}")
    _, _, focused = settled_capture(fx.desktop.env, app.window, rect[BUTTON1])
    changed = [p for p, q in zip(pixels(focused, rect[BUTTON1]), before) if p != q]
    expect(changed and most_contrast(changed, face) >= 3,
           f"the focus rectangle: {len(changed)} pixels changed, by "
           f"{most_contrast(changed, face) if changed else 0:.2f}:1 at most")

    # The failure box.
    app.type_into(EDIT1, "nowhere here.invalid")
    app.click(BUTTON1)
    app.type_into(ED_DOMAIN, "example.kr")
    app.key("Return")
    app.box()
    box = wait_until("the box's window", lambda: fx.desktop.find_windows(BOX_CAPTION,
                                                                          app.proc.pid))[0]
    _, _, box_rows = settled_capture(fx.desktop.env, box)
    found = [bytes(row[i:i + 3]) for row in box_rows for i in range(0, len(row), 3)]
    expect(commonest(found) == face, f"the failure box is {commonest(found)}, expected {face}")
    expect(nearest(found, window_text) <= 64, f"the failure box has no text in {window_text}")
    expect(nearest(found, face_text) <= 64, f"the failure box's OK has no text in {face_text}")
    app.dismiss_box()
    expect_clean_exit(app)
    return (f"high contrast {'on' if setting and setting.get('on') else 'not kept by Wine'}; "
            f"every area in its role's colour; glyph {glyphs[0]:.1f}:1, greyed "
            f"{glyphs[1]:.1f}:1 against the face; focus rectangle "
            f"{most_contrast(changed, face):.1f}:1")


KOREAN_IME = "Microsoft Korean IME 2002"


class LayoutWatch:
    """The window thread's active keyboard layout, as layouthook.dll notes
    it from inside the thread (inputmethodprobe.exe watch)."""

    def __init__(self, fx, app, log):
        self.fx = fx
        self.app = app
        self.log = log
        self.exe = os.path.join(os.path.dirname(fx.probe), "inputmethodprobe.exe")
        hook = windows_path(os.path.join(os.path.dirname(fx.probe), "layouthook.dll"))
        self.proc = subprocess.Popen(["wine", self.exe, "watch", CAPTION, hook],
                                     env=fx.wine.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode().strip()
        expect(line == "ready", f"the layout watch said {line!r}")
        # The hook notes the layout it finds once the window's thread is
        # done with the message it was sent.
        wait_until("the window's first layout", self.layouts)

    def layouts(self):
        try:
            with open(self.log) as log:
                return log.read().split()
        except FileNotFoundError:
            return []

    def leave(self, layout):
        """Switches the focused control's thread to layout, as a person's
        switch of layouts does."""
        subprocess.run(["wine", self.exe, "leave", CAPTION, layout], env=self.fx.wine.env,
                       check=True, timeout=30, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def focus(self, key, control):
        went = self.app.focus_after(key, control)
        expect(went == control, f"{key} went to {went}, expected {control}")
        # Each look of the probe waits for the window's thread: the focus
        # change, and what it selected, are done.
        self.app.probe()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(15)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def case_input_method_on_focus(fx):
    # Input methods, once installed and chosen, stay loaded in Wine's server
    # after their keys are deleted, and the next program's thread starts
    # with one: the case installs them in a prefix of its own, which goes
    # with it, so that every case, this one too, can run after it.
    shared = fx.wine
    fx.wine = Wine(fx.desktop)
    try:
        return input_method_on_focus(fx)
    finally:
        for app in fx.apps:
            app.kill()
        fx.wine.close()
        fx.wine = shared


def input_method_on_focus(fx):
    probe = os.path.join(os.path.dirname(fx.probe), "inputmethodprobe.exe")
    ime = windows_path(os.path.join(os.path.dirname(fx.probe), "testime.ime"))
    log = os.path.join(fx.wine.env["HOME"], "layouts.log")
    fx.wine.env["WHOISLOOKUP_TEST_LAYOUT_LOG"] = windows_path(log)

    def install(name):
        result = subprocess.run(["wine", probe, "install", ime, name], env=fx.wine.env,
                                capture_output=True, check=True, timeout=60)
        return result.stdout.decode().strip().lower()

    # No input method of that name: every field leaves the layout be.
    other_ime = install("Another IME 2002")
    app = fx.start()
    watch = LayoutWatch(fx, app, log)
    for control in (ME_RESULTS, BUTTON1, EDIT1, ED_DOMAIN):
        watch.focus("Tab", control)
    unnamed = [x.lower() for x in watch.layouts()]
    expect(len(unnamed) == 1 and unnamed[0] != other_ime,
           f"with no input method of that name, the layouts went {unnamed}")
    watch.close()
    expect_clean_exit(app)
    os.unlink(log)

    # Named so, it is chosen by each field as it takes the focus, and
    # not by Button1.
    ime_layout = install(KOREAN_IME)
    app = fx.start()
    watch = LayoutWatch(fx, app, log)
    plain = unnamed[0]
    went = [watch.layouts()]
    for control in (ME_RESULTS, BUTTON1, EDIT1, ED_DOMAIN):
        watch.leave(plain)
        watch.focus("Tab", control)
        went.append(watch.layouts())
    went = [[x.lower() for x in step] for step in went]
    ime, other = ime_layout, plain
    expected = [[ime], [ime, other, ime], [ime, other, ime, other],
                [ime, other, ime, other, ime], [ime, other, ime, other, ime, other, ime]]
    expect(went == expected,
           f"the thread's layouts at start and after each Tab went {went}, expected "
           f"{expected} ({ime}: {KOREAN_IME}, {other}: the layout before)")
    watch.close()
    expect_clean_exit(app)
    return (f"{KOREAN_IME} ({ime_layout}) chosen on focus of edDomain, meResults and Edit1, "
            f"not Button1; with only another name installed ({other_ime}), the layout stayed "
            "as it was")


CASES = [
    ("start_and_close", case_start_and_close),
    ("arguments_change_nothing", case_arguments_change_nothing),
    ("lookups", case_lookups),
    ("first_address_black_holed", case_first_address_black_holed),
    ("enter_in_edit1_and_results", case_enter_in_edit1_and_results),
    ("tab_order_and_focus", case_tab_order_and_focus),
    ("scroll_bars_when_shrunk", case_scroll_bars_when_shrunk),
    ("close_during_lookup", case_close_during_lookup),
    ("close_during_failing_lookup", case_close_during_failing_lookup),
    ("scaled_to_120_dpi", case_scaled_to_120_dpi),
    ("padded_frame_at_start", case_padded_frame_at_start),
    ("scaled_at_each_density", case_scaled_at_each_density),
    ("tab_brings_focus_into_view", case_tab_brings_focus_into_view),
    ("tab_scrolls_least", case_tab_scrolls_least),
    ("arrow_step_scaled", case_arrow_step_scaled),
    ("density_change", case_density_change),
    ("density_change_every_pair", case_density_change_every_pair),
    ("density_change_after_resize", case_density_change_after_resize),
    ("lookup_glyph_shows_its_state", case_lookup_glyph_shows_its_state),
    ("control_characters_drawn", case_control_characters_drawn),
    ("failure_box_in_hangul", case_failure_box_in_hangul),
    ("lookup_button_acts_on_release", case_lookup_button_acts_on_release),
    ("frame_close_during_failing_lookup", case_frame_close_during_failing_lookup),
    ("start_state_honoured", case_start_state_honoured),
    ("failing_control", case_failing_control),
    ("drawn_by_common_controls_6", case_drawn_by_common_controls_6),
    ("control_characters_in_rows", case_control_characters_in_rows),
    ("long_text_kept_whole", case_long_text_kept_whole),
    ("undo_leaves_the_rows", case_undo_leaves_the_rows),
    ("long_rows_whole", case_long_rows_whole),
    ("rows_wrap_between_words", case_rows_wrap_between_words),
    ("rows_the_box_refuses_reported", case_rows_the_box_refuses_reported),
    ("screen_reader_reads_each_control", case_screen_reader_reads_each_control),
    ("what_a_screen_reader_hears", case_what_a_screen_reader_hears),
    ("no_press_under_the_failure_box", case_no_press_under_the_failure_box),
    ("ui_automation_reads_the_window", case_ui_automation_reads_the_window),
    ("high_contrast_colours", case_high_contrast_colours),
    ("input_method_on_focus", case_input_method_on_focus),
]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    executable, probe, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    missing = [t for t in TOOLS + ["xclip"] if shutil.which(t) is None]
    if missing:
        sys.exit(f"FAILED: missing {', '.join(missing)}; tools/build-windows.sh installs them")
    enter_private_network(loopback_names=["Edit1"], dual_stack_names=[DEAD_FIRST_HOST])
    run_cases(chosen_cases(CASES), executable, probe, out_dir)


def run_cases(cases, executable, probe, out_dir):
    """Runs each case with a fixture of its own, all on one desktop and in
    one Wine prefix given the fonts every Windows has that the window draws
    with; exits with the result."""
    passed = failed = 0
    # Room for the window at 250 % (1618 x 1033 inside its frame) where it
    # is: the system makes no window larger than the screen, and the window
    # manager moves one that crosses the screen's edge as it grows.
    desktop = Desktop(width=1920, height=1440)
    wine = None
    try:
        wine = Wine(desktop)
        give_interface_face(wine)
        linked = give_korean_font(wine)
        print(f"{KOREAN_FACE} linked to {len(linked)} faces", flush=True)
        for name, case in cases:
            server = WhoisServer()
            fixture = Fixture(executable, probe, desktop, wine, server)
            fixture.out_dir = out_dir
            try:
                if run_case(name, lambda: case(fixture), desktop.screenshot,
                            os.path.join(out_dir, f"windows-{name}.png")):
                    passed += 1
                else:
                    failed += 1
            finally:
                fixture.cleanup()
                server.close()
    finally:
        if wine:
            wine.close()
        desktop.close()
    print(f"{passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
