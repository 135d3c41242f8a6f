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
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import (Desktop, DesktopError, WhoisServer, enter_private_network,  # noqa: E402
                     expect, stop, wait_until)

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
         "wineboot"]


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
        subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.env, check=True,
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        self._tmp.cleanup()


class WindowsApp:
    """One run of whoislookup.exe."""

    def __init__(self, fx, args=()):
        self.fx = fx
        self.desktop = fx.desktop
        self.proc = subprocess.Popen(["wine", fx.executable, *args], env=fx.wine.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.window = wait_until(
                "the program's window",
                lambda: self.desktop.find_windows(CAPTION) and self.probe().get("window")
                and self.desktop.find_windows(CAPTION)[0], timeout=30)
            wait_until("the program's window to have the focus",
                       lambda: self.desktop.active_window() == self.window)
        except Exception:
            self.kill()
            raise

    def probe(self):
        result = subprocess.run(["wine", self.fx.probe, CAPTION], env=self.fx.wine.env,
                                capture_output=True, timeout=30)
        if result.returncode != 0:
            raise DesktopError(f"windowprobe failed: {result.stderr.decode(errors='replace')}")
        return json.loads(result.stdout.decode())

    def wait_probe(self, what, check, timeout=10.0):
        """The probe's view once check(view) holds."""
        seen = []

        def look():
            seen[:] = [self.probe()]
            return check(seen[0])

        wait_until(what, look, timeout)
        return seen[0]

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
        boxes = wait_until("the message box's window",
                           lambda: self.desktop.find_windows(BOX_CAPTION))
        wait_until("the message box to have the focus",
                   lambda: self.desktop.active_window() in boxes)
        self.key("Return")
        self.wait_probe("the message box to close", lambda view: "box" not in view)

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


class ScreenReader:
    """The window as a screen reader reads it, from another process:
    accessibilityprobe.exe, through Active Accessibility."""

    def __init__(self, fx):
        self.fx = fx
        self.exe = os.path.join(os.path.dirname(fx.probe), "accessibilityprobe.exe")
        self._events = []
        self._lock = threading.Lock()
        self._listener = None
        self._pressing = []

    def _run(self, *args, timeout=30):
        result = subprocess.run(["wine", self.exe, *args], env=self.fx.wine.env,
                                capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise DesktopError(f"accessibilityprobe {args[0]} failed: "
                               f"{result.stderr.decode(errors='replace')}")
        return json.loads(result.stdout.decode())

    def tree(self, caption=CAPTION):
        return self._run("tree", caption)

    def press(self, control, timeout=15.0):
        """The answer to a press of control by its default action, as soon as
        it comes; the probe itself ends once the window has let go of it."""
        probe = subprocess.Popen(["wine", self.exe, "press", CAPTION, control],
                                 env=self.fx.wine.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        self._pressing.append(probe)
        answer = []
        reader = threading.Thread(target=lambda: answer.append(probe.stdout.readline()),
                                  daemon=True)
        reader.start()
        reader.join(timeout)
        expect(answer and answer[0], f"no answer to the press of {control} within {timeout:g} s")
        return json.loads(answer[0].decode())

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


class Fixture:
    def __init__(self, executable, probe, desktop, wine, server):
        self.executable = executable
        self.probe = probe
        self.desktop = desktop
        self.wine = wine
        self.server = server
        self.apps = []
        self.readers = []

    def screen_reader(self):
        reader = ScreenReader(self)
        self.readers.append(reader)
        return reader

    def start(self, args=()):
        app = WindowsApp(self, args)
        self.apps.append(app)
        return app

    def cleanup(self):
        for reader in self.readers:
            reader.close()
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
    received = fx.server.wait_for_connections(before + 1)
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
    (b"inner\rreturn\n", "inner\u240dreturn"),
    (b"", ""),
)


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
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], env=fx.desktop.env,
                   input="\ud55c\uad6d.kr".encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=10)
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
    # The end of each bar: the hidden parts come into view.
    client_w, client_h = view["client"][2], view["client"][3]
    for x, y in ((client_w - 4, client_h + 8), (client_w + 8, client_h - 4)):  # the arrows
        fx.desktop.xdotool("mousemove", "--window", str(app.window), str(x), str(y),
                           "click", "--repeat", "60", "--delay", "15", "1")
    def at_end(view):
        x, y, w, h = view["controls"][BUTTON1]["rect"]
        return x + w == client_w - (647 - 371) and y + h == client_h

    try:
        view = app.wait_probe("Button1 scrolled into view", at_end)
    except DesktopError:
        view = app.probe()
    x, y, w, h = view["controls"][BUTTON1]["rect"]
    expect(x + w <= client_w and y + h <= client_h and x < before[0] and y < before[1],
           f"Button1 at {[x, y, w, h]} in a client area of {client_w}x{client_h} after scrolling")
    expect(at_end(view), f"scrolled to the end, Button1 is at {[x, y, w, h]}")
    fx.desktop.xdotool("windowsize", str(app.window), "800", "600")
    view = app.wait_probe("no scroll bars", lambda v: not v["hscroll"] and not v["vscroll"])
    expect(view["controls"][BUTTON1]["rect"] == DESIGNED[BUTTON1],
           f"Button1 at {view['controls'][BUTTON1]['rect']} once enlarged")
    expect_clean_exit(app)
    return (f"at 400x300 both bars show and scroll Button1 into view; enlarged, they go and "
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


def case_scaled_to_120_dpi(fx):
    """At 120 DPI (125 %), as Wine's registry sets it for its programs."""
    fx.wine.set_dpi(120)
    try:
        app = fx.start()
        view = app.probe()
        expect(view["client"][2:] == [809, 516],
               f"client area {view['client'][2]}x{view['client'][3]} at 120 DPI, expected 809x516")
        for control, designed in DESIGNED.items():
            scaled = [(n * 120 + 48) // 96 for n in designed]
            expect(view["controls"][control]["rect"] == scaled,
                   f"control {control} at {view['controls'][control]['rect']}, expected {scaled}")
        expect(not view["hscroll"] and not view["vscroll"], f"scroll bars at 120 DPI: {view}")
        expect_clean_exit(app)
    finally:
        fx.wine.set_dpi(96)
    return f"client {view['client'][2]}x{view['client'][3]}, every control at 125 %"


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
            f"the lookup, then 'Results, 2 rows'; silence for an empty reply and a failure; "
            f"the box read whole: {box['text']!r}")


KOREAN_IME = "Microsoft Korean IME 2002"
LAYOUTS = "HKLM\\System\\CurrentControlSet\\Control\\Keyboard Layouts"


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
    probe = os.path.join(os.path.dirname(fx.probe), "inputmethodprobe.exe")
    ime = windows_path(os.path.join(os.path.dirname(fx.probe), "testime.ime"))
    log = os.path.join(fx.wine.env["HOME"], "layouts.log")
    saved_env = dict(fx.wine.env)
    fx.wine.env["WHOISLOOKUP_TEST_LAYOUT_LOG"] = windows_path(log)
    installed = []

    def install(name):
        result = subprocess.run(["wine", probe, "install", ime, name], env=fx.wine.env,
                                capture_output=True, check=True, timeout=60)
        layout = result.stdout.decode().strip().lower()
        installed.append(f"{LAYOUTS}\\{layout.upper()}")
        return layout

    try:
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
    finally:
        fx.wine.env.clear()
        fx.wine.env.update(saved_env)
        for key in installed:
            subprocess.run(["wine", "reg", "delete", key, "/f"], env=fx.wine.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (f"{KOREAN_IME} ({ime_layout}) chosen on focus of edDomain, meResults and Edit1, "
            f"not Button1; with only another name installed ({other_ime}), the layout stayed "
            "as it was")


CASES = [
    ("start_and_close", case_start_and_close),
    ("arguments_change_nothing", case_arguments_change_nothing),
    ("lookups", case_lookups),
    ("enter_in_edit1_and_results", case_enter_in_edit1_and_results),
    ("tab_order_and_focus", case_tab_order_and_focus),
    ("scroll_bars_when_shrunk", case_scroll_bars_when_shrunk),
    ("close_during_lookup", case_close_during_lookup),
    ("close_during_failing_lookup", case_close_during_failing_lookup),
    ("scaled_to_120_dpi", case_scaled_to_120_dpi),
    ("screen_reader_reads_each_control", case_screen_reader_reads_each_control),
    ("what_a_screen_reader_hears", case_what_a_screen_reader_hears),
    ("input_method_on_focus", case_input_method_on_focus),
]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    executable, probe, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    missing = [t for t in TOOLS + ["xclip"] if shutil.which(t) is None]
    if missing:
        sys.exit(f"FAILED: missing {', '.join(missing)}; tools/build-windows.sh installs them")
    enter_private_network(loopback_names=["Edit1"])

    only = set(filter(None, os.environ.get("WHOISLOOKUP_E2E_CASES", "").split(",")))
    passed = failed = 0
    desktop = Desktop()
    wine = None
    try:
        wine = Wine(desktop)
        for name, case in [c for c in CASES if not only or c[0] in only]:
            server = WhoisServer()
            fixture = Fixture(executable, probe, desktop, wine, server)
            started = time.monotonic()
            try:
                seen = case(fixture)
                passed += 1
                print(f"PASS {name} ({time.monotonic() - started:.1f} s): {seen}", flush=True)
            except (AssertionError, DesktopError, OSError) as e:
                failed += 1
                shot = os.path.join(out_dir, f"windows-{name}.png")
                try:
                    desktop.screenshot(shot)
                except Exception as shot_error:
                    shot = f"(no picture: {shot_error})"
                print(f"FAIL {name}: {e}\n  screen: {shot}", flush=True)
                traceback.print_exc()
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
