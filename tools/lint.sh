#!/usr/bin/env bash
# Checks our C++ sources (those git knows, so nothing generated):
#   1. clang-format (.clang-format) has nothing to change;
#   2. no layer includes a header of a layer above it, and neither window
#      (qt/, windows/) one of the other, the tests likewise;
#   3. clang-tidy (.clang-tidy) reports nothing, with the compile commands
#      of a build tree of its own, build-lint/, that holds every target
#      (tests, benchmarks, the fuzz target) and the headers moc and uic make;
#      the sources built only for Windows with those of a Windows build tree,
#      build-lint-windows/ (MinGW-w64's), for the MinGW target.
# Each runs whatever the others find; any finding fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-lint"
"$root/tools/install-deps.sh" clang clang-format clang-tidy g++-mingw-w64-x86-64-posix
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
mapfile -t units < <(git ls-files '*.cpp')
failed=()

echo "== clang-format"
unformatted=()
for source in "${sources[@]}"; do
    clang-format --dry-run --Werror "$source" 2>/dev/null || unformatted+=("$source")
done
if [ ${#unformatted[@]} -eq 0 ]; then
    echo "clang-format: nothing to change in ${#sources[@]} files"
else
    for source in "${unformatted[@]}"; do
        clang-format "$source" | diff -u --label "$source" --label "$source (formatted)" "$source" - || true
    done | head -n 200
    echo "clang-format: ${#unformatted[@]} files to format: ${unformatted[*]}"
    echo "  apply with: git ls-files '*.cpp' '*.h' | xargs clang-format -i"
    failed+=(clang-format)
fi

echo "== layers"
# Two windows over one client: qt/app/ uses qt/ui/, which uses whois/ (the
# Qt window), and windows/ uses whois/ (the Win32 window); both windows use
# failurereport/ (how a handler's failure reaches the person), which uses
# nothing of ours, and which the client does not use; the tests follow
# the sources they test, over tests/support/. No header of a layer is
# included from a layer it may not use: not upwards, not across from the
# other window. A header of the same name in a layer the includer may use
# (both windows have a whoismain.h) is that layer's.
layered=0
declare -A reaches=(
    [qt/app]="qt/app qt/ui whois failurereport"
    [qt/ui]="qt/ui whois failurereport"
    [whois]="whois"
    [failurereport]="failurereport"
    [windows]="windows whois failurereport"
    [tests/support]="tests/support"
    [tests/whois]="tests/whois tests/support whois"
    [tests/qt]="tests/qt tests/whois tests/support qt/app qt/ui whois failurereport"
    [tests/windows]="tests/windows tests/support windows whois failurereport"
)
check_layer()
{
    local upper=$1 lower=$2 header layer own
    if git grep -nE "#include [\"<]([^\">]*/)?$upper/" -- "$lower"; then
        echo "layers: $lower includes from $upper/"
        layered=1
    fi
    for header in $(git ls-files "$upper/*.h" | xargs -r -n 1 basename) ${3:-}; do
        own=0
        for layer in ${reaches[$lower]}; do
            [ -e "$layer/$header" ] && own=1
        done
        [ "$own" -eq 1 ] && continue
        if git grep -nE "#include [\"<]([^\">]*/)?$header[\">]" -- "$lower" ; then
            echo "layers: $lower includes $header of $upper"
            layered=1
        fi
    done
}
# Every layer against every layer it may not use; the form's generated
# header counts as qt/ui's.
for lower in "${!reaches[@]}"; do
    for upper in "${!reaches[@]}"; do
        [[ " ${reaches[$lower]} " == *" $upper "* ]] && continue
        extra=""
        [ "$upper" = qt/ui ] && extra=ui_whoismain.h
        check_layer "$upper" "$lower" "$extra"
    done
done
if [ "$layered" -eq 0 ]; then
    echo "layers: qt/app/ -> qt/ui/ -> whois/ and windows/ -> whois/, both windows -> failurereport/, tests likewise, nothing included upwards or across"
else
    failed+=(layers)
fi

echo "== clang-tidy"
# Configured only, not built, but for the generated headers the sources
# include (ui_whoismain.h); with clang, which the fuzz target needs.
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DWHOIS_BENCH=ON -DWHOIS_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_GLOBAL_AUTOGEN_TARGET=ON -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF >/dev/null
cmake --build "$build" --target autogen >/dev/null
# The Windows build's compile commands, for what only Windows builds; clang
# takes MinGW's C++ library headers from its g++ (its own intrinsics stay).
windows="$root/build-lint-windows"
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DWHOIS_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >/dev/null
windows_args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
while read -r dir; do
    windows_args+=(--extra-arg=-isystem"$dir")
done < <(x86_64-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/search starts here:/,/End of search list/p' | grep '/include/c++' | sed 's/^ *//')
linux_units=()
windows_units=()
for unit in "${units[@]}"; do
    if grep -qF "\"file\": \"$root/$unit\"" "$build/compile_commands.json"; then
        linux_units+=("$unit")
    elif grep -qF "\"file\": \"$root/$unit\"" "$windows/compile_commands.json"; then
        windows_units+=("$unit")
    else
        echo "clang-tidy: $unit is in no target, so it cannot be checked"
        failed+=("$unit")
    fi
done
status=0
printf '%s\n' "${linux_units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
    >"$build/clang-tidy.log" 2>&1 || status=$?
if [ ${#windows_units[@]} -ne 0 ]; then
    printf '%s\n' "${windows_units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$windows" \
        --quiet "${windows_args[@]}" >>"$build/clang-tidy.log" 2>&1 || status=$?
fi
grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' "$build/clang-tidy.log" || true
if [ "$status" -eq 0 ]; then
    echo "clang-tidy: nothing to report in ${#units[@]} files"
else
    failed+=(clang-tidy)
fi

if [ ${#failed[@]} -ne 0 ]; then
    echo "lint failed: ${failed[*]}"
    exit 1
fi
echo "lint: clean"
