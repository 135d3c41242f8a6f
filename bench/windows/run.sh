#!/usr/bin/env bash
# The Windows program under Wine against floors, in one run: start-up
# beside a minimal Win32 window with the same controls, and the display of
# 1,000, 10,000 and 100,000-row replies and of long lines against the 4 s
# they may take (WHOISLOOKUP_BENCH_REPLIES=key,... measures only those).
# Cross-builds in Release in build-bench-windows/ and runs under its own
# Xvfb, in a network of its own (as the Windows test does); writes the
# table, with the commit measured, to docs/benchmarks-windows-results.md.
#   bench/windows/run.sh [start-up runs, default 10]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-bench-windows"
"$root/tools/install-deps.sh" g++-mingw-w64-x86-64-posix wine wine64
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DWHOIS_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target whoislookup windowprobe minimalwindow_windows
python3 "$root/bench/windows/windowsbench.py" "$build/windows/whoislookup.exe" \
    "$build/tests/windows/windowprobe.exe" "$build/bench/windows/minimalwindow_windows.exe" \
    "${1:-10}" | tee "$root/docs/benchmarks-windows-results.md"
