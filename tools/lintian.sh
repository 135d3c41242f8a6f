#!/usr/bin/env bash
# Builds the Debian package (tools/package.sh) and checks it with lintian:
# any error or warning fails. Informational tags are shown, not failed on.
# Then the AppStream metainfo the package holds, as software centres read
# it: any finding but a pedantic hint fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh" --package lintian appstream
"$root/tools/package.sh" >/dev/null
for deb in "$root"/build-package/*.deb; do
    echo "lintian $(basename "$deb")"
    lintian --fail-on error,warning --display-info --info "$deb"
done
echo "lintian: no errors, no warnings"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
for deb in "$root"/build-package/*.deb; do
    dpkg-deb --extract "$deb" "$unpacked"
done
mapfile -t metainfo < <(find "$unpacked/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
if [ ${#metainfo[@]} -eq 0 ]; then
    echo "appstream: the package holds no metainfo in /usr/share/metainfo" >&2
    exit 1
fi
appstreamcli validate --no-net --strict "${metainfo[@]}"
