#!/usr/bin/env python3
"""Installs the Windows program from its installer under Wine as a user
does, with msiexec, and checks what Windows Installer made of it: the
files, the Start-menu shortcut and the installed-apps entry; the program
started from that shortcut, in a real X window (Xvfb, openbox); an older
version replaced by this one and refused over it; and, after msiexec /x,
nothing left behind. The same for an install for every user (ALLUSERS=1).
A copy installed the other way (for every user, or for one) is not
upgraded across: the package refuses and says how to install it. A
rebuild of this version with other bytes replaces the earlier build.

Each case starts and ends with nothing installed, in one Wine prefix of the
run's own, in a network namespace of the run's own. Wine runs every program
with an administrator's rights, so "an ordinary user" is only what the
package asks for: no elevation (the summary's word count) and the user's
own folders.

usage: tst_installer.py MSI LOWER_MSI REBUILT_MSI WHOISLOOKUP_EXE WINDOWPROBE_EXE OUT_DIR
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import (Desktop, chosen_cases, enter_private_network, expect,  # noqa: E402
                     run_case, wait_until)
from tst_whoislookup_windows import CAPTION, TOOLS, Wine, windows_path  # noqa: E402
from wineregistry import reg  # noqa: E402

NAME = "WhoIs Lookup"
PUBLISHER = "WhoIs Lookup developers"
REFUSAL = "A newer version of WhoIs Lookup is already installed"
EVERY_USER_COPY = "WhoIs Lookup is installed for every user of this computer"
USER_COPY = "WhoIs Lookup is installed for you alone"
# msiexec's ERROR_INSTALL_FAILURE, 1603, as Wine hands it to Linux: its
# low byte.
REFUSED = 1603 & 0xFF
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
FILES = ("whoislookup.exe", "LICENSE.txt", "README.txt")
REGISTRY = (f"HKCU\\Software\\{NAME}", f"HKLM\\Software\\{NAME}",
            "HKCU\\Software\\Microsoft\\Installer", "HKLM\\Software\\Classes\\Installer",
            "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer", UNINSTALL)


def packed(guid):
    """A GUID as Windows Installer writes it in its registry keys."""
    hex_digits = guid.strip("{}").replace("-", "")
    parts = [hex_digits[:8], hex_digits[8:12], hex_digits[12:16]]
    return "".join(p[::-1] for p in parts) + "".join(
        hex_digits[i + 1] + hex_digits[i] for i in range(16, 32, 2))


class Package:
    """An installer file and what its Property table says of it."""

    def __init__(self, path):
        self.path = path
        table = subprocess.run(["msiinfo", "export", path, "Property"], capture_output=True,
                               check=True, timeout=60).stdout.decode()
        rows = dict(line.split("\t", 1) for line in table.splitlines()[3:] if "\t" in line)
        self.version = rows["ProductVersion"]
        self.product_code = rows["ProductCode"]
        self.upgrade_code = rows["UpgradeCode"]


class Installer:
    """msiexec and what it leaves, in the run's Wine prefix."""

    def __init__(self, wine, desktop, probe, out_dir):
        self.wine = wine
        self.desktop = desktop
        self.probe = probe
        self.out_dir = out_dir
        self.folders = {name: self.unix_path(self.expand(f"%{name}%"))
                        for name in ("LOCALAPPDATA", "APPDATA", "ProgramW6432")}

    def wine_run(self, *args, timeout=60):
        return subprocess.run(["wine", *args], env=self.wine.env, capture_output=True,
                              timeout=timeout)

    def expand(self, text):
        return self.wine_run("cmd", "/c", "echo", text).stdout.decode().strip()

    def unix_path(self, path):
        return self.wine_run("winepath", "-u", path).stdout.decode().strip()

    def drive_c_path(self, path):
        """A path in the prefix on its drive C:, where the shell opens a
        shortcut (not through Z:)."""
        return self.wine_run("winepath", "-w", path).stdout.decode().strip()

    def msiexec(self, *args):
        """msiexec's exit status, and its log."""
        log = os.path.join(self.out_dir, "installer-msiexec.log")
        if os.path.exists(log):
            os.unlink(log)
        result = self.wine_run("msiexec", *args, "/l*v", windows_path(log), timeout=120)
        if not os.path.exists(log):
            return result.returncode, f"(no log; {result.stderr.decode(errors='replace')})"
        with open(log, "rb") as f:
            data = f.read()
        text = data.decode("utf-16" if data.startswith(b"\xff\xfe") else "latin-1",
                           errors="replace")
        return result.returncode, text

    def install(self, package, *properties):
        status, log = self.msiexec("/i", windows_path(package.path), "/qn", *properties)
        expect(status == 0, f"msiexec /i {os.path.basename(package.path)} /qn "
               f"{' '.join(properties)}: exit {status}; log: {log[-2000:]}")

    def uninstall(self, what):
        status, log = self.msiexec("/x", what, "/qn")
        expect(status == 0, f"msiexec /x {what} /qn: exit {status}; log: {log[-2000:]}")

    def entries(self):
        """The installed-apps list: {product code: name} of the entries
        under the Uninstall key, which Wine's uninstaller lists. Wine writes
        it there whatever the install's context, a per-user one too;
        Windows keeps a per-user product's entry apart from the machine's."""
        # reg fails on a key or value not there: none to list, not a fault.
        out = reg(self.wine.env, "query", UNINSTALL, "/s", "/v", "DisplayName", check=False)
        entries, key = {}, None
        for line in out.stdout.splitlines():
            if line.startswith("HKEY_"):
                key = line.rsplit("\\", 1)[-1]
            elif "REG_SZ" in line and key:
                entries[key] = line.split("REG_SZ", 1)[1].strip()
        return entries

    def entry(self, package):
        """The values of a product's installed-apps entry."""
        out = reg(self.wine.env, "query", f"{UNINSTALL}\\{package.product_code}", check=False)
        values = {}
        for line in out.stdout.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) >= 2 and fields[1].startswith("REG_"):
                values[fields[0]] = fields[2] if len(fields) == 3 else ""
        return values

    def key_values(self, key):
        out = reg(self.wine.env, "query", key, check=False)
        return out.stdout if out.returncode == 0 else None

    def snapshot(self):
        """Every file and folder on drive C:, and the registry keys an
        install writes: the package's own (its Registry table) and Windows
        Installer's records of a product, per user and per machine. (All of
        HKLM\\Software would take Wine 10 s a look.)"""
        root = self.unix_path("C:\\")
        files = set()
        for folder, dirs, names in os.walk(root):
            for name in dirs + names:
                files.add(os.path.relpath(os.path.join(folder, name), root))
        registry = []
        path = os.path.join(self.out_dir, "installer-registry.reg")
        for key in REGISTRY:
            if reg(self.wine.env, "export", key, windows_path(path), "/y",
                   check=False).returncode == 0:
                with open(path, "rb") as f:
                    registry += f.read().decode("utf-16", errors="replace").splitlines()
                os.unlink(path)
        return files, registry


def leftovers(before, after, packages):
    """What after has of the packages that before had not."""
    # Windows Installer's own cache folder stays, as on Windows; the
    # package kept in it must not.
    files = sorted(after[0] - before[0] - {os.path.join("windows", "Installer")})
    marks = {NAME.lower()}
    for package in packages:
        for code in (package.product_code, package.upgrade_code):
            marks |= {code.strip("{}").lower(), packed(code).lower()}
    keys = [line for line in after[1]
            if any(mark in line.lower() for mark in marks) and line not in before[1]]
    return files, keys


def expect_nothing_left(installer, before, packages):
    files, keys = leftovers(before, installer.snapshot(), packages)
    expect(not files and not keys, f"left behind: files {files}, registry {keys}")
    entries = installer.entries()
    expect(not any(p.product_code in entries for p in packages),
           f"the installed-apps list still has {entries}")


def expect_installed(installer, package, folder, start_menu, registry_root, exe):
    """The files, the shortcut, the shortcut's key path and the entry."""
    for name in FILES:
        expect(os.path.isfile(os.path.join(folder, name)), f"no {name} in {folder}")
    with open(os.path.join(folder, "whoislookup.exe"), "rb") as installed, \
            open(exe, "rb") as built:
        expect(installed.read() == built.read(), "the installed whoislookup.exe is not the built one")
    shortcut = os.path.join(start_menu, f"{NAME}.lnk")
    expect(os.path.isfile(shortcut), f"no shortcut {shortcut}")
    values = installer.key_values(f"{registry_root}\\Software\\{NAME}")
    expect(values and "StartMenuShortcut" in values,
           f"no {registry_root}\\Software\\{NAME}, the shortcut's key path: {values}")
    entries = installer.entries()
    expect(entries.get(package.product_code) == NAME,
           f"installed apps {entries}, expected {package.product_code} {NAME}")
    entry = installer.entry(package)
    kilobytes = (sum(os.path.getsize(os.path.join(folder, n)) for n in FILES) + 1023) // 1024
    # Windows works out EstimatedSize itself when it installs; Wine leaves
    # it 0 and writes the package's own figure, ARPSIZE, as Size.
    expected = {"DisplayName": NAME, "DisplayVersion": package.version, "Publisher": PUBLISHER,
                "Size": str(kilobytes), "NoModify": "0x1", "NoRepair": "0x1"}
    seen = {k: entry.get(k) for k in expected}
    expect(seen == expected, f"the installed-apps entry has {seen}, expected {expected}")
    location = installer.unix_path(entry.get("InstallLocation", ""))
    expect(os.path.realpath(location) == os.path.realpath(folder),
           f"the entry's folder {entry.get('InstallLocation')!r}, expected {folder}")
    return shortcut


def start_from_shortcut(installer, shortcut, folder):
    """Opens the shortcut as the Start menu does; the program's window must
    come, made by the installed whoislookup.exe, and close with Alt+F4."""
    desktop = installer.desktop
    # The program keeps what start leaves it of stdout: no pipe, or this
    # would wait for the program's end.
    started = subprocess.run(["wine", "start", installer.drive_c_path(shortcut)],
                             env=installer.wine.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=60)
    expect(started.returncode == 0, f"wine start of the shortcut: exit {started.returncode}")

    def probe(*args):
        result = installer.wine_run(installer.probe, CAPTION, *args, timeout=30)
        return json.loads(result.stdout.decode()) if result.returncode == 0 else {}

    window = wait_until("the program's window",
                        lambda: probe().get("window") and desktop.find_windows(CAPTION), 30)[0]
    # The lookup button's class is the program's own: its module is the
    # program's file.
    module = probe("classmodules").get("1003", "")
    expect(os.path.realpath(installer.unix_path(module))
           == os.path.realpath(os.path.join(folder, "whoislookup.exe")),
           f"the window's program is {module!r}, expected the one in {folder}")
    wait_until("the window to have the focus", lambda: desktop.active_window() == window)
    desktop.wm_sync()
    desktop.wm_sync("key", "--clearmodifiers", "alt+F4")
    wait_until("the window to close", lambda: not probe().get("window"), 15)
    return module


def case_per_user(fx):
    installer, package = fx.installer, fx.package
    before = installer.snapshot()
    installer.install(package)
    folder = os.path.join(installer.folders["LOCALAPPDATA"], "Programs", NAME)
    start_menu = os.path.join(installer.folders["APPDATA"], "Microsoft", "Windows", "Start Menu",
                              "Programs")
    shortcut = expect_installed(installer, package, folder, start_menu, "HKCU", fx.exe)
    everyone = os.path.join(installer.folders["ProgramW6432"], NAME)
    expect(not os.path.exists(everyone), f"{everyone} made by a per-user install")
    module = start_from_shortcut(installer, shortcut, folder)
    installer.uninstall(windows_path(package.path))
    expect_nothing_left(installer, before, [package])
    return (f"files in {folder}, shortcut in the user's Start menu, entry {NAME} "
            f"{package.version} by {PUBLISHER}; its window from the shortcut ({module}); "
            "msiexec /x left nothing")


def refused_in_box(installer, package, *properties):
    """msiexec /qb of the package: the box that says why it is refused
    (Wine's msiexec writes a launch condition's message in no log), closed
    with Return; msiexec's exit status and the box's text."""
    shown = subprocess.Popen(["wine", "msiexec", "/i", windows_path(package.path), "/qb",
                              *properties],
                             env=installer.wine.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        def box():
            """The box with text: the progress dialog comes first, empty."""
            result = installer.wine_run(installer.probe, CAPTION, timeout=30)
            found = json.loads(result.stdout.decode()).get("box") if result.returncode == 0 \
                else None
            return found if found and found["text"] else None

        found = wait_until("the refusal's message box", box, 30)
        windows = wait_until("the box's window",
                             lambda: installer.desktop.find_windows(found["caption"]))
        wait_until("the box to have the focus",
                   lambda: installer.desktop.active_window() in windows)
        # Return only once the window manager has handed the box the
        # focus it shows: sent on, it was lost on a busy machine.
        installer.desktop.wm_sync()
        installer.desktop.wm_sync("key", "--clearmodifiers", "Return")
        return shown.wait(30), found["text"]
    finally:
        if shown.poll() is None:
            shown.kill()
            shown.wait()


def case_upgrade_and_downgrade(fx):
    installer, package, lower = fx.installer, fx.package, fx.lower
    expect(lower.product_code != package.product_code and
           lower.upgrade_code == package.upgrade_code,
           "the two versions must differ in product code and share the upgrade code")
    before = installer.snapshot()
    installer.install(lower)
    expect(installer.entry(lower).get("DisplayVersion") == lower.version,
           f"{lower.version} not installed")
    installer.install(package)
    entries = installer.entries()
    expect(lower.product_code not in entries and entries.get(package.product_code) == NAME,
           f"after {package.version} over {lower.version}, installed apps are {entries}")
    expect(installer.entry(package).get("DisplayVersion") == package.version,
           f"{package.version} not installed")

    status, log = installer.msiexec("/i", windows_path(lower.path), "/qn")
    expect(status == REFUSED, f"{lower.version} over {package.version}: exit {status}, expected "
           f"{REFUSED} (1603, the install failed)")
    entries = installer.entries()
    expect(lower.product_code not in entries and entries.get(package.product_code) == NAME,
           f"after the refused {lower.version}, installed apps are {entries}")
    folder = os.path.join(installer.folders["LOCALAPPDATA"], "Programs", NAME)
    expect(all(os.path.isfile(os.path.join(folder, n)) for n in FILES),
           f"the refused {lower.version} took files from {folder}")

    # With msiexec's basic interface, the refusal is said in a box.
    status, text = refused_in_box(installer, lower)
    expect(REFUSAL in text, f"the box says {text!r}, expected {REFUSAL!r}")
    expect(status == REFUSED, f"{lower.version} over {package.version} with /qb: exit {status}")

    installer.uninstall(package.product_code)
    expect_nothing_left(installer, before, [package, lower])
    return (f"{package.version} replaced {lower.version} (one entry); {lower.version} over it: "
            f"exit 1603, {package.version} kept, the box said {text!r}; msiexec /x left nothing")


def case_every_user(fx):
    installer, package = fx.installer, fx.package
    before = installer.snapshot()
    installer.install(package, "ALLUSERS=1")
    folder = os.path.join(installer.folders["ProgramW6432"], NAME)
    # Windows puts ProgramMenuFolder in every user's Start menu (under
    # %ProgramData%) for ALLUSERS=1; Wine's msi keeps it in the user's.
    start_menu = os.path.join(installer.folders["APPDATA"], "Microsoft", "Windows", "Start Menu",
                              "Programs")
    expect_installed(installer, package, folder, start_menu, "HKLM", fx.exe)
    mine = os.path.join(installer.folders["LOCALAPPDATA"], "Programs", NAME)
    expect(not os.path.exists(mine), f"{mine} made by an install for every user")
    installer.uninstall(package.product_code)
    expect_nothing_left(installer, before, [package])
    return f"with ALLUSERS=1: files in {folder}, its key path in HKLM; msiexec /x left nothing"


def case_other_context(fx):
    """Windows Installer's FindRelatedProducts looks only among products
    installed in its own context, per user or per machine: on Windows, 1.0
    per user over 0.9 for every user (or the other way) would leave two
    copies, two Start-menu entries and two in Settings > Apps. Wine's
    msiexec ignores the context and finds the other copy anyway, so it
    upgrades across and Wine alone would never show the two copies. What
    is checked here is the package's own guard, which Wine does run: a
    search of the other hive for the shortcut's key path, and a launch
    condition refusing with the command that installs it the right way.
    """
    installer, package, lower = fx.installer, fx.package, fx.lower
    before = installer.snapshot()
    path = windows_path(package.path)
    done = []
    for old_way, new_way, message, command in (
            (("ALLUSERS=1",), (), EVERY_USER_COPY, f'msiexec /i "{path}" ALLUSERS=1'),
            ((), ("ALLUSERS=1",), USER_COPY, f'msiexec /i "{path}" (without ALLUSERS=1)')):
        installer.install(lower, *old_way)
        status, text = refused_in_box(installer, package, *new_way)
        what = (f"{package.version} {' '.join(new_way) or 'per user'} over {lower.version} "
                f"{' '.join(old_way) or 'per user'}")
        expect(status == REFUSED, f"{what}: exit {status}, expected {REFUSED} (1603, refused)")
        expect(message in text and command in text,
               f"{what}: the box says {text!r}, expected {message!r} with {command!r}")
        entries = installer.entries()
        expect(entries.get(lower.product_code) == NAME and package.product_code not in entries,
               f"after the refused {what}, installed apps are {entries}")
        refused_folder = os.path.join(installer.folders["ProgramW6432"], NAME) if new_way else \
            os.path.join(installer.folders["LOCALAPPDATA"], "Programs", NAME)
        expect(not os.path.exists(refused_folder), f"the refused {what} made {refused_folder}")
        # Installed the way the message says, it replaces the old copy.
        installer.install(package, *old_way)
        entries = installer.entries()
        expect(lower.product_code not in entries and entries.get(package.product_code) == NAME,
               f"{package.version} {' '.join(old_way) or 'per user'} over {lower.version}: "
               f"installed apps are {entries}")
        installer.uninstall(package.product_code)
        expect_nothing_left(installer, before, [package, lower])
        done.append(f"{what}: refused, the box said {text!r}")
    return "; ".join(done) + "; installed the same way instead, it upgraded; nothing left"


def case_rebuilt_same_version(fx):
    """A rebuild of the installed version with other bytes replaces it: its
    product code is its own, and the major upgrade takes in its version.
    With one product code per version Windows would refuse it (1638,
    another version of this product is already installed)."""
    installer, package, rebuilt = fx.installer, fx.package, fx.rebuilt
    expect(rebuilt.version == package.version and rebuilt.product_code != package.product_code,
           f"the rebuild of {package.version} is {rebuilt.version}, product code "
           f"{rebuilt.product_code} beside {package.product_code}")
    before = installer.snapshot()
    installer.install(package)
    installer.install(rebuilt)
    entries = installer.entries()
    expect(package.product_code not in entries and entries.get(rebuilt.product_code) == NAME,
           f"after the rebuild of {package.version} over it, installed apps are {entries}")
    installer.uninstall(rebuilt.product_code)
    expect_nothing_left(installer, before, [package, rebuilt])
    return f"the rebuild of {package.version} replaced the earlier build (one entry)"


CASES = [
    ("per_user", case_per_user),
    ("upgrade_and_downgrade", case_upgrade_and_downgrade),
    ("every_user", case_every_user),
    ("other_context", case_other_context),
    ("rebuilt_same_version", case_rebuilt_same_version),
]


class Fixture:
    def __init__(self, installer, package, lower, rebuilt, exe):
        self.installer = installer
        self.package = package
        self.lower = lower
        self.rebuilt = rebuilt
        self.exe = exe


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    msi, lower_msi, rebuilt_msi, exe, probe, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    missing = [t for t in TOOLS + ["msiinfo"] if shutil.which(t) is None]
    if missing:
        sys.exit(f"FAILED: missing {', '.join(missing)}; tools/test-windows-client.sh "
                 "installs them")
    enter_private_network()

    package, lower, rebuilt = Package(msi), Package(lower_msi), Package(rebuilt_msi)
    cases = chosen_cases(CASES)
    passed = failed = 0
    desktop = Desktop()
    wine = None
    try:
        wine = Wine(desktop)
        installer = Installer(wine, desktop, probe, out_dir)
        for name, case in cases:
            fixture = Fixture(installer, package, lower, rebuilt, exe)
            if run_case(name, lambda: case(fixture), desktop.screenshot,
                        os.path.join(out_dir, f"installer-{name}.png")):
                passed += 1
            else:
                failed += 1
                # What a failed case left would fail the next ones too.
                for code in (package.product_code, lower.product_code, rebuilt.product_code):
                    installer.msiexec("/x", code, "/qn")
    finally:
        if wine:
            wine.close()
        desktop.close()
    print(f"{passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
