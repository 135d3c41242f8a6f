#!/usr/bin/env python3
"""How the Windows tests run wine reg (wineregistry.py), with a wine of the
test's own first on PATH that answers as a failing reg would: a failure
quotes the command, its exit code and all it wrote, Wine's error lines
too; a failure asked for is returned; a reg that does not end is stopped
and told. And a density case puts back every setting it changed even when
putting back one of them fails.

usage: tst_wineregistry.py
"""

import os
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from wineregistry import RegistryError, reg  # noqa: E402
from tst_whoislookup_windows import density  # noqa: E402

# Answers as reg does when the server refuses a key, and as Wine does with
# err+ lines asked for; "hang" stands for a reg that never ends.
FAKE_WINE = """#!/bin/sh
[ "$3" = hang ] && exec sleep 60
echo "reg: Access is denied."
echo "0124:err:reg:create_key WINEDEBUG=$WINEDEBUG args=$*" >&2
exit 1
"""

failures = []


def check(ok, what):
    print(f"{'PASS' if ok else 'FAIL'}: {what}", flush=True)
    if not ok:
        failures.append(what)


def case_failure_quoted(env):
    try:
        reg(env, "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
            "/d", "96", "/f")
    except RegistryError as e:
        message = str(e)
        check(e.returncode == 1, f"the exit code kept: {e.returncode}")
        check("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 96 /f"
              in message, f"the command quoted: {message}")
        check("exit code 1" in message, f"the exit code told: {message}")
        check("reg: Access is denied." in message, f"reg's output quoted: {message}")
        check("err:reg:create_key WINEDEBUG=-all,err+all" in message,
              f"Wine's error lines asked for and quoted: {message}")
    else:
        check(False, "a failing reg raised nothing")


def case_failure_returned(env):
    result = reg(env, "delete", "HKCU\\Software\\Missing", "/v", "Value", "/f", check=False)
    check(result.returncode == 1 and result.stdout.strip() == "reg: Access is denied.",
          f"a failure asked for returned, its output as text: {result}")


def case_not_ending(env):
    started = time.monotonic()
    try:
        reg(env, "query", "hang", timeout=2, check=False)
    except RegistryError as e:
        took = time.monotonic() - started
        check("wine reg query hang: still running after 2 s" in str(e) and e.returncode is None,
              f"a reg that does not end told, even unchecked: {e}")
        check(took < 30, f"and stopped, not waited for: {took:.1f} s")
    else:
        check(False, "a reg that does not end raised nothing")


class FailingWine:
    """A prefix whose density cannot be put back."""

    def __init__(self, fail_dpi=(), fail_border=()):
        self.fail_dpi, self.fail_border = fail_dpi, fail_border
        self.dpi, self.padded = 96, False

    def set_dpi(self, dpi):
        if dpi in self.fail_dpi:
            raise RegistryError(["wine", "reg", "add", "LogPixels"], 1, "", "")
        self.dpi = dpi

    def set_padded_border(self, padded):
        if padded in self.fail_border:
            raise RegistryError(["wine", "reg", "add", "PaddedBorderWidth"], 1, "", "")
        self.padded = padded


class Fixture:
    def __init__(self, wine):
        self.wine = wine


def case_density_put_back():
    wine = FailingWine(fail_dpi=(96,))
    try:
        with density(Fixture(wine), 120, padded=True):
            check(wine.dpi == 120 and wine.padded, "the density set inside")
    except RegistryError:
        check(not wine.padded, "the thin frame put back though the DPI could not be")
    else:
        check(False, "a DPI not put back raised nothing")

    wine = FailingWine(fail_border=(True,))
    try:
        with density(Fixture(wine), 120, padded=True):
            check(False, "the case ran without its frame")
    except RegistryError:
        check(wine.dpi == 96, f"the DPI put back when the frame could not be set: {wine.dpi}")


def main():
    with tempfile.TemporaryDirectory(prefix="wineregistry-") as folder:
        wine = os.path.join(folder, "wine")
        with open(wine, "w") as f:
            f.write(FAKE_WINE)
        os.chmod(wine, stat.S_IRWXU)
        env = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"], WINEDEBUG="-all")
        case_failure_quoted(env)
        case_failure_returned(env)
        case_not_ending(env)
    case_density_put_back()
    if failures:
        sys.exit(f"FAILED: {len(failures)} checks")
    print("all passed")


if __name__ == "__main__":
    main()
