"""Runs the real whoislookup program in a real X window and works it as a
person would: keys and clicks through xdotool, text read back through the
clipboard, pictures taken from the screen. Nothing reaches inside the
process.

Everything runs inside a network namespace of its own, with only loopback
up, so a WHOIS server started here can take 127.0.0.1 port 43 and nothing
the program sends can leave the machine.
"""

import ctypes
import os
import re
import shlex
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

SKIP_EXIT_CODE = 77
WINDOW_CAPTION = "WhoIs Lookup"
# The message box caption is the application name, the executable's name.
MESSAGE_BOX_CAPTION = "whoislookup"

TOOLS = ["Xvfb", "openbox", "xdotool", "xclip", "xprop", "xwininfo", "import", "tesseract", "ip",
         "unshare", "dbus-run-session"]

_NAMESPACE_MARK = "WHOISLOOKUP_IN_PRIVATE_NETWORK"

# The fonts every program on the desktop sees, whatever else the machine
# has, so that text read off the screen is drawn the same everywhere.
FONTS_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fonts.conf")
FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
         "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"]


class DesktopError(AssertionError):
    pass


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_until(what, probe, timeout=10.0, interval=0.05):
    """Polls probe until it returns something true, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise DesktopError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def chosen_cases(cases):
    """The (name, case) pairs that WHOISLOOKUP_E2E_CASES names, all when it
    is not set, each WHOISLOOKUP_E2E_REPEAT times over; a name that no case
    has ends the run."""
    only = set(filter(None, os.environ.get("WHOISLOOKUP_E2E_CASES", "").split(",")))
    unknown = only - {name for name, _ in cases}
    if unknown:
        sys.exit(f"FAILED: no such case: {', '.join(sorted(unknown))}")
    repeat = int(os.environ.get("WHOISLOOKUP_E2E_REPEAT", "1"))
    return [c for c in cases if not only or c[0] in only] * repeat


def run_case(name, case, screenshot, picture):
    """Runs case(), which returns what it saw, and says PASS with that, or
    FAIL with why, the stack and a picture of the screen, which
    screenshot(picture) takes; returns whether it passed. Anything but a
    failed check or a failed tool goes on to the caller."""
    started = time.monotonic()
    try:
        seen = case()
    except (AssertionError, DesktopError, OSError, subprocess.SubprocessError) as e:
        try:
            screenshot(picture)
        except Exception as shot_error:  # the failure above is the one to tell
            picture = f"(no picture: {shot_error})"
        print(f"FAIL {name}: {e}\n  screen: {picture}", flush=True)
        traceback.print_exc()
        return False
    print(f"PASS {name} ({time.monotonic() - started:.1f} s): {seen}", flush=True)
    return True


def check_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    missing += [f for f in FONTS if not os.path.exists(f)]
    if missing:
        sys.exit(f"FAILED: missing {', '.join(missing)}; tools/install-deps.sh installs them")


def enter_private_network(loopback_names=(), dual_stack_names=()):
    """Re-runs this script in a network and process namespace of its own and
    exits with its result; returns only inside the namespace, with loopback
    up. Names in loopback_names resolve to 127.0.0.1 there, and those in
    dual_stack_names to ::1 and then 127.0.0.1, through a hosts file of the
    namespace's own. Exits with SKIP_EXIT_CODE when no namespace can be made
    here."""
    if os.environ.get(_NAMESPACE_MARK) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        if loopback_names or dual_stack_names:
            _map_to_loopback(loopback_names, dual_stack_names)
        return
    # A process namespace too, so whatever is left running dies with the run;
    # its own /proc, so that tools reading their process there (such as
    # LeakSanitizer in a sanitizer build) find it.
    common = ["--net", "--pid", "--fork", "--kill-child", "--mount", "--mount-proc"]
    attempts = ([common] if os.geteuid() == 0 else []) + [["--map-root-user", *common]]
    reasons = []
    for flags in attempts:
        probe = subprocess.run(["unshare", *flags, "true"], capture_output=True, text=True)
        if probe.returncode == 0:
            env = dict(os.environ, **{_NAMESPACE_MARK: "1"})
            result = subprocess.run(["unshare", *flags, sys.executable, *sys.argv], env=env)
            sys.exit(result.returncode)
        reasons.append(f"unshare {' '.join(flags)}: {probe.stderr.strip() or probe.returncode}")
    print("SKIPPED: cannot make a network namespace here, so no private WHOIS server "
          "on port 43 is possible (" + "; ".join(reasons) + ")", flush=True)
    sys.exit(SKIP_EXIT_CODE)


def _map_to_loopback(names, dual_stack_names=()):
    """A hosts file of the namespace's own: localhost as every system has
    it, each of names on 127.0.0.1, and each of dual_stack_names on both
    ::1 and 127.0.0.1 (glibc sorts ::1 first, whatever the file's order;
    expect_resolves_to checks it did)."""
    hosts = tempfile.NamedTemporaryFile("w", prefix="whoislookup-hosts-", delete=False)
    with hosts:
        hosts.write("127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n"
                    + "".join(f"127.0.0.1 {name}\n" for name in names)
                    + "".join(f"::1 {name}\n127.0.0.1 {name}\n" for name in dual_stack_names))
    os.chmod(hosts.name, 0o644)
    if not os.path.lexists("/etc/hosts"):
        _cover_folder("/etc")
        open("/etc/hosts", "w").close()
    if subprocess.run(["mount", "--bind", hosts.name, "/etc/hosts"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        # The namespace this one was made in mounted a hosts file of its own
        # and deleted it; a deleted file cannot be mounted over, only taken
        # off first.
        subprocess.run(["umount", "/etc/hosts"], check=True)
        subprocess.run(["mount", "--bind", hosts.name, "/etc/hosts"], check=True)
    os.unlink(hosts.name)  # the mount keeps it


def _cover_folder(folder):
    """Covers folder, for this mount namespace, with one of our own holding
    each of its entries bound back, where files can then be made: a bare
    root (debootstrap's) has no /etc/hosts to mount a hosts file over."""
    libc = ctypes.CDLL(None, use_errno=True)

    def mount(source, target, kind, flags, data):
        if libc.mount(source and source.encode(), target.encode(), kind and kind.encode(),
                      flags, data and data.encode()) != 0:
            error = ctypes.get_errno()
            raise OSError(error, f"mount {source} on {target}: {os.strerror(error)}")

    ms_bind, ms_rec = 4096, 16384
    entries = os.listdir(folder)
    original = os.open(folder, os.O_PATH | os.O_DIRECTORY)
    mount("tmpfs", folder, "tmpfs", 0, "mode=0755")
    for name in entries:
        # The covered folder stays reachable through the descriptor.
        source = f"/proc/self/fd/{original}/{name}"
        target = os.path.join(folder, name)
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
            continue
        if os.path.isdir(source):
            os.mkdir(target)
        else:
            open(target, "w").close()
        mount(source, target, None, ms_bind | ms_rec, None)
    os.close(original)


class WhoisServer:
    """A WHOIS server on 127.0.0.1 port 43. Each connection gets the current
    reply; everything the client sent on it is recorded.

    With gate set to a threading.Event, each query is held (a lookup in
    progress) until the event is set; with reset true, the connection is
    then reset instead of answered."""

    GATE_LIMIT = 30.0

    def __init__(self, host="127.0.0.1", port=43):
        self.reply = b""
        self.gate = None
        self.reset = False
        self._queries = []
        self._received = []
        self._lock = threading.Lock()
        self._listener = socket.create_server((host, port))
        self._listener.settimeout(0.2)
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopping:
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with conn:
                conn.settimeout(10)
                data = b""
                try:
                    while b"\n" not in data:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                    with self._lock:
                        self._queries.append(data)
                    if self.gate is not None and not self.gate.wait(self.GATE_LIMIT):
                        data += b"<never let through>"
                    if self.reset:
                        # Closing with a zero linger time sends a reset.
                        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                        struct.pack("ii", 1, 0))
                        data += b"<reset>"
                        raise _Reset()
                    conn.sendall(self.reply)
                    conn.shutdown(socket.SHUT_WR)
                    # The client closes once it has the whole reply; keep
                    # what it sent until then, to see it sent nothing more.
                    while True:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                except _Reset:
                    pass
                except OSError as e:
                    data += f"<connection failed: {e}>".encode()
            with self._lock:
                self._received.append(data)

    def queries(self):
        """Each query line taken in so far, answered or not, in order."""
        with self._lock:
            return list(self._queries)

    def wait_for_queries(self, count, timeout=15.0):
        try:
            return wait_until(f"{count} WHOIS queries",
                              lambda: len(self.queries()) >= count and self.queries(), timeout)
        except DesktopError as e:
            raise DesktopError(f"{e}; by then {len(self.queries())} taken in") from None

    def connections(self):
        """What each finished connection received, in order."""
        with self._lock:
            return list(self._received)

    def wait_for_connections(self, count, timeout=15.0):
        try:
            return wait_until(f"{count} finished WHOIS connection(s)",
                              lambda: len(self.connections()) >= count and self.connections(),
                              timeout)
        except DesktopError as e:
            # What the server saw by the end of the wait, not before it: a
            # query taken in but not finished is a slow client, none at all
            # a lookup that never came here.
            raise DesktopError(f"{e}; by then {len(self.queries())} queries taken in, "
                               f"{len(self.connections())} connections finished: "
                               f"{self.connections()!r}") from None

    def close(self):
        self._stopping = True
        self._listener.close()
        self._thread.join(2)


class _Reset(Exception):
    pass


class BlackHole:
    """A listener on host and port that never lets a connection complete:
    its queue, room for one, holds a connection never accepted, so the
    SYNs of every further connect are dropped without an answer, as a
    firewall drops them."""

    def __init__(self, host="::1", port=43):
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self._queued = []
        self._listener = socket.socket(family, socket.SOCK_STREAM)
        self._listener.bind((host, port))
        self._listener.listen(0)
        for _ in range(16):
            filler = socket.socket(family, socket.SOCK_STREAM)
            filler.settimeout(0.2)
            try:
                filler.connect((host, port))
            except socket.timeout:
                # Full. Closed, so its resent SYNs are not counted as the
                # program's.
                filler.close()
                self._dropped_before = _listen_overflows()
                return
            self._queued.append(filler)
        self.close()
        raise DesktopError(f"the queue of a listener on {host} port {port} never filled")

    def syns_dropped(self):
        """The SYNs dropped here since the queue filled."""
        return _listen_overflows() - self._dropped_before

    def close(self):
        for queued in self._queued:
            queued.close()
        self._listener.close()


def _listen_overflows():
    """The SYNs this network namespace has dropped at full listeners."""
    with open("/proc/net/netstat") as netstat:
        lines = netstat.read().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            return int(dict(zip(names.split(), values.split()))["ListenOverflows"])
    raise DesktopError("/proc/net/netstat has no ListenOverflows")


# A host whose first address, ::1, drops every SYN (a BlackHole there) and
# whose second, 127.0.0.1, is the test's server; and the client's connect
# bound for one address, which a lookup at it must not wait out.
DEAD_FIRST_HOST = "dead6.test"
PER_ADDRESS_BOUND = 10.0


def expect_raced(hole, took):
    """The verdict on a lookup at DEAD_FIRST_HOST whose rows came took
    seconds after Enter: a connect reached the black hole, and its bound was
    not waited out. The case's result line."""
    dropped = hole.syns_dropped()
    expect(dropped > 0, "no connect reached [::1] port 43: nothing was raced")
    expect(took < PER_ADDRESS_BOUND / 2,
           f"the rows came {took:.1f} s after Enter: the client waited out [::1]'s "
           f"{PER_ADDRESS_BOUND:g} s connect bound before trying 127.0.0.1")
    return f"rows {took:.1f} s after Enter, from 127.0.0.1 ({dropped} SYN(s) to [::1] dropped)"


def expect_resolves_to(name, addresses, port=43):
    """Fails unless the resolver lists name's addresses in that order, asked
    as the program asks (no flags): a case that counts on which address
    comes first must not pass for another reason."""
    try:
        got = [info[4][0] for info in socket.getaddrinfo(name, port, type=socket.SOCK_STREAM)]
    except socket.gaierror as e:
        raise AssertionError(f"{name} does not resolve here: {e}") from None
    expect(got == list(addresses),
           f"{name} resolves to {got} here, expected {list(addresses)} in that order")


def stop(process, timeout):
    """Asks a helper process to end, and makes it if it has not within
    timeout seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
    process.wait()


def window_size(env, window):
    """An X window's inner size, as xwininfo reports it."""
    result = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True,
                            timeout=30)
    if result.returncode != 0:
        raise DesktopError(f"xwininfo -id {window} failed: "
                           f"{result.stderr.decode(errors='replace')}")
    info = result.stdout.decode(errors="replace")
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def capture_window(env, window):
    """An X window's pixels: (width, height, rows of RGB bytes)."""
    width, height = window_size(env, window)
    raw = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                         env=env, capture_output=True, check=True, timeout=30).stdout
    return rgb_rows(raw, width, height)


def settled_capture(env, window, region=None):
    """Like capture_window, once two pictures in a row agree, so painting
    has finished. With region (x, y, width, height), only that part need
    agree: elsewhere a caret may blink, and the pixels of a window larger
    than the screen are undefined where the screen does not show it (the
    X server's own words for what it gives of an unseen part), so two
    pictures of the whole need never agree."""
    previous = None

    def part(picture):
        if region is None:
            return picture[2]
        x, y, width, height = region
        return [row[3 * x:3 * (x + width)] for row in picture[2][y:y + height]]

    def same_twice():
        nonlocal previous
        current = capture_window(env, window)
        done = previous is not None and part(current) == part(previous)
        previous = current
        return done and current

    return wait_until("the window to finish painting", same_twice, interval=0.2)


def rgb_rows(raw, width, height):
    if len(raw) != width * height * 3:
        raise DesktopError(f"a {width}x{height} picture came back with {len(raw)} bytes")
    return width, height, [raw[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def _xlib():
    """libX11 and its test extension, libXtst (xdotool's own), as ctypes
    has them."""
    x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for function in (x11.XGrabServer, x11.XUngrabServer, x11.XCloseDisplay):
        function.argtypes = [ctypes.c_void_p]
    x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                 ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    return x11, xtst


class Desktop:
    """An X server with a window manager, and the tools to work in it. With
    dpi, the screen is scaled as desktops scale it: the X resource Xft.dpi,
    120 for 125 %, 144 for 150 %."""

    def __init__(self, width=1280, height=1024, dpi=None):
        self._tmp = tempfile.TemporaryDirectory(prefix="whoislookup-desktop-")
        read_fd, write_fd = os.pipe()
        # No auto-repeat (-r): the server would repeat a key whose release
        # comes late, as it does from xdotool on a busy machine (a key is
        # held only for as long as xdotool takes to send its release), and
        # "long.kr" would arrive as "loong.kr".
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset", "-r"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise DesktopError("Xvfb did not start")
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "XAUTHORITY",
                     "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        self.env.update(DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=os.path.join(self._tmp.name, "config"),
                        XDG_RUNTIME_DIR=self._tmp.name, HOME=self._tmp.name,
                        FONTCONFIG_FILE=FONTS_CONF)
        if dpi:
            # Xvfb keeps it after xprop leaves only because of -noreset.
            self.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                     f"Xft.dpi:\t{dpi}\n")
        # openbox with its stock settings: Alt+F4 closes, new windows get focus.
        # It names itself on the root window early in its start-up, and what
        # reaches it before the start-up is over can go unhandled (a window's
        # map request: the window never shows); the command it runs once
        # started marks the end.
        started = os.path.join(self._tmp.name, "openbox-started")
        self._wm = subprocess.Popen(["openbox", "--sm-disable",
                                     "--startup", f"touch {shlex.quote(started)}"],
                                    env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        wait_until("the window manager", lambda: os.path.exists(started), timeout=30)
        # The first key sent through XTEST switches the X server's keyboard
        # to the XTEST device, which tells every client the keyboard mapping
        # changed; openbox then drops all its key grabs and makes them anew,
        # and a key arriving in between (the F4 of the first Alt+F4) reaches
        # the window instead. So one harmless key goes first, and openbox is
        # let finish with it.
        self.wm_sync("key", "shift")

    def close(self):
        for p in (self._wm, self._xvfb):
            stop(p, 5)
        self._tmp.cleanup()

    def run(self, *args, check=True, input=None):
        result = subprocess.run(args, env=self.env, capture_output=True, input=input, timeout=30)
        if check and result.returncode != 0:
            raise DesktopError(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args):
        return self.run("xdotool", *args)

    def wm_sync(self, *commands):
        """Runs the xdotool commands given (none is fine) and returns once the
        window manager has handled everything they sent, and all that came
        before. After them, on the same connection, the number of desktops
        is changed; openbox handles its events in order, so once the number
        has changed it has handled the rest, and what it sent in answer (a
        WM_DELETE_WINDOW for Alt+F4) has reached the X server."""
        count = wait_until("the number of desktops", self._desktop_count)
        changed = count - 1 if count % 2 == 0 else count + 1
        self.xdotool(*commands, "set_num_desktops", str(changed))
        wait_until("the window manager to catch up", lambda: self._desktop_count() == changed)

    def _desktop_count(self):
        out = self.run("xdotool", "get_num_desktops", check=False).strip()
        return int(out) if out.isdigit() else None

    def find_windows(self, caption, pid=None):
        """The visible windows of that caption; with pid, only those of that
        process (_NET_WM_PID), so a window another run left up is never
        taken for this run's."""
        args = ["--all", "--pid", str(pid)] if pid is not None else []
        out = self.run("xdotool", "search", "--onlyvisible", *args, "--name", f"^{caption}$",
                       check=False)
        return [int(w) for w in out.split()]

    def active_window(self):
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", "12", text)

    def click(self, window, x, y):
        """Clicks at x, y in window's own coordinates, and returns once the
        window manager has passed the click on. openbox holds each press on
        a window, the pointer frozen, until it has focused and raised the
        window; keys are not held, so on a busy machine a key sent next
        (Ctrl+A after a click into a field) reached the program before the
        click did."""
        self.wm_sync("mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def click_at_once(self, window, x, y):
        """Like click, with the press and its release sent under one grab of
        the X server, so that both reach the program together however busy
        the machine is. A Windows scroll bar's arrow scrolls again 200 ms
        after its press while the button is down: from xdotool, whose
        release can come that late, a click was sometimes two steps.
        The pointer is moved on the same connection, so the server takes
        the move before the press; xdotool's mousemove --sync waits for the
        pointer to change place, and where it is there already (a second
        click on the same arrow) it waited 15 s for nothing."""
        x11, xtst = _xlib()
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise DesktopError(f"cannot open the display {self.env['DISPLAY']}")
        try:
            x11.XGrabServer(display)
            x11.XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y)
            xtst.XTestFakeButtonEvent(display, 1, 1, 0)
            xtst.XTestFakeButtonEvent(display, 1, 0, 0)
            x11.XUngrabServer(display)
            x11.XSync(display, 0)
        finally:
            x11.XCloseDisplay(display)
        self.wm_sync()

    def wheel(self, window, x, y, button, times):
        self.xdotool("mousemove", "--window", str(window), str(x), str(y),
                     "click", "--repeat", str(times), "--delay", "20", str(button))

    def park_pointer(self):
        self.xdotool("mousemove", "0", "0")

    def set_clipboard(self, text):
        # xclip stays behind to serve the selection: keep none of its pipes.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], env=self.env,
                       input=text.encode(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=10)
        # The child it leaves behind takes the clipboard only when it next
        # runs, which on a busy machine can be after xclip has ended: until
        # then a paste gets what the clipboard held before.
        wait_until("the clipboard to hold the text", lambda: self.clipboard() == text)

    def clipboard(self):
        return self.run("xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING", check=False)

    def geometry(self, window):
        """The window's inner size, as xwininfo reports it."""
        return window_size(self.env, window)

    def capture(self, window):
        """The window's pixels: (width, height, rows of RGB bytes)."""
        return capture_window(self.env, window)

    def settled_capture(self, window, size=None):
        """Like capture, once the window has the given size and two pictures
        in a row agree, so painting has finished."""
        if size:
            wait_until(f"the window to be {size[0]}x{size[1]}", lambda: self.geometry(window) == size)
        return settled_capture(self.env, window)

    def read_text(self, window):
        """The text a window shows, by OCR of an enlarged grey picture of it."""
        picture = os.path.join(self._tmp.name, "read.png")
        subprocess.run(["import", "-window", str(window), "-resize", "300%", "-colorspace", "Gray",
                        picture], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = subprocess.run(["tesseract", picture, "-", "--psm", "6"],
                              env=dict(self.env, OMP_THREAD_LIMIT="1"), capture_output=True,
                              check=True, timeout=60).stdout.decode(errors="replace")
        # OCR reads a straight quote as curly, or as two; one straight one it was.
        text = re.sub("[\"\u201c\u201d\u201e]+", '"', text)
        return re.sub("[ \t]+", " ", text)

    def screenshot(self, path, window=None, frame=False):
        """Saves the screen, or one window (with its frame if asked), as PNG."""
        args = ["import"]
        if window is None:
            args += ["-window", "root"]
        else:
            args += (["-frame"] if frame else []) + ["-window", str(window)]
        subprocess.run(args + [path], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
