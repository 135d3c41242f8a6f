#!/usr/bin/env python3
"""What `cmake --install` puts beside the program: the manual page, the
copyright file and the changelog, as Debian wants them; the AppStream
metainfo naming what is installed beside it; the manual page's
list of bounds agreeing with the table of docs/robustness.md; and every
file or folder the README and the pages of docs/ link to being there.

usage: tst_docs.py BUILD_DIR SOURCE_DIR
"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def expect(condition, message):
    if not condition:
        print(f"FAIL: {message}", flush=True)
        sys.exit(1)


def check_metainfo(prefix, source_dir):
    """The metainfo software centres read (tools/lintian.sh validates it):
    named for its ID, naming the entry and the program installed beside it
    by what the menu shows, and a screenshot of the sources under the
    home page."""
    folder = os.path.join(prefix, "share/metainfo")
    names = os.listdir(folder) if os.path.isdir(folder) else []
    expect(len(names) == 1, f"{folder} holds {names}, not one metainfo file")
    component = ElementTree.parse(os.path.join(folder, names[0])).getroot()
    text = {tag: (component.findtext(tag) or "").strip()
            for tag in ("id", "name", "summary", "launchable", "url", "provides/binary")}
    expect(names[0] == text["id"] + ".metainfo.xml",
           f"the metainfo file {names[0]} is not named for its ID {text['id']}")
    desktop = os.path.join(prefix, "share/applications", text["launchable"])
    expect(os.path.isfile(desktop), f"the metainfo launches {text['launchable']}, not installed")
    with open(desktop) as f:
        entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    expect((text["name"], text["summary"]) == (entry["Name"], entry["Comment"]),
           f"the metainfo's name and summary {text['name']!r}, {text['summary']!r} are not "
           f"the menu's {entry['Name']!r}, {entry['Comment']!r}")
    binary = os.path.join(prefix, "bin", text["provides/binary"])
    expect(os.access(binary, os.X_OK), f"the metainfo provides {binary}, not installed")
    images = [image.text.strip() for image in component.iter("image")]
    expect(images, "the metainfo shows no screenshot")
    for image in images:
        expect(image.startswith(text["url"]),
               f"the screenshot {image} is not under the home page {text['url']}")
        path = os.path.join(source_dir, image[len(text["url"]):])
        expect(image.endswith(".png") and os.path.isfile(path),
               f"the screenshot {image} is no picture of the sources")


def check_installed(build_dir, source_dir):
    with tempfile.TemporaryDirectory(prefix="whoislookup-install-") as prefix:
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        man = os.path.join(prefix, "share/man/man1/whoislookup.1.gz")
        doc = os.path.join(prefix, "share/doc/whoislookup")
        for path in (man, os.path.join(doc, "changelog.gz")):
            expect(os.path.isfile(path), f"{path} is not installed")
            with open(path, "rb") as f:
                header = f.read(10)
            # gzip -n: no time stamp, so the package builds the same each time.
            expect(header[4:8] == b"\0\0\0\0", f"{path} carries a time stamp")
        with open(os.path.join(doc, "copyright")) as f:
            copyright_text = f.read()
        expect(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
            "copyright is not in the machine-readable format")
        expect("Copyright: 2026 the WhoIs Lookup developers" in copyright_text,
               "copyright names no holder")
        with gzip.open(man, "rt") as f:
            source = f.read()
        # groff's own warnings, as lintian checks them.
        result = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=source,
                                capture_output=True, text=True)
        expect(result.returncode == 0 and not result.stderr,
               f"groff complains about the manual page: {result.stderr}")
        check_metainfo(prefix, source_dir)
        return source


def bounds_in_docs(source_dir):
    with open(os.path.join(source_dir, "docs", "robustness.md")) as f:
        page = f.read()
    rows = [line.split("|")[1:3] for line in page.splitlines() if line.startswith("| ")]
    return [(name.strip(), value.split()[0]) for name, value in rows[1:]]  # rows[0]: header


def broken_links(source_dir):
    """Links of the README and docs/*.md to files of the tree that are not
    there, with the page that holds each."""
    pages = [os.path.join(source_dir, "README.md")]
    docs = os.path.join(source_dir, "docs")
    pages += [os.path.join(docs, name) for name in sorted(os.listdir(docs)) if name.endswith(".md")]
    broken = []
    for page in pages:
        with open(page) as f:
            text = f.read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = os.path.join(os.path.dirname(page), target.split("#", 1)[0])
            if not os.path.exists(path):
                broken.append(f"{os.path.relpath(page, source_dir)}: {target}")
    return broken


def bounds_in_manual(source):
    items = re.findall(r'^\.IP "([^"]+)" \d+\n(\S+)', source, re.MULTILINE)
    return [(name, value) for name, value in items]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build_dir, source_dir = sys.argv[1], sys.argv[2]
    source = check_installed(build_dir, source_dir)
    documented, manual = bounds_in_docs(source_dir), bounds_in_manual(source)
    expect(documented and manual == documented,
           f"the manual page's bounds {manual} are not docs/robustness.md's {documented}; "
           "docs/whoislookup.1 lists them under BOUNDS")
    broken = broken_links(source_dir)
    expect(not broken, f"links to nothing: {', '.join(broken)}")
    print(f"PASS: manual page, copyright, changelog and metainfo installed; bounds {manual}; links whole")


if __name__ == "__main__":
    main()
