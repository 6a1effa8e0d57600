#!/usr/bin/env bash
# Builds the Debian package from this build tree and runs lintian on it; any
# error or warning fails.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work" >/dev/null
deb=$(ls "$work"/belvox_*.deb)
# Root may run lintian only when it says so.
report=$(lintian --allow-root --fail-on none --display-level '>=warning' "$deb" 2>&1) || true
echo "$report"
if grep -E '^(E|W): ' <<<"$report"; then
    echo "lintian reports errors or warnings on $(basename "$deb")" >&2
    exit 1
fi
echo "lintian clean: $(basename "$deb")"
