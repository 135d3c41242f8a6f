#!/usr/bin/env python3
"""Windows Installer's validation rules on the installer's tables
(installerrules.py): the package passes ICE38, ICE43, ICE57, ICE64 and
ICE91, and each rule still finds what it is for in a copy of the package
broken the way a change could break it (msibuild rewriting a table).

usage: tst_installer_rules.py MSI
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from installerrules import findings  # noqa: E402

SHORTCUT_KEY = "(SELECT `Registry` FROM `Registry` WHERE `Name` = 'StartMenuShortcut')"

# (what, SQL run on a copy, rule that must find it, text the finding holds)
BREAKS = [
    ("the program's folder back in %LOCALAPPDATA%, its files their own key paths",
     ["UPDATE `Directory` SET `Directory_Parent` = 'UserPrograms' "
      "WHERE `Directory` = 'INSTALLDIR'"],
     "ICE38", "Component Program installs to user profile"),
    ("the same, the files in a folder that stays per-user with ALLUSERS=1",
     ["UPDATE `Directory` SET `Directory_Parent` = 'UserPrograms' "
      "WHERE `Directory` = 'INSTALLDIR'"],
     "ICE91", "'whoislookup.exe' will be installed to the per user directory"),
    ("the shortcut's component keyed on a file",
     ["UPDATE `Component` SET `Attributes` = 256, `KeyPath` = 'whoislookup.exe' "
      "WHERE `Component` = 'StartMenuShortcut'"],
     "ICE43", "Component StartMenuShortcut has non-advertised shortcuts. It must use a "
     "registry key under HKCU as its KeyPath, not a file"),
    ("the shortcut's key path in HKLM",
     ["UPDATE `Registry` SET `Root` = 2 WHERE `Name` = 'StartMenuShortcut'"],
     "ICE38", "Component StartMenuShortcut installs to user profile. Its KeyPath registry "
     "key must fall under HKCU"),
    ("the same, seen as per-machine key path to a shortcut that goes either way",
     ["UPDATE `Registry` SET `Root` = 2 WHERE `Name` = 'StartMenuShortcut'"],
     "ICE57", "Component 'StartMenuShortcut' has data that can be either"),
    ("a per-user value in the program's component",
     ["INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) "
      "VALUES ('UserValue', 1, 'Software\\WhoIs Lookup', 'Program', '#1', 'Program')"],
     "ICE57", "Component 'Program' has both per-user and per-machine data"),
    ("the RemoveFolder of %LOCALAPPDATA%\\Programs dropped",
     ["DELETE FROM `RemoveFile` WHERE `DirProperty` = 'UserPrograms'"],
     "ICE64", "The directory 'UserPrograms' is in the user profile"),
    # Wine removes the empty folder by itself: only the rule sees this.
    ("the RemoveFolder of the program's folder dropped",
     ["DELETE FROM `RemoveFile` WHERE `DirProperty` = 'INSTALLDIR'"],
     "ICE64", "The directory 'INSTALLDIR' is in the user profile"),
]


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    msi = sys.argv[1]
    missing = [t for t in ("msiinfo", "msibuild") if shutil.which(t) is None]
    if missing:
        sys.exit(f"FAILED: missing {', '.join(missing)}; tools/test-windows-client.sh installs "
                 "them")
    failed = 0
    found = findings(msi)
    if found:
        failed += 1
        print("FAIL package: " + "; ".join(f"{rule}: {text}" for rule, text in found))
    else:
        print(f"PASS package: no finding of ICE38, ICE43, ICE57, ICE64, ICE91 in {msi}")
    with tempfile.TemporaryDirectory() as scratch:
        for what, statements, rule, text in BREAKS:
            broken = os.path.join(scratch, "broken.msi")
            shutil.copyfile(msi, broken)
            for statement in statements:
                subprocess.run(["msibuild", broken, "-q", statement], check=True, timeout=60)
            found = findings(broken)
            if any(r == rule and text in t for r, t in found):
                print(f"PASS {what}: {rule} found it")
            else:
                failed += 1
                print(f"FAIL {what}: no {rule} finding with {text!r}; found {found}")
    print(f"{failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
