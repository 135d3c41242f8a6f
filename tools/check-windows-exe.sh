#!/usr/bin/env bash
# Checks a Windows program built here (tools/build-windows.sh): it needs no
# DLL beyond Windows' own, which every Windows has, and carries no time
# stamp, so the same sources give the same bytes.
#   tools/check-windows-exe.sh EXE
set -euo pipefail
exe=$1
name="$(basename "$exe")"
system_dlls="advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleacc.dll
    oleaut32.dll user32.dll ws2_32.dll"
headers="$(x86_64-w64-mingw32-objdump -p "$exe")"
for dll in $(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]'); do
    if ! grep -qw "$dll" <<<"$system_dlls"; then
        echo "check-windows-exe: $name needs $dll, which is not Windows' own" >&2
        exit 1
    fi
done
if ! grep -q '^Time/Date.*1970$' <<<"$headers"; then
    echo "check-windows-exe: $name carries a time stamp" >&2
    exit 1
fi
