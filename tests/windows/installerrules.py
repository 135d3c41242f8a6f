#!/usr/bin/env python3
"""Windows Installer's validation rules that bear on this package, read
from its tables with msiinfo, as Orca or a deployment tool would apply
them on Windows (no validator runs on Debian, and Wine's msiexec applies
none):

ICE38  a component in the user's profile has a registry key path under
       HKCU (or HKMU, which is HKCU when installed per user);
ICE43  a non-advertised shortcut's component has such a key path;
ICE57  no component mixes per-user and per-machine data;
ICE64  every folder the package makes in the user's profile is removed
       on uninstall (RemoveFile), or a roaming profile leaves it behind;
ICE91  no file or shortcut goes to a folder that is per-user whatever
       ALLUSERS says.

ICE64 also takes as in the profile a folder that a custom action puts
there (a type 51 action setting the folder's property to a path under a
profile folder), as the package does for a per-user install: Microsoft's
validator reads only the Directory table and would miss it.

usage: installerrules.py MSI   (prints the findings; exit 1 if any)
"""

import subprocess
import sys

# Root values of the Registry table.
HKCR, HKCU, HKLM, HKU, HKMU = 0, 1, 2, 3, -1
# Component attributes: the key path is a Registry row.
REGISTRY_KEY_PATH = 0x4
# The profile's folders that stay the user's whatever ALLUSERS says (ICE91's
# list), and those that become the All Users profile's with ALLUSERS=1.
PER_USER_ONLY = {"AppDataFolder", "FavoritesFolder", "NetHoodFolder", "PersonalFolder",
                 "PrintHoodFolder", "RecentFolder", "SendToFolder", "MyPicturesFolder",
                 "LocalAppDataFolder"}
EITHER = {"DesktopFolder", "ProgramMenuFolder", "StartMenuFolder", "StartupFolder",
          "TemplateFolder", "AdminToolsFolder"}
PROFILE = PER_USER_ONLY | EITHER
USER, MACHINE, BOTH_WAYS = "per-user", "per-machine", "either"


# The tables the rules read.
TABLES = ("Component", "Directory", "Registry", "File", "Shortcut", "Feature", "RemoveFile",
          "CustomAction")


def tables(msi):
    """{table: [row as {column: value or None}]} of the rules' tables in msi."""
    names = subprocess.run(["msiinfo", "tables", msi], capture_output=True, check=True,
                           timeout=60).stdout.decode().split()
    result = {}
    for name in set(names) & set(TABLES):
        out = subprocess.run(["msiinfo", "export", msi, name], capture_output=True,
                             check=True, timeout=60).stdout.decode("utf-8", "replace")
        lines = out.split("\r\n") if "\r\n" in out else out.split("\n")
        columns = lines[0].split("\t")
        result[name] = [dict(zip(columns, (v if v != "" else None for v in line.split("\t"))))
                        for line in lines[3:] if line]
    return result


class Package:
    def __init__(self, msi):
        t = tables(msi)
        self.components = {r["Component"]: r for r in t.get("Component", [])}
        self.directories = {r["Directory"]: r for r in t.get("Directory", [])}
        self.registry = {r["Registry"]: r for r in t.get("Registry", [])}
        self.files = t.get("File", [])
        self.shortcuts = t.get("Shortcut", [])
        self.features = {r["Feature"] for r in t.get("Feature", [])}
        self.remove_files = t.get("RemoveFile", [])
        self.custom_actions = t.get("CustomAction", [])

    def ancestors(self, directory):
        """The folder and the folders above it, nearest first."""
        seen = []
        while directory and directory not in seen:
            seen.append(directory)
            row = self.directories.get(directory)
            directory = row["Directory_Parent"] if row else None
        return seen

    def profile_root(self, directory):
        """The profile folder the folder is in, or None."""
        return next((d for d in self.ancestors(directory) if d in PROFILE), None)

    def folder_kind(self, directory):
        root = self.profile_root(directory)
        if root in PER_USER_ONLY:
            return USER
        return BOTH_WAYS if root in EITHER else MACHINE

    def redirected_to_profile(self):
        """Folders a type 51 custom action sets to a path in the profile."""
        found = set()
        for action in self.custom_actions:
            target = action.get("Target") or ""
            if int(action["Type"]) & 0x3F == 51 and action["Source"] in self.directories and \
                    any(target.startswith(f"[{folder}]") for folder in PROFILE):
                found.add(action["Source"])
        return found

    def key_path_kind(self, component):
        """What the component's key path is: per-user, per-machine or either."""
        row = self.components[component]
        if int(row["Attributes"]) & REGISTRY_KEY_PATH:
            key = self.registry.get(row["KeyPath"] or "")
            return registry_kind(key) if key else None
        return self.folder_kind(row["Directory_"])

    def advertised(self, shortcut):
        return shortcut["Target"] in self.features


def registry_kind(row):
    root = int(row["Root"])
    return {HKCU: USER, HKMU: BOTH_WAYS}.get(root, MACHINE)


def hkcu_key_path(package, component, why):
    """ICE38's and ICE43's demand: a key path that is a Registry row of the
    component's own under HKCU or HKMU."""
    row = package.components[component]
    if not int(row["Attributes"]) & REGISTRY_KEY_PATH:
        return [f"Component {component} {why}. It must use a registry key under HKCU as its "
                "KeyPath, not a file."]
    if not row["KeyPath"]:
        return [f"Component {component} {why}. It must use a registry key under HKCU as its "
                "KeyPath. The KeyPath is currently NULL."]
    key = package.registry.get(row["KeyPath"])
    if key is None:
        return [f"The KeyPath registry key {row['KeyPath']} of component {component} does "
                "not exist."]
    if key["Component_"] != component:
        return [f"Registry key {row['KeyPath']} is the KeyPath of component {component} but "
                f"belongs to {key['Component_']}."]
    if int(key["Root"]) not in (HKCU, HKMU):
        return [f"Component {component} {why}. Its KeyPath registry key must fall under HKCU."]
    return []


def ice38(package):
    return [text for name, row in sorted(package.components.items())
            if package.profile_root(row["Directory_"])
            for text in hkcu_key_path(package, name, "installs to user profile")]


def ice43(package):
    components = sorted({s["Component_"] for s in package.shortcuts
                         if not package.advertised(s)})
    return [text for name in components
            for text in hkcu_key_path(package, name, "has non-advertised shortcuts")]


def ice57(package):
    """Each component's data: its registry values, its files, its
    non-advertised shortcuts and a folder as key path."""
    findings = []
    for name, row in sorted(package.components.items()):
        kinds = {registry_kind(r) for r in package.registry.values() if r["Component_"] == name}
        kinds |= {package.folder_kind(row["Directory_"]) for f in package.files
                  if f["Component_"] == name}
        kinds |= {package.folder_kind(s["Directory_"]) for s in package.shortcuts
                  if s["Component_"] == name and not package.advertised(s)}
        key_path = package.key_path_kind(name)
        if not int(row["Attributes"]) & REGISTRY_KEY_PATH and not row["KeyPath"]:
            kinds.add(key_path)
        if USER in kinds and MACHINE in kinds:
            level = "WARNING: " if key_path == USER else ""
            findings.append(f"{level}Component '{name}' has both per-user and per-machine data "
                            f"with a {key_path} KeyPath.")
        elif BOTH_WAYS in kinds and key_path == MACHINE:
            findings.append(f"Component '{name}' has data that can be either per-user or "
                            "per-machine and a per-machine KeyPath.")
        elif USER in kinds and key_path == BOTH_WAYS:
            findings.append(f"Component '{name}' has both per-user data and a keypath that can "
                            "be either per-user or per-machine.")
    return findings


def ice64(package):
    removed = {r["DirProperty"] for r in package.remove_files
               if not r.get("FileName") and int(r["InstallMode"]) & 2}
    made = {d for d, row in package.directories.items()
            if d not in PROFILE and row["DefaultDir"] != "." and package.profile_root(d)}
    made |= package.redirected_to_profile()
    return [f"The directory '{d}' is in the user profile but is not listed in the RemoveFile "
            "table." for d in sorted(made - removed)]


def ice91(package):
    findings = []
    for f in package.files:
        directory = package.components[f["Component_"]]["Directory_"]
        if package.profile_root(directory) in PER_USER_ONLY:
            findings.append(f"WARNING: The file '{f['File']}' will be installed to the per user "
                            f"directory '{directory}' that does not vary based on ALLUSERS "
                            "value.")
    for s in package.shortcuts:
        if package.profile_root(s["Directory_"]) in PER_USER_ONLY:
            findings.append(f"WARNING: The shortcut '{s['Shortcut']}' will be installed to the "
                            f"per user directory '{s['Directory_']}' that does not vary based "
                            "on ALLUSERS value.")
    return findings


RULES = {"ICE38": ice38, "ICE43": ice43, "ICE57": ice57, "ICE64": ice64, "ICE91": ice91}


def findings(msi):
    """[(rule, text)] for the package: errors, and warnings marked so."""
    package = Package(msi)
    return [(rule, text) for rule, check in RULES.items() for text in check(package)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = findings(sys.argv[1])
    for rule, text in found:
        print(f"{rule}: {text}")
    print(f"{len(found)} findings in {sys.argv[1]}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
