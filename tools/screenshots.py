#!/usr/bin/env python3
"""Regenerates the pictures of both windows after a lookup of a made-up .kr
domain, answered by a local WHOIS server that stands in for whois.kr (the
program is left at its default host), in a network namespace of their own:

- the Linux window under Xvfb: docs/screenshot.png, docs/screenshot-2x.png
  (QT_SCALE_FACTOR=2), docs/screenshot-125.png and docs/screenshot-150.png
  (the desktop scaled by Xft.dpi 120 and 144);
- the Windows window under Wine: docs/screenshot-windows.png, in a Wine
  desktop, which draws the window's frame itself, its caption buttons in
  Wine's Marlett font (fonts-wine), as Windows does (under a window
  manager of X the frame would be the window manager's).

usage: tools/screenshots.py [--linux EXECUTABLE] [--windows EXE]
Each window whose executable is given, or built at its usual place
(build/qt/app/whoislookup by tools/run.sh or tools/test.sh,
build-windows-package/windows/whoislookup.exe by tools/build-windows.sh).
"""

import argparse
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(root, "tests", "support"), os.path.join(root, "tests", "qt", "e2e"),
                os.path.join(root, "tests", "windows")]

from desktop import (Desktop, WhoisServer, check_tools, enter_private_network,  # noqa: E402
                     wait_until)
from tst_whoislookup_windows import Wine  # noqa: E402
from winefonts import (MARLETT_FONT, give_caption_font, give_interface_face,  # noqa: E402
                       give_korean_font)
from whoislookupapp import WhoisLookupApp  # noqa: E402

DOMAIN = "hanbit-coffee.kr"

# Every name, address and number here is made up. Short enough that the
# whole reply fits the results box.
REPLY = """Domain Name                 : hanbit-coffee.kr
Registrant                  : Hanbit Coffee Roasters Co., Ltd.
Registrant Address          : 17, Saemunan-ro 99-gil, Jongno-gu, Seoul
Registrant Zip Code         : 03199
Administrative Contact(AC)  : Kim Minji
AC E-Mail                   : hostmaster@hanbit-coffee.kr
AC Phone Number             : 02-0000-1234
Registered Date             : 2016. 04. 11.
Last Updated Date           : 2024. 03. 28.
Expiration Date             : 2026. 04. 11.
Authorized Agency           : Example Registrar Inc.(http://registrar.example)
DNSSEC                      : unsigned

Primary Name Server
   Host Name                : ns1.hanbit-coffee.kr

Secondary Name Server
   Host Name                : ns2.hanbit-coffee.kr
""".replace("\n", "\r\n").encode("ascii")


def take(executable, desktop, server, path, scale):
    app = WhoisLookupApp(desktop, executable, env={"QT_SCALE_FACTOR": str(scale)} if scale != 1 else None)
    try:
        desktop.park_pointer()
        desktop.type(DOMAIN)
        desktop.key("Return")
        server.wait_for_connections(1)
        desktop.settled_capture(app.window)
        desktop.screenshot(path, app.window, frame=True)
        print(f"wrote {path}")
    finally:
        app.kill()


# Where the window puts its frame on the screen at 96 DPI, with the thin
# frame Wine draws (the Windows window's test checks it), and a point in
# the domain field, from the frame's corner.
WINDOWS_FRAME = (252, 218, 655, 440)
DOMAIN_FIELD = (300, 50)


def drawn_at(desktop, window, x, y):
    """Whether the pixel at x, y of window differs from its top left one,
    the Wine desktop's background."""
    width, _, rows = desktop.capture(window)
    return rows[y][3 * x:3 * x + 3] != rows[0][0:3]


def take_windows(executable, path):
    """The Windows window in a Wine desktop of its own, cut from the
    desktop at the place the window opens."""
    desktop = Desktop(1024, 768)
    server = WhoisServer()
    server.reply = REPLY
    wine = None
    process = None
    try:
        wine = Wine(desktop)
        # The fonts every Windows has that the window draws with.
        give_interface_face(wine)
        give_korean_font(wine)
        give_caption_font(wine)
        process = subprocess.Popen(["wine", "explorer", "/desktop=shots,1024x768", executable],
                                   env=wine.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        screen = wait_until("the Wine desktop", lambda: desktop.find_windows("shots - Wine desktop")
                            and desktop.find_windows("shots - Wine desktop")[0], timeout=60)
        x, y, width, height = WINDOWS_FRAME
        # Keys reach the window only once it is there: it is drawn, and a
        # click in its domain field has given it and the Wine desktop the
        # keyboard.
        wait_until("the window drawn in the Wine desktop",
                   lambda: drawn_at(desktop, screen, x + width // 2, y + height // 2))
        desktop.settled_capture(screen)
        desktop.click(screen, x + DOMAIN_FIELD[0], y + DOMAIN_FIELD[1])
        desktop.type(DOMAIN)
        desktop.key("Return")
        server.wait_for_connections(1)
        desktop.park_pointer()
        desktop.settled_capture(screen)
        shot = os.path.join(os.path.dirname(path), ".screen-windows.png")
        desktop.screenshot(shot, screen)
        subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                       check=True, timeout=60)
        os.remove(shot)
        print(f"wrote {path}")
    finally:
        if process:
            process.kill()
        if wine:
            wine.close()
        server.close()
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--linux", help="the Linux program")
    parser.add_argument("--windows", help="the Windows program, whoislookup.exe")
    args = parser.parse_args()
    linux = os.path.abspath(args.linux or os.path.join(root, "build", "qt", "app", "whoislookup"))
    windows = os.path.abspath(args.windows or os.path.join(
        root, "build-windows-package", "windows", "whoislookup.exe"))
    linux = linux if os.access(linux, os.X_OK) else None
    windows = windows if os.path.isfile(windows) else None
    if not linux and not windows:
        sys.exit("neither program is built: tools/run.sh builds the Linux one, "
                 "tools/build-windows.sh the Windows one")
    check_tools()
    # The Wine desktop draws its caption buttons with Marlett, as Windows
    # does; without it they come out as letters.
    if windows and not os.path.isfile(MARLETT_FONT):
        sys.exit(f"screenshots: {MARLETT_FONT} is missing, so the Windows window's caption "
                 "buttons would be drawn as letters: install fonts-wine")
    enter_private_network(loopback_names=["whois.kr"])
    docs = os.path.join(root, "docs")
    os.makedirs(docs, exist_ok=True)
    if windows:
        take_windows(windows, os.path.join(docs, "screenshot-windows.png"))
    if not linux:
        return
    for name, scale, dpi, screen in (("screenshot.png", 1, None, (1280, 1024)),
                                     ("screenshot-2x.png", 2, None, (2560, 1600)),
                                     ("screenshot-125.png", 1, 120, (1920, 1200)),
                                     ("screenshot-150.png", 1, 144, (1920, 1200))):
        desktop = Desktop(*screen, dpi=dpi)
        server = WhoisServer()
        server.reply = REPLY
        try:
            take(linux, desktop, server, os.path.join(docs, name), scale)
        finally:
            server.close()
            desktop.close()


if __name__ == "__main__":
    main()
