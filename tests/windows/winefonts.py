"""What every Windows has and a Wine prefix lacks, given to a prefix: the
interface face Microsoft Sans Serif, and a Korean TrueType font linked to
the interface faces (FontLink\\SystemLink) where Windows links Malgun
Gothic. Debian's fonts stand in: Liberation Sans (what Wine draws for MS
Sans Serif without Windows' fonts) and NanumGothic."""

import os
import shutil
import struct
import subprocess
import tempfile

from wineregistry import reg

# Debian's NanumGothic (fonts-nanum), the Korean font the prefix is given.
KOREAN_FONT = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
KOREAN_FACE = "NanumGothic"
# Debian's Liberation Sans (fonts-liberation), the prefix's Microsoft Sans Serif.
INTERFACE_FACE = "Microsoft Sans Serif"
STAND_IN_FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
# The Korean face every Windows 10 and 11 links its interface faces to.
WINDOWS_KOREAN_LINK = "MALGUN.TTF,Malgun Gothic"
CODE_PAGE_KEY = "HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage"
FONTS_KEY = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
SYSTEM_LINK_KEY = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink"


def multi_sz(values):
    """A REG_MULTI_SZ value as regedit's files write it."""
    data = ("\0".join(values) + "\0\0").encode("utf-16-le")
    return "hex(7):" + ",".join(f"{b:02x}" for b in data)


def renamed_font(path, family):
    """The TrueType font at path with family as its name: its name table's
    family, full and PostScript names replaced, the new table put at the
    end of the file."""
    data = bytearray(open(path, "rb").read())
    tables = struct.unpack_from(">H", data, 4)[0]
    for i in range(tables):
        record = 12 + 16 * i
        if data[record:record + 4] == b"name":
            break
    else:
        raise OSError(f"{path} has no name table")
    offset = struct.unpack_from(">I", data, record + 8)[0]
    count, strings = struct.unpack_from(">HH", data, offset + 2)
    names = {1: family, 4: family, 6: family.replace(" ", ""), 16: family}
    records, storage = [], b""
    for n in range(count):
        platform, encoding, language, name_id, length, at = struct.unpack_from(
            ">6H", data, offset + 6 + 12 * n)
        text = data[offset + strings + at:offset + strings + at + length]
        if name_id in names:
            text = names[name_id].encode("latin-1" if platform == 1 else "utf-16-be")
        records.append(struct.pack(">6H", platform, encoding, language, name_id, len(text),
                                   len(storage)))
        storage += text
    table = struct.pack(">3H", 0, count, 6 + 12 * count) + b"".join(records) + storage
    data += b"\0" * (-len(data) % 4)
    padded = table + b"\0" * (-len(table) % 4)
    checksum = sum(struct.unpack(f">{len(padded) // 4}I", padded)) & 0xFFFFFFFF
    struct.pack_into(">3I", data, record + 4, checksum, len(data), len(table))
    return bytes(data + padded)


def give_interface_face(wine):
    """Microsoft Sans Serif, which every Windows has and Wine does not: the
    prefix's own stand-in for it (Liberation Sans, which Wine draws for MS
    Sans Serif here) under its name."""
    fonts = os.path.join(wine.env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    with open(os.path.join(fonts, "micross.ttf"), "wb") as f:
        f.write(renamed_font(STAND_IN_FONT, INTERFACE_FACE))
    reg(wine.env, "add", FONTS_KEY, "/v", f"{INTERFACE_FACE} (TrueType)", "/d", "micross.ttf",
        "/f")


def give_korean_font(wine):
    """Installs the Korean font in the prefix and puts it in each link
    where Windows has Malgun Gothic."""
    fonts = os.path.join(wine.env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    shutil.copy(KOREAN_FONT, fonts)
    file_name = os.path.basename(KOREAN_FONT)
    lines = ["Windows Registry Editor Version 5.00", "",
             f"[{FONTS_KEY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]",
             f'"{KOREAN_FACE} (TrueType)"="{file_name}"', "",
             f"[{SYSTEM_LINK_KEY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}]"]
    linked = []
    for line in reg(wine.env, "query", SYSTEM_LINK_KEY).stdout.splitlines():
        if "REG_MULTI_SZ" not in line:
            continue
        face, data = (part.strip() for part in line.split("REG_MULTI_SZ", 1))
        links = data.split("\\0")
        if WINDOWS_KOREAN_LINK not in links:
            continue
        links[links.index(WINDOWS_KOREAN_LINK)] = f"{file_name},{KOREAN_FACE}"
        lines.append(f'"{face}"={multi_sz(links)}')
        linked.append(face)
    if "Microsoft Sans Serif" not in linked or "Tahoma" not in linked:
        raise OSError(f"the prefix links Malgun Gothic to {linked}, not to the interface faces")
    with tempfile.NamedTemporaryFile("w", suffix=".reg", encoding="utf-16",
                                     dir=wine.env["HOME"], delete=False) as f:
        f.write("\r\n".join(lines) + "\r\n")
    subprocess.run(["wine", "regedit", "/S", f.name], env=wine.env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.unlink(f.name)
    return linked


# Wine's Marlett (fonts-wine), the symbol font every Windows has, with which
# a frame drawn by Windows (or a Wine desktop) draws its caption buttons.
MARLETT_FONT = "/usr/share/wine/fonts/marlett.ttf"


def give_caption_font(wine):
    """Marlett in the prefix, so that its caption buttons are drawn as
    Windows draws them and not as the letters "0 1 r"."""
    fonts = os.path.join(wine.env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    shutil.copy(MARLETT_FONT, os.path.join(fonts, "marlett.ttf"))
    reg(wine.env, "add", FONTS_KEY, "/v", "Marlett (TrueType)", "/d", "marlett.ttf", "/f")
