#!/usr/bin/env python3
"""tools/run.sh, in a copy of the tree where installing, building and the
program are stand-ins that write down how they were called: without a
display it says so and installs and builds nothing; with one (X11,
Wayland, or a Qt platform named outright) it installs only its job's
packages, builds the program alone without the tests, and starts it.

usage: tst_run.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

STAND_IN = """#!/bin/sh
echo "$(basename "$0") $*" >>"{log}"
"""

# (case, display variables set, whether run.sh starts the program)
CASES = [
    ("no display", {}, False),
    ("empty DISPLAY and WAYLAND_DISPLAY", {"DISPLAY": "", "WAYLAND_DISPLAY": ""}, False),
    ("X11", {"DISPLAY": ":7"}, True),
    ("Wayland", {"WAYLAND_DISPLAY": "wayland-7"}, True),
    ("a Qt platform named outright", {"QT_QPA_PLATFORM": "vnc"}, True),
]


def stand_in(path, log):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(STAND_IN.format(log=log))
    os.chmod(path, 0o755)


def run_case(source_dir, variables):
    with tempfile.TemporaryDirectory(prefix="whoislookup-run-") as tree:
        log = os.path.join(tree, "calls")
        os.makedirs(os.path.join(tree, "tools"))
        shutil.copy(os.path.join(source_dir, "tools/run.sh"), os.path.join(tree, "tools"))
        stand_in(os.path.join(tree, "tools/install-deps.sh"), log)
        stand_in(os.path.join(tree, "bin/cmake"), log)
        stand_in(os.path.join(tree, "build/qt/app/whoislookup"), log)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(variables)
        env["PATH"] = os.path.join(tree, "bin") + os.pathsep + env["PATH"]
        result = subprocess.run(["bash", os.path.join(tree, "tools/run.sh")], env=env,
                                capture_output=True, text=True, timeout=60)
        calls = []
        if os.path.exists(log):
            with open(log) as f:
                calls = f.read().splitlines()
        return result, calls


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = []
    for case, variables, starts in CASES:
        result, calls = run_case(sys.argv[1], variables)
        if not starts:
            if result.returncode == 0 or calls or "graphical session" not in result.stderr:
                failures.append(f"{case}: run.sh went on (status {result.returncode}, "
                                f"calls {calls}, said {result.stderr!r}) instead of saying "
                                "there is no graphical session")
            continue
        programs = [call.split()[0] for call in calls]
        if (result.returncode != 0 or programs != ["install-deps.sh", "cmake", "cmake", "whoislookup"]
                or calls[0] != "install-deps.sh --run" or "-DBUILD_TESTING=OFF" not in calls[1]
                or not calls[2].endswith("--target whoislookup")):
            failures.append(f"{case}: status {result.returncode}, calls {calls}, "
                            f"said {result.stderr!r}; expected the run set installed, "
                            "the program built without the tests, and started")
    for failure in failures:
        print(f"FAIL: {failure}", flush=True)
    if failures:
        sys.exit(1)
    print(f"PASS: run.sh in {len(CASES)} cases")


if __name__ == "__main__":
    main()
