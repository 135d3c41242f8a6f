#!/usr/bin/env python3
"""How the installer is made (windows/installer.cmake), with stand-in files
and SOURCE_DATE_EPOCH set, as tools/build-windows.sh --twice makes it in
CI, in seconds instead of minutes:

- the same sources and time give the same bytes in another folder, with
  that time in the summary and on the cabinet's files (faketime and touch;
  without them, the build's own time);
- the package code and the product code change with anything that changes
  the bytes (a file, the time), and stay with the same bytes;
- the build makes the installer again when only SOURCE_DATE_EPOCH changed,
  as after a commit that changed nothing in it (it must not be reused);
- where neither git nor the changelog gives the sources' time,
  tools/source-date-epoch.sh fails, saying so.

usage: tst_installer_build.py SOURCE_DIR BUILD_DIR TARGET TARGET_MSI
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

EPOCH = 1700000000  # Tue Nov 14 22:13:20 2023 UTC
DAY = 86400


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def run(args, env=None, cwd=None):
    result = subprocess.run(args, capture_output=True, env=env, cwd=cwd, timeout=300)
    expect(result.returncode == 0, f"{' '.join(args)}: exit {result.returncode}: "
           f"{result.stderr.decode(errors='replace')[-2000:]}")
    return result.stdout.decode(errors="replace")


def environment(epoch):
    env = dict(os.environ)
    # A zone of the machine's own must not show in the package.
    env["TZ"] = "America/St_Johns"
    if epoch is None:
        env.pop("SOURCE_DATE_EPOCH", None)
    else:
        env["SOURCE_DATE_EPOCH"] = str(epoch)
    return env


def summary(msi):
    out = run(["msiinfo", "suminfo", msi], env=dict(os.environ, TZ="UTC"))
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


def product_code(msi):
    rows = run(["msiinfo", "export", msi, "Property"]).splitlines()
    return next(r.split("\t")[1].strip() for r in rows if r.startswith("ProductCode\t"))


def cabinet_times(msi, scratch):
    """The date and time of each file in the embedded cabinet, as
    (year, month, day, hour, minute, second)."""
    cab = os.path.join(scratch, "whoislookup.cab")
    with open(cab, "wb") as out:
        subprocess.run(["msiinfo", "extract", msi, "whoislookup.cab"], stdout=out, check=True,
                       timeout=60)
    with open(cab, "rb") as f:
        data = f.read()
    expect(data[:4] == b"MSCF", f"no cabinet in {msi}")
    first_file, = struct.unpack_from("<I", data, 16)
    count, = struct.unpack_from("<H", data, 28)
    times, offset = [], first_file
    for _ in range(count):
        day, clock = struct.unpack_from("<HH", data, offset + 10)
        times.append((1980 + (day >> 9), (day >> 5) & 15, day & 31,
                      clock >> 11, (clock >> 5) & 63, (clock & 31) * 2))
        offset = data.index(b"\0", offset + 16) + 1
    return times


class Builder:
    """installer.cmake run on stand-in files in a folder of its own."""

    def __init__(self, source_dir, scratch):
        self.source_dir = source_dir
        self.scratch = scratch
        self.count = 0
        self.inputs = os.path.join(scratch, "inputs")
        os.makedirs(self.inputs)
        for name, text in (("whoislookup.exe", b"MZ stand-in program\0"),
                           ("LICENSE.txt", b"Licence\r\n"), ("README.txt", b"Read me\r\n")):
            with open(os.path.join(self.inputs, name), "wb") as f:
                f.write(text)

    def build(self, epoch, readme=b"Read me\r\n", version="1.0.0"):
        self.count += 1
        folder = os.path.join(self.scratch, f"build{self.count}")
        os.makedirs(folder)
        with open(os.path.join(self.inputs, "README.txt"), "wb") as f:
            f.write(readme)
        msi = os.path.join(folder, f"whoislookup-{version}-x64.msi")
        tools = [f"-D{name}={shutil.which(tool)}" for name, tool in
                 (("WIXL", "wixl"), ("MSIBUILD", "msibuild"), ("MSIINFO", "msiinfo"),
                  ("FAKETIME", "faketime"))]
        run(["cmake", *tools, f"-DSOURCE={self.source_dir}/windows/whoislookup.wxs",
             f"-DVERSION={version}", f"-DEXE={self.inputs}/whoislookup.exe",
             f"-DLICENCE={self.inputs}/LICENSE.txt", f"-DREADME={self.inputs}/README.txt",
             f"-DOUTPUT={msi}", "-P", f"{self.source_dir}/windows/installer.cmake"],
            env=environment(epoch))
        return msi


def case_same_bytes_and_time(builder, scratch):
    first, again = builder.build(EPOCH), builder.build(EPOCH)
    with open(first, "rb") as a, open(again, "rb") as b:
        expect(a.read() == b.read(), f"{first} and {again}: two builds, two packages")
    expected = time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime(EPOCH))
    info = summary(first)
    expect(info.get("Created") == expected and info.get("Last saved") == expected,
           f"the summary's times {info.get('Created')!r}, {info.get('Last saved')!r}, "
           f"expected {expected!r}")
    stamp = time.gmtime(EPOCH)[:6]
    times = cabinet_times(first, scratch)
    expect(len(times) == 3 and all(t == stamp for t in times),
           f"the cabinet's file times {times}, expected 3 of {stamp}")
    return f"the same bytes twice; summary and cabinet at {expected} UTC"


def case_codes_name_the_bytes(builder, scratch):
    base = builder.build(EPOCH)
    variants = {"the same sources": builder.build(EPOCH),
                "one byte of the read-me": builder.build(EPOCH, readme=b"Read me.\r\n"),
                "a day later": builder.build(EPOCH + DAY)}
    codes = {what: (summary(msi)["Revision number (UUID)"], product_code(msi))
             for what, msi in variants.items()}
    package, product = summary(base)["Revision number (UUID)"], product_code(base)
    expect(codes["the same sources"] == (package, product),
           f"the same sources gave {codes['the same sources']}, then {(package, product)}")
    for what in ("one byte of the read-me", "a day later"):
        expect(codes[what][0] != package and codes[what][1] != product,
               f"{what} changed the package but not its codes: {codes[what]}")
    return f"package code {package}, product code {product}; each changed with the bytes"


def case_rebuilt_for_a_new_time(builder, scratch, build_dir, target, target_msi):
    stamp = os.path.join(build_dir, "windows", "installer-epoch.txt")
    kept = os.path.join(scratch, "installer-epoch.txt")
    if os.path.exists(stamp):
        shutil.copy2(stamp, kept)
    try:
        seen = []
        for epoch in (EPOCH, EPOCH + DAY):
            run(["cmake", "--build", build_dir, "--target", target], env=environment(epoch))
            seen.append(summary(target_msi)["Created"])
    finally:
        # The build's own installers stay as they were made.
        if os.path.exists(kept):
            shutil.copy2(kept, stamp)
    expected = [time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime(e)) for e in (EPOCH, EPOCH + DAY)]
    expect(seen == expected, f"built at two times, the installer says {seen}, expected {expected}")
    return f"made again for a new SOURCE_DATE_EPOCH: {seen[0]}, then {seen[1]}"


def case_no_time_of_the_sources(source_dir, scratch):
    script = os.path.join(source_dir, "tools", "source-date-epoch.sh")
    root = os.path.join(scratch, "sources")
    os.makedirs(os.path.join(root, "docs"))
    changelog = os.path.join(root, "docs", "changelog")
    env = dict(os.environ, GIT_CEILING_DIRECTORIES=scratch)
    results = []
    for text in ("whoislookup (1.0.0) unstable; urgency=medium\n\n  * A change.\n",
                 " -- A Developer <dev@example.org>  Tue, 14 Nov 2023 22:13:20 +0000\n"):
        with open(changelog, "w") as f:
            f.write(text)
        results.append(subprocess.run(["bash", script, root], capture_output=True, env=env,
                                      timeout=60))
    missing, dated = results
    expect(missing.returncode != 0 and b"no entry's date" in missing.stderr
           and not missing.stdout.strip(),
           f"no date anywhere: exit {missing.returncode}, {missing.stdout!r}, {missing.stderr!r}")
    expect(dated.returncode == 0 and dated.stdout.strip() == str(EPOCH).encode(),
           f"the changelog's date: exit {dated.returncode}, {dated.stdout!r}, {dated.stderr!r}")
    return f"without a date: {missing.stderr.decode().strip()!r}; with one, {EPOCH}"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source_dir, build_dir, target, target_msi = sys.argv[1:]
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        builder = Builder(source_dir, scratch)
        cases = [
            ("same_bytes_and_time", lambda: case_same_bytes_and_time(builder, scratch)),
            ("codes_name_the_bytes", lambda: case_codes_name_the_bytes(builder, scratch)),
            ("rebuilt_for_a_new_time", lambda: case_rebuilt_for_a_new_time(
                builder, scratch, build_dir, target, target_msi)),
            ("no_time_of_the_sources", lambda: case_no_time_of_the_sources(source_dir, scratch)),
        ]
        for name, case in cases:
            try:
                print(f"PASS {name}: {case()}", flush=True)
            except AssertionError as error:
                failed += 1
                print(f"FAIL {name}: {error}", flush=True)
    print(f"{failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
