#!/usr/bin/env python3
"""What tools/build-windows.sh checks of the program it packs
(tools/check-windows-exe.sh), in a copy of the tree where installing, CMake
and zip are stand-ins and the build gives the program named here: the
program built passes and is zipped; a program with a time stamp, or one
that needs a DLL Windows does not have, stops the script with a message
that names what is wrong, before anything is packed.

usage: tst_build_windows.py SOURCE_DIR WHOISLOOKUP STAMPED LIBRARY_USER
"""

import os
import shutil
import subprocess
import sys
import tempfile

# The build's stand-in: configuring does nothing; building puts the program
# named by FIXTURE_EXE where the build would, with the files packed beside it.
CMAKE = """#!/bin/sh
[ "$1" = --build ] || exit 0
mkdir -p "$2/windows"
cp "$FIXTURE_EXE" "$2/windows/whoislookup.exe"
for file in LICENSE.txt README.txt whoislookup-1.0.0-x64.msi; do
    echo "$file" >"$2/windows/$file"
done
"""

# Packing's stand-in, for what the test cares about is that packing was
# reached: the zip it is told to make, empty.
ZIP = """#!/bin/sh
for arg; do
    case "$arg" in *.zip) : >"$arg" ;; esac
done
"""


def build_windows(source_dir, exe):
    with tempfile.TemporaryDirectory(prefix="whoislookup-build-windows-") as tree:
        os.makedirs(os.path.join(tree, "tools"))
        os.makedirs(os.path.join(tree, "bin"))
        for script in ("build-windows.sh", "check-windows-exe.sh"):
            shutil.copy(os.path.join(source_dir, "tools", script), os.path.join(tree, "tools"))
        shutil.copy(os.path.join(source_dir, "CMakeLists.txt"), tree)
        for path, text in (("tools/install-deps.sh", "#!/bin/sh\n"), ("bin/cmake", CMAKE),
                           ("bin/zip", ZIP)):
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
            os.chmod(os.path.join(tree, path), 0o755)
        env = dict(os.environ, FIXTURE_EXE=exe, SOURCE_DATE_EPOCH="1700000000",
                   PATH=os.path.join(tree, "bin") + os.pathsep + os.environ["PATH"])
        result = subprocess.run(["bash", os.path.join(tree, "tools/build-windows.sh")], env=env,
                                capture_output=True, text=True, timeout=120)
        package = os.path.join(tree, "build-windows-package")
        zips = [name for name in os.listdir(package) if name.endswith(".zip")]
        return result, zips


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source_dir, program, stamped, library_user = sys.argv[1:]
    # (program built, what the script says of it, or None where it packs it)
    cases = [
        (program, None),
        (stamped, "whoislookup.exe carries a time stamp"),
        (library_user, "whoislookup.exe needs fixturelibrary.dll, which is not Windows' own"),
    ]
    failures = []
    for exe, message in cases:
        result, zips = build_windows(source_dir, exe)
        said = result.stderr.strip()
        if message is None and (result.returncode != 0 or len(zips) != 1):
            failures.append(f"{exe}: status {result.returncode}, zips {zips}, said {said!r}; "
                            "expected it packed")
        elif message is not None and (result.returncode == 0 or message not in said or zips):
            failures.append(f"{exe}: status {result.returncode}, zips {zips}, said {said!r}; "
                            f"expected {message!r} and nothing packed")
    for failure in failures:
        print(f"FAIL: {failure}", flush=True)
    if failures:
        sys.exit(1)
    print(f"PASS: build-windows.sh with {len(cases)} programs")


if __name__ == "__main__":
    main()
