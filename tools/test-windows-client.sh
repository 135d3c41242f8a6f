#!/usr/bin/env bash
# The Windows program's suites: cross-builds the client's suites, the
# window's part suites and whoislookup.exe with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake) into build-windows/, and runs them under
# Wine: the client's suites, the window in an X desktop, its Hangul fonts,
# and the installer; each in a network namespace of its own where only
# loopback is up (and a mount namespace, for a hosts file of their own).
# Wine gets a private prefix and home in the build folder, started before
# the suites and stopped after them. Arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
"$root/tools/install-deps.sh" g++-mingw-w64-x86-64-posix wine wine64 doctest-dev wixl msitools \
    faketime
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
cmake --build "$build" --parallel "$(nproc)"

export HOME="$build/wine-home"
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME" "$WINEPREFIX"

# In the namespace: loopback up; Wine's server kept running (-p) and the
# prefix booted first, so no suite waits for Wine's services to start, and
# none of them holds CTest's output pipe open after its suite ends.
run_suites()
{
    if [ "${1:-}" = private ]; then
        ip link set lo up
        # Only loopback: the rows of addresses with no route can run.
        export WHOIS_TEST_LOOPBACK_ONLY=1
        # A name in Hangul, by its ASCII form, for the resolver's case of it.
        local hosts
        hosts="$(mktemp)"
        { echo "127.0.0.1 xn--hu5b21bm4u.kr"; cat /etc/hosts; } >"$hosts"
        chmod 644 "$hosts"
        mount --bind "$hosts" /etc/hosts && export WHOIS_TEST_HOSTS_HAS_HANGUL_NAME=1
        rm -f "$hosts" # the mount keeps it
    fi
    wineserver -p
    wineboot -i >/dev/null 2>&1
    local status=0
    ctest --test-dir "$build" --output-on-failure || status=$?
    wineserver -k || true
    return "$status"
}
export -f run_suites
export build

# Without address randomization. Debian's Wine has no preloader to keep
# free the low addresses Windows programs expect: its loader sits at
# 0x7d000000 and Windows' shared user data page at 0x7ffe0000. Linux 6.9
# and later start a program's heap anywhere in the gigabyte above its end
# (32 MB before), so now and then a Wine process finds its heap over that
# page and ends as it starts ("failed to map the shared user data"), and
# a suite fails for nothing in the program. Unrandomized, the heap starts
# right after the loader, every time.
unrandomized=(setarch "$(uname -m)" -R)
if unshare -rnm true 2>/dev/null; then
    unshare -rnm --propagation private "${unrandomized[@]}" bash -c 'run_suites private'
else
    echo "no network namespace can be made here; the suites run in the machine's network"
    "${unrandomized[@]}" bash -c run_suites
fi
