#!/usr/bin/env bash
# The time a build of the sources in ROOT is stamped with, in seconds since
# 1970: the last commit's, or outside git (or without it) the latest
# changelog entry's. Where neither gives one, fails saying so, rather than
# stamping the build with whatever today is.
# usage: source-date-epoch.sh ROOT
set -euo pipefail
root="$1"
if epoch="$(git -C "$root" log -1 --format=%ct 2>/dev/null)" && [ -n "$epoch" ]; then
    echo "$epoch"
    exit 0
fi
changelog="$root/docs/changelog"
when="$(sed -n 's/^ -- .*>  //p' "$changelog" 2>/dev/null | head -n 1)"
if [ -z "$when" ]; then
    echo "source-date-epoch: $root is no git checkout and $changelog has no entry's date" \
        "(a line ' -- name <address>  date'); set SOURCE_DATE_EPOCH to the sources' time" >&2
    exit 1
fi
if ! date -u -d "$when" +%s 2>/dev/null; then
    echo "source-date-epoch: $changelog's latest date, '$when', is not a date" >&2
    exit 1
fi
