#!/usr/bin/env python3
"""Each script installs only what its job needs (tools/install-deps.sh):
run.sh, package.sh, build-windows.sh and lintian.sh each ask for their
job's set before anything else, seen in a copy of the tree where the
installer is a stand-in that writes down how it was called and stops the
script; the run set holds what the package depends on by name (the fonts
the window is drawn in), the tests' set all of the run set; and no job
but the tests' brings the tests' tools, nor Wine, which only the tests
run.

usage: tst_install_deps.py SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# (script, the job it asks for first)
SCRIPTS = [
    ("tools/run.sh", "--run"),
    ("tools/package.sh", "--package"),
    ("tools/build-windows.sh", "--windows"),
    ("tools/lintian.sh", "--package"),
]

# What only the tests run, whichever set it is put in: the desktops, the
# screen reader, the debugger, the benchmarks' library and Wine.
TESTS_ONLY = {"xvfb", "weston", "orca", "ibus", "tesseract-ocr", "gdb", "libbenchmark-dev",
              "wine", "wine64"}


def first_request(source_dir, script):
    with tempfile.TemporaryDirectory(prefix="whoislookup-deps-") as tree:
        log = os.path.join(tree, "calls")
        os.makedirs(os.path.join(tree, "tools"))
        shutil.copy(os.path.join(source_dir, script), os.path.join(tree, "tools"))
        installer = os.path.join(tree, "tools/install-deps.sh")
        with open(installer, "w") as f:
            f.write(f'#!/bin/sh\necho "$*" >>"{log}"\nexit 3\n')
        os.chmod(installer, 0o755)
        env = dict(os.environ, DISPLAY=":7")
        result = subprocess.run(["bash", os.path.join(tree, script)], env=env, cwd=tree,
                                capture_output=True, text=True, timeout=60)
        if not os.path.exists(log):
            return None, result
        with open(log) as f:
            return f.read().splitlines()[0].split(), result


def job_set(source_dir, *job):
    result = subprocess.run([os.path.join(source_dir, "tools/install-deps.sh"), *job, "--list"],
                            capture_output=True, text=True, check=True, timeout=60)
    return set(result.stdout.split())


def package_depends(source_dir):
    with open(os.path.join(source_dir, "CMakeLists.txt")) as f:
        found = re.search(r'set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\)', f.read())
    return {name.strip().split()[0] for name in found.group(1).split(",")} if found else set()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source_dir = sys.argv[1]
    failures = []
    sets = {job: job_set(source_dir, f"--{job}") for job in ("run", "package", "windows")}
    tests = job_set(source_dir)
    tests_only = (tests - sets["run"]) | TESTS_ONLY

    for script, job in SCRIPTS:
        request, result = first_request(source_dir, script)
        if not request or request[0] != job or result.returncode == 0:
            failures.append(f"{script} asked first for {request} (status {result.returncode}, "
                            f"said {result.stderr.strip()!r}), not the {job} set")
        elif set(request[1:]) & tests_only:
            failures.append(f"{script} asks for {sorted(set(request[1:]) & tests_only)} "
                            "too, which only the tests use")

    depends = package_depends(source_dir)
    if not depends or not depends <= sets["run"]:
        failures.append(f"the package depends on {sorted(depends)}, the run set lacks "
                        f"{sorted(depends - sets['run'])}")
    if not sets["run"] <= tests:
        failures.append(f"the tests' set lacks {sorted(sets['run'] - tests)} of the run set")
    for job, packages in sets.items():
        extra = packages & tests_only
        if extra:
            failures.append(f"the {job} set brings {sorted(extra)}, which only the tests use")

    for failure in failures:
        print(f"FAIL: {failure}", flush=True)
    if failures:
        sys.exit(1)
    print(f"PASS: {len(SCRIPTS)} scripts ask for their job's set; the run set holds {sorted(depends)}")


if __name__ == "__main__":
    main()
