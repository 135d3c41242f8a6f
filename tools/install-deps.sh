#!/usr/bin/env bash
# Installs what a job needs on Debian 12, skipping what is already there.
# Without a choice of job, what building and testing everything need;
# with one, only that job's:
#   --run       building and running the program (tools/run.sh)
#   --package   building the Debian package (tools/package.sh)
#   --windows   cross-building the Windows program, its zip and its
#               installer (tools/build-windows.sh)
# --list prints the packages instead of installing them. Extra package
# names may be given as arguments.
set -euo pipefail

job=tests
list=0
while [ $# -gt 0 ]; do
    case "$1" in
    --run | --package | --windows) job="${1#--}" ;;
    --list) list=1 ;;
    *) break ;;
    esac
    shift
done

# Building the program.
build_packages=(
    cmake
    g++
    make
    qt6-base-dev
    qt6-base-dev-tools
    libgl-dev
)

# Running it: the fonts it is drawn in.
run_packages=(
    fonts-liberation # near the widths of the window's designed font
    fonts-symbola # the symbols for control characters (the package depends on it)
)

# Making the Debian package: dpkg-shlibdeps works out its dependencies.
package_packages=(
    dpkg-dev
    file
    desktop-file-utils
)

# Cross-building the Windows program and packing it; Wine only runs it,
# which the tests do, not the build.
windows_packages=(
    cmake
    make
    g++-mingw-w64-x86-64-posix
    zip
    wixl
    msitools
    faketime
)

# Building and running the tests and the benchmarks.
test_packages=(
    fonts-nanum # a Hangul font for both windows' tests (the package recommends one)
    qt6-base-private-dev # a test queues events as the window system does
    fonts-dejavu-core # the tests' own fonts (tests/support/fonts.conf)
    # the program in a real window, in a network namespace of its own
    python3
    xvfb
    openbox
    xdotool
    xclip
    x11-utils
    imagemagick
    tesseract-ocr
    tesseract-ocr-eng
    iproute2
    util-linux
    # the accessibility bus the desktop test reads the window through
    dbus-daemon # dbus-run-session
    at-spi2-core
    python3-pyatspi
    gdb # the desktop test prints every thread's stack when the program will not end
    # the Orca screen reader run against the program, its speech written to
    # a file by speech-dispatcher's generic module; espeak-ng, the voice for
    # trying it by ear (docs/accessibility.md)
    orca
    speech-dispatcher
    espeak-ng
    # the desktops people run: a Wayland session (weston, headless) with and
    # without Qt's Wayland platform, XWayland, and IBus with its Hangul engine
    weston
    xwayland
    qt6-wayland
    ibus
    ibus-hangul
    groff-base # the manual page's check
    doctest-dev # the client's suites
    libbenchmark-dev # bench/
    libx11-dev # bench/startwatch
    libxdamage-dev # bench/startwatch
)

case "$job" in
run) packages=("${build_packages[@]}" "${run_packages[@]}") ;;
package) packages=("${build_packages[@]}" "${package_packages[@]}") ;;
windows) packages=("${windows_packages[@]}") ;;
tests) packages=("${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}") ;;
esac
packages+=("$@")

if [ "$list" -eq 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
