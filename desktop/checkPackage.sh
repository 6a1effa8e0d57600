#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks its control data
# and file list; with --lintian also Debian's own checks, where any error or
# warning fails.
set -euo pipefail
build=$1
withLintian=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work" >/dev/null
deb=$(ls "$work"/belvox_*.deb)

fail() { echo "package check: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libcurl4 libsodium23 libarchive13 libqt6svg6 \
    libqt6multimedia6 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
[ "$(dpkg-deb -f "$deb" Package)" = belvox ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "@PROJECT_VERSION@" ] || fail "wrong version"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/belvox ./usr/share/applications/belvox.desktop \
    ./usr/share/metainfo/net.belvox.Belvox.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/belvox.svg \
    ./usr/share/icons/hicolor/48x48/apps/belvox.png \
    ./usr/share/icons/hicolor/256x256/apps/belvox.png \
    ./usr/bin/belvox-cli ./usr/share/man/man1/belvox-cli.1.gz \
    ./usr/share/man/man1/belvox.1.gz ./usr/share/doc/belvox/copyright \
    ./usr/share/doc/belvox/changelog.gz; do
    grep -qx "$path" <<<"$files" || fail "missing $path"
done
# Nothing of the test site or the tools goes into the package.
if grep -E 'demo-site|sign-update|render-icon' <<<"$files"; then fail "build tools packaged"; fi

# Unpacked into a scratch root, the program is there and executable.
dpkg-deb -x "$deb" "$work/root"
[ -x "$work/root/usr/bin/belvox" ] || fail "belvox not executable"
echo "package ok: $(basename "$deb")"

if [ "$withLintian" = --lintian ]; then
    # Root may run lintian only when it says so.
    report=$(lintian --allow-root --fail-on none --display-level '>=warning' "$deb" 2>&1) || true
    echo "$report"
    if grep -E '^(E|W): ' <<<"$report"; then fail "lintian reports errors or warnings"; fi
    echo "lintian clean: $(basename "$deb")"
fi
