#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 and packages it, in
# build-windows-package/:
#   windows/whoislookup.exe (static, stripped, with its manifest and
#   version resource),
#   whoislookup-VERSION-windows-x86_64.zip (the .exe, the licence and a
#   short read-me, for use without installing) and
#   whoislookup-VERSION-x64.msi (the installer, windows/whoislookup.wxs,
#   built with wixl).
# Checks that the .exe needs no DLL beyond Windows' own and carries no time
# stamp (tools/check-windows-exe.sh). With --twice, builds it all again in another folder and checks
# that both zips and both installers are the same to the byte. Other
# arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
twice=0
if [ "${1:-}" = "--twice" ]; then
    twice=1
    shift
fi
"$root/tools/install-deps.sh" --windows

# The zip's member times and the installer's, the last commit's or outside
# git (or without it) the changelog's; the .exe has none.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$("$root/tools/source-date-epoch.sh" "$root")"
fi
export SOURCE_DATE_EPOCH
version="$(sed -n 's/^project(WhoisLookup VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="whoislookup-$version-windows-x86_64"
msi="whoislookup-$version-x64.msi"

package()
{
    local build=$1
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${@:2}" >/dev/null
    cmake --build "$build" --parallel 2 --target whoislookup installer
    local exe="$build/windows/whoislookup.exe"
    "$root/tools/check-windows-exe.sh" "$exe"

    local stage="$build/zip"
    rm -rf "$stage" "$build/$name.zip" "$build/$msi"
    mkdir -p "$stage"
    cp "$exe" "$stage/whoislookup.exe"
    # In CR LF, as the installer holds them (windows/CMakeLists.txt).
    cp "$build/windows/LICENSE.txt" "$build/windows/README.txt" "$stage/"
    chmod 0755 "$stage/whoislookup.exe"
    chmod 0644 "$stage/LICENSE.txt" "$stage/README.txt"
    touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
    # Members in a fixed order, no extra attributes (-X), no folder entries;
    # zip writes times in local time, so the zone is fixed too.
    (cd "$stage" && TZ=UTC zip -q -X -D "../$name.zip" whoislookup.exe LICENSE.txt README.txt)
    cp "$build/windows/$msi" "$build/$msi"
}

build="$root/build-windows-package"
package "$build" "$@"
echo "build-windows: $(stat -c %s "$build/windows/whoislookup.exe") bytes," \
    "DLLs: $(x86_64-w64-mingw32-objdump -p "$build/windows/whoislookup.exe" |
        sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
sha256sum "$build/$name.zip" "$build/$msi"
if [ "$twice" -eq 1 ]; then
    again="$root/build-windows-package-again"
    rm -rf "$again"
    package "$again" "$@"
    for file in "$name.zip" "$msi"; do
        if ! cmp "$build/$file" "$again/$file"; then
            echo "build-windows: two builds of the same sources give two $file" >&2
            exit 1
        fi
    done
    echo "build-windows: a second build in another folder gave the same bytes"
    rm -rf "$again"
fi
echo "build-windows: the program: $build/windows/whoislookup.exe"
echo "build-windows: for use without installing: $build/$name.zip"
echo "build-windows: the installer ($(stat -c %s "$build/$msi") bytes): $build/$msi"
