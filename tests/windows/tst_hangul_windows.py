#!/usr/bin/env python3
"""Hangul in the Windows program, under Wine, as a Korean user's Windows
has it: a Korean TrueType font in the Fonts folder, linked to the system's
interface faces (FontLink\\SystemLink) where Windows links Malgun Gothic.
Debian's NanumGothic stands in for Malgun Gothic, and Liberation Sans,
renamed, for Microsoft Sans Serif, which Wine lacks (winefonts.py).

Hangul pasted into edDomain and Edit1 must be drawn, not as missing-glyph
boxes: two different runs of three syllables must draw differently, and
unlike three characters no font has. The failure box, which quotes the
host as typed, likewise. The labels keep their text whole and every
control its designed rectangle, at 96 and 120 DPI, and at 96 DPI on a
system whose ANSI code page is Korean (949, from the locale Wine is given).
A picture of the window with Hangul in both fields is left in OUT_DIR for
each.

usage: tst_hangul_windows.py WHOISLOOKUP_EXE WINDOWPROBE_EXE OUT_DIR
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tst_whoislookup_windows import (BOX_CAPTION, BUTTON1, DESIGNED, ED_DOMAIN,  # noqa: E402
                                     EDIT1, LABEL1, LABEL2, ME_RESULTS, TOOLS, density,
                                     expect_clean_exit, run_cases, scaled_rect)
from winefonts import CODE_PAGE_KEY, KOREAN_FONT, STAND_IN_FONT, give_korean_font  # noqa: E402
from wineregistry import reg  # noqa: E402
from desktop import chosen_cases, enter_private_network, expect, wait_until  # noqa: E402

# Two runs of three syllables, and three characters no font has (U+0378 is
# unassigned): boxes would draw the first two alike and like the third.
HANGUL_RUNS = ("\ud6c4\uc774\uc988", "\ud55c\uad6d\uc5b4")
MISSING_RUN = "\u0378\u0378\u0378"
FIELDS = {ED_DOMAIN: "edDomain", EDIT1: "Edit1"}
LABELS = {LABEL1: "Domain", LABEL2: "Results"}
# The face the window was designed in.
DESIGNED_FACE = "MS Sans Serif"
# The width of an edit box's sunken edge (SM_CXEDGE), in pixels.
EDGE = 2


def paste(fx, app, control, text):
    """Empties the field and pastes text into it, once Wine's clipboard
    holds it: one paste after another of the same length would otherwise
    get the one before."""
    app.type_into(control, "")
    fx.desktop.set_clipboard(text)
    wait_until("Wine's clipboard to hold the text",
               lambda: app.command("clipboard")["text"] == text, timeout=30)
    app.key("ctrl+v")
    wait_until(f"{text!r} in control {control}", lambda: app.text(control) == text)


def client_offset(fx, app):
    """Where the client area's origin is in the X window's picture."""
    picture = fx.desktop.capture(app.window)
    view = app.probe()
    width, height = view["client"][2:]
    # Wine's X window is the client area when the window manager draws the
    # frame; with its own frame, the client area sits at the frame's inside.
    dx = (picture[0] - width) // 2
    return dx, picture[1] - height - dx


def crop(picture, rect, offset):
    x, y, width, height = rect
    dx, dy = offset
    return tuple(picture[2][row][(x + dx) * 3:(x + dx + width) * 3]
                 for row in range(y + dy, y + dy + height))


def settled_crop(fx, app, rect, offset):
    """The pixels of rect in the client area once two pictures agree."""
    seen = [None]

    def same_twice():
        current = crop(fx.desktop.capture(app.window), rect, offset)
        done = current == seen[0]
        seen[0] = current
        return done

    wait_until("the control to finish painting", same_twice, interval=0.2)
    return seen[0]


def ink_columns(pixels):
    """The first and last column holding a dark pixel, or None."""
    dark = [x for row in pixels for x in range(len(row) // 3)
            if row[x * 3] * 299 + row[x * 3 + 1] * 587 + row[x * 3 + 2] * 114 < 100000]
    return (min(dark), max(dark)) if dark else None


def field_pictures(fx, app, control, offset):
    """The field's pixels with each run pasted into it, the focus elsewhere
    (no caret, no selection)."""
    rect = field_inside(app, control)
    pictures = []
    for text in (*HANGUL_RUNS, MISSING_RUN):
        paste(fx, app, control, text)
        app.click(ME_RESULTS)
        app.wait_probe("the focus in meResults", lambda v: str(v["focus"]) == ME_RESULTS)
        pictures.append(settled_crop(fx, app, rect, offset))
    return pictures


def check_layout(app, dpi):
    view = app.probe()
    for control, designed in DESIGNED.items():
        expected = scaled_rect(designed, dpi)
        expect(view["controls"][control]["rect"] == expected,
               f"control {control} at {view['controls'][control]['rect']} at {dpi} DPI, "
               f"expected {expected}")


def field_inside(app, control):
    """The field's rectangle inside its sunken edge."""
    x, y, width, height = app.probe()["controls"][control]["rect"]
    return [x + EDGE, y + EDGE, width - 2 * EDGE, height - 2 * EDGE]


def check_labels_whole(fx, app, offset, dpi):
    """Each label's text, drawn in edDomain (the same font, room to spare),
    is as wide as the label's ink: not cut. Where the prefix has no face of
    MS Sans Serif's widths, the designed face does not fit either; then the
    window's text may be no wider than the designed face's."""
    seen = []
    field = field_inside(app, ED_DOMAIN)
    # 8 points at dpi, rounded as the window rounds it (MulDiv).
    height = str(-((8 * dpi + 36) // 72))
    for control, text in LABELS.items():
        rect = app.probe()["controls"][control]["rect"]
        paste(fx, app, ED_DOMAIN, text)
        app.click(ME_RESULTS)
        app.wait_probe("the focus in meResults", lambda v: str(v["focus"]) == ME_RESULTS)
        whole = ink_columns(settled_crop(fx, app, field, offset))
        columns = ink_columns(settled_crop(fx, app, rect, offset))
        expect(whole is not None and columns is not None, f"no ink of {text!r} at {dpi} DPI")
        width, whole_width = columns[1] - columns[0] + 1, whole[1] - whole[0] + 1
        designed = app.command("extent", DESIGNED_FACE, height, text)["width"]
        if designed <= rect[2]:
            expect(width == whole_width,
                   f"{text!r} is {width} px of ink in its {rect[2]} px label at {dpi} DPI, "
                   f"{whole_width} px in edDomain: cut")
            seen.append(f"{text!r} whole, {width} px of ink in {rect[2]} px")
        else:
            expect(whole_width <= designed,
                   f"{text!r} is {whole_width} px of ink at {dpi} DPI, wider than the "
                   f"{designed} px {DESIGNED_FACE} gives it")
            seen.append(f"{text!r} {whole_width} px of ink, {DESIGNED_FACE} {designed} px, "
                        f"for {rect[2]} px: no face of the designed widths here")
    return seen


def check_window(fx, dpi, picture):
    """The window at dpi: every control where designed, the labels whole,
    Hangul drawn in both fields; a picture of it left for a person."""
    seen = []
    app = fx.start()
    check_layout(app, dpi)
    offset = client_offset(fx, app)
    seen += check_labels_whole(fx, app, offset, dpi)
    for control, name in FIELDS.items():
        first, second, missing = field_pictures(fx, app, control, offset)
        expect(first != second, f"{name} draws {HANGUL_RUNS[0]} and {HANGUL_RUNS[1]} alike at "
               f"{dpi} DPI: missing-glyph boxes")
        expect(missing not in (first, second),
               f"{name} draws Hangul as it draws characters no font has at {dpi} DPI")
        columns = ink_columns(first)
        expect(columns is not None, f"no ink in {name} at {dpi} DPI")
        seen.append(f"{name}: {HANGUL_RUNS[0]} {columns[1] - columns[0] + 1} px of ink")
    for control, text in ((ED_DOMAIN, HANGUL_RUNS[0] + ".kr"),
                          (EDIT1, "whois." + HANGUL_RUNS[1] + ".kr")):
        paste(fx, app, control, text)
    app.click(ME_RESULTS)
    app.wait_probe("the focus in meResults", lambda v: str(v["focus"]) == ME_RESULTS)
    settled_crop(fx, app, app.probe()["controls"][EDIT1]["rect"], offset)
    fx.desktop.screenshot(os.path.join(fx.out_dir, picture), app.window, frame=True)
    check_layout(app, dpi)
    expect_clean_exit(app)
    return seen


def case_hangul_in_fields(fx):
    seen = []
    for dpi in (96, 120):
        with density(fx, dpi):
            seen.append(f"{dpi} DPI: " + ", ".join(
                check_window(fx, dpi, f"windows-hangul-{dpi}dpi.png")))
    return "; ".join(seen)


class korean_code_page:
    """Programs started inside run on a system whose ANSI code page is
    Korean (949): Wine takes it from the locale. The first program to draw
    text on another code page than the last makes Wine set the prefix's
    font links to its own for that code page, so they are given again."""

    def __init__(self, fx):
        self.fx = fx

    def relink(self):
        subprocess.run(["wine", self.fx.probe, "-", "extent", DESIGNED_FACE, "-11", "x"],
                       env=self.fx.wine.env, check=True, timeout=60, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        give_korean_font(self.fx.wine)

    def __enter__(self):
        self.fx.wine.env["LC_ALL"] = "ko_KR.UTF-8"
        self.relink()

    def __exit__(self, *exc):
        del self.fx.wine.env["LC_ALL"]
        self.relink()


def case_korean_code_page(fx):
    with korean_code_page(fx):
        code_page = reg(fx.wine.env, "query", CODE_PAGE_KEY, "/v", "ACP").stdout.split()[-1]
        expect(code_page == "949", f"the prefix's ANSI code page is {code_page}, not 949")
        seen = check_window(fx, 96, "windows-hangul-cp949-96dpi.png")
    return "ANSI code page 949: " + ", ".join(seen)


def box_picture(fx, app, host):
    paste(fx, app, EDIT1, host)
    app.click(BUTTON1)
    app.type_into(ED_DOMAIN, "example.kr")
    app.key("Return")
    app.box()
    box = wait_until("the message box's window", lambda: fx.desktop.find_windows(BOX_CAPTION))[0]
    picture = fx.desktop.settled_capture(box)
    app.dismiss_box()
    return picture


def case_failure_box_draws_hangul(fx):
    """The box quotes the host as typed, in the system's message font."""
    app = fx.start()
    first, second = (box_picture(fx, app, f"{run}.invalid") for run in HANGUL_RUNS)
    expect(first[:2] == second[:2], f"boxes of {first[:2]} and {second[:2]} pixels")
    expect(first != second, "the failure box draws two hosts in Hangul alike: missing-glyph "
           "boxes")
    expect_clean_exit(app)
    return f"boxes of {first[0]}x{first[1]} pixels differ where the hosts do"


CASES = [
    ("hangul_in_fields", case_hangul_in_fields),
    ("failure_box_draws_hangul", case_failure_box_draws_hangul),
    ("korean_code_page", case_korean_code_page),
]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    executable, probe, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    missing = [t for t in TOOLS + ["xclip", "import"] if shutil.which(t) is None]
    missing += [f for f in (KOREAN_FONT, STAND_IN_FONT) if not os.path.exists(f)]
    if missing:
        sys.exit(f"FAILED: missing {', '.join(missing)}; tools/test-windows-client.sh installs "
                 "them")
    enter_private_network()
    run_cases(chosen_cases(CASES), executable, probe, out_dir)


if __name__ == "__main__":
    main()
