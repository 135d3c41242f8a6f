#!/usr/bin/env python3
"""Measures the Windows program under Wine against floors in one run and
prints a Markdown table: start-up (spawn to the window mapped) beside a
minimal Win32 window with the same controls, alternating, median of runs;
and the display of replies (Enter to the last row in the results box)
against the 4 s a reply may take: 1,000, 10,000 and 100,000 short rows,
one line of the client's longest, 64 KiB, 1 MB of 50,000-character lines
of words, 1 MB and 8 MB of unbroken 50,000-character lines, and 8 MB of
unbroken 64 KiB lines; 8 MB of 83-character rows (the most rows the
client lets through) as the floor; and, when named, 8 MB of lines exactly
at candidate line bounds (bound200 to bound4096, bound200w... of words),
and 1 MB and 8 MB of rows of control characters (control1m, control8m).

usage: windowsbench.py WHOISLOOKUP_EXE WINDOWPROBE_EXE MINIMALWINDOW_EXE RUNS
(WHOISLOOKUP_BENCH_REPLIES=long1m,... measures only those replies, in
their order here; WHOISLOOKUP_BENCH_WAIT=60 gives up on a reply after 60 s)
"""

import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "windows"))

from desktop import (Desktop, DesktopError, WhoisServer, enter_private_network,  # noqa: E402
                     wait_until)
import tst_whoislookup_windows as t  # noqa: E402

DISPLAY_BUDGET = 4.0
# The longest a reply is waited for (WHOISLOOKUP_BENCH_WAIT, seconds).
WAIT = float(os.environ.get("WHOISLOOKUP_BENCH_WAIT", "600"))
ROW = b"%06d Registrant Address: 123 Example Street, Example City, Example\r\n"


def start_up(desktop, wine, executable):
    """Seconds from spawning the program to its window being mapped."""
    started = time.monotonic()
    proc = subprocess.Popen(["wine", executable], env=wine.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    desktop.run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{t.CAPTION}$")
    elapsed = time.monotonic() - started
    proc.kill()
    proc.wait()
    wait_until("the window to go", lambda: not desktop.find_windows(t.CAPTION))
    return elapsed


def short_rows(rows):
    return b"".join(ROW % i for i in range(rows))


def long_lines(total, length, words=False):
    """About total bytes of lines of length characters (LF after each),
    unbroken or of words of eight letters."""
    line = ((b"abcdefgh " * length)[:length - 1] if words else b"x" * (length - 1)) + b" "
    return (line + b"\n") * max(1, total // (length + 1))


# (key for WHOISLOOKUP_BENCH_REPLIES, what the table calls it, the reply)
REPLIES = (
    ("rows1k", "1,000 rows", short_rows(1000)),
    ("rows10k", "10,000 rows", short_rows(10000)),
    ("rows100k", "100,000 rows", short_rows(100000)),
    # The most short rows the client lets through: 100,000 rows to 8 MB.
    ("rows8m", "8 MB of short rows (99,864 of 83 characters)",
     long_lines(8 << 20, (8 << 20) // 100000, True)),
    ("longest1", "one unbroken 64 KiB line", long_lines(0, 64 * 1024)),
    ("words1m", "1 MB of 50,000-character lines of words", long_lines(1 << 20, 50000, True)),
    ("long1m", "1 MB of 50,000-character lines", long_lines(1 << 20, 50000)),
    ("long8m", "8 MB of 50,000-character lines", long_lines(8 << 20, 50000)),
    ("longest8m", "8 MB of 64 KiB lines", long_lines(8 << 20, 64 * 1024)),
)
# Measured only when named: lines exactly at a candidate line bound, and
# rows of control characters, each shown as five («SOH»).
CONTROL_ROWS = (b"\x01" * 82 + b"\n") * ((8 << 20) // 83)
CANDIDATES = tuple(
    (f"bound{n}{'w' if words else ''}",
     f"8 MB of {n:,}-character lines{' of words' if words else ''}",
     long_lines(8 << 20, n, words))
    for n in (200, 400, 800, 1024, 2048, 4096) for words in (False, True)) + (
    ("control1m", "1 MB of 82-byte rows of control characters", CONTROL_ROWS[:83 * 12600]),
    ("control8m", "8 MB of 82-byte rows of control characters", CONTROL_ROWS),
)
CANDIDATE_KEYS = {key for key, _, _ in CANDIDATES}


def shown_length(row):
    """The characters the box shows for a row: a control character (but the
    tab) as its name between guillemets, as whois/rowdisplay.h has it."""
    names = ("NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 "
             "NAK SYN ETB CAN EM SUB ESC FS GS RS US").split()
    return sum(2 + (len(names[c]) if c < 0x20 else 3) if (c < 0x20 and c != 9) or c == 0x7F
               else 1 for c in row.rstrip(b"\r"))


def display(fx, app, name, reply):
    """Seconds from Enter to every row of the reply being in the box."""
    fx.server.reply = reply
    rows = reply.replace(b"\r\n", b"\n").rstrip(b"\n").split(b"\n")
    expected = sum(map(shown_length, rows)) + 2 * (len(rows) - 1)
    app.type_into(t.ED_DOMAIN, f"reply{len(reply)}.kr")
    started = time.monotonic()
    app.key("Return")

    def shown():
        try:
            return len(app.text(t.ME_RESULTS)) == expected
        except subprocess.TimeoutExpired:  # the probe waits on a window that is busy
            return False

    wait_until(f"the rows of {name}", shown, timeout=WAIT, interval=0.02)
    return time.monotonic() - started


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    executable, probe, floor = (os.path.abspath(a) for a in sys.argv[1:4])
    runs = int(sys.argv[4])
    enter_private_network(loopback_names=["Edit1"])
    desktop = Desktop()
    wine = t.Wine(desktop)
    server = WhoisServer()
    try:
        ours, minimal = [], []
        for _ in range(runs):
            ours.append(start_up(desktop, wine, executable))
            minimal.append(start_up(desktop, wine, floor))
        fx = t.Fixture(executable, probe, desktop, wine, server)
        app = fx.start()
        app.click(t.BUTTON1)
        only = set(filter(None, os.environ.get("WHOISLOOKUP_BENCH_REPLIES", "").split(",")))
        shown = {}
        for key, name, reply in REPLIES + CANDIDATES:
            if (only or key in CANDIDATE_KEYS) and key not in only:
                continue
            try:
                shown[name] = display(fx, app, name, reply)
            except DesktopError:
                # The window is still busy with it: nothing after it measures.
                shown[name] = None
                break
            print(f"{name}: {shown[name]:.1f} s", file=sys.stderr, flush=True)
        fx.cleanup()
    finally:
        server.close()
        wine.close()
        desktop.close()
    o, m = statistics.median(ours), statistics.median(minimal)
    root = os.path.join(here, "..", "..")
    commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    changed = subprocess.run(["git", "-C", root, "status", "--porcelain",
                              "--untracked-files=no", "--", ".", ":!docs"],
                             capture_output=True, text=True).stdout.strip()
    load = subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()
    print(f"Commit: {commit}{', with changes not committed' if changed else ''}; "
          f"{os.cpu_count()} cores; `uptime` at the end: `{load}`")
    print()
    print("| measure | whoislookup.exe | floor | ratio |")
    print("|---|---|---|---|")
    print(f"| start-up, median of {runs} | {o * 1000:.0f} ms | {m * 1000:.0f} ms "
          f"(minimal Win32 window) | {o / m:.2f} |")
    for name, seconds in shown.items():
        if seconds is None:
            print(f"| display, {name} | over {WAIT:g} s | {DISPLAY_BUDGET:g} s (budget) | - |")
            continue
        print(f"| display, {name} | {seconds * 1000:.0f} ms | {DISPLAY_BUDGET:g} s "
              f"(budget) | {seconds / DISPLAY_BUDGET:.2f} |")


if __name__ == "__main__":
    main()
