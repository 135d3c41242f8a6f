#!/usr/bin/env python3
"""Measures the Windows program under Wine against floors in one run and
prints a Markdown table: start-up (spawn to the window mapped) beside a
minimal Win32 window with the same controls, alternating, median of runs;
and the display of replies of 1,000, 10,000 and 100,000 rows (Enter to
the last row in the results box) against the 4 s a reply may take.

usage: windowsbench.py WHOISLOOKUP_EXE WINDOWPROBE_EXE MINIMALWINDOW_EXE RUNS
"""

import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "windows"))

from desktop import Desktop, WhoisServer, enter_private_network, wait_until  # noqa: E402
import tst_whoislookup_windows as t  # noqa: E402

DISPLAY_BUDGET = 4.0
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


def display(fx, app, rows):
    """Seconds from Enter to every row of the reply being in the box."""
    fx.server.reply = b"".join(ROW % i for i in range(rows))
    expected = len(fx.server.reply.decode()) - 2  # the last CR LF shows as nothing
    app.type_into(t.ED_DOMAIN, f"rows{rows}.kr")
    started = time.monotonic()
    app.key("Return")
    wait_until("the rows", lambda: len(app.text(t.ME_RESULTS)) == expected, timeout=600,
               interval=0.02)
    return time.monotonic() - started


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    executable, probe, floor = (os.path.abspath(a) for a in sys.argv[1:4])
    runs = int(sys.argv[4])
    enter_private_network()
    t.map_to_loopback(["Edit1"])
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
        shown = {rows: display(fx, app, rows) for rows in (1000, 10000, 100000)}
        fx.cleanup()
    finally:
        server.close()
        wine.close()
        desktop.close()
    o, m = statistics.median(ours), statistics.median(minimal)
    print("| measure | whoislookup.exe | floor | ratio |")
    print("|---|---|---|---|")
    print(f"| start-up, median of {runs} | {o * 1000:.0f} ms | {m * 1000:.0f} ms "
          f"(minimal Win32 window) | {o / m:.2f} |")
    for rows, seconds in shown.items():
        print(f"| display, {rows:,} rows | {seconds * 1000:.0f} ms | {DISPLAY_BUDGET:g} s "
              f"(budget) | {seconds / DISPLAY_BUDGET:.2f} |")


if __name__ == "__main__":
    main()
