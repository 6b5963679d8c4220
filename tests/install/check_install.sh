#!/bin/sh
# Installs the build into a temporary prefix, validates the desktop entry and
# the AppStream metainfo, checks the other installed files and runs the
# installed dravinel-scan.
#
#   check_install.sh CMAKE BUILD_DIR APP_ID
set -u
cmake=$1 build=$2 id=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/dravinel-install.XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT INT TERM
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

share=$prefix/share
for f in bin/dravinel bin/dravinel-scan; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in applications/$id.desktop metainfo/$id.metainfo.xml \
         icons/hicolor/scalable/apps/$id.svg icons/hicolor/48x48/apps/$id.png icons/hicolor/256x256/apps/$id.png \
         man/man1/dravinel.1 man/man1/dravinel-scan.1 doc/dravinel/license.txt doc/dravinel/user-guide.html; do
  [ -s "$share/$f" ] || fail "share/$f is missing or empty"
done

# The PNG icons have the size their folder names.
for size in 48 256; do
  png=$share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$png" ] || continue
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$dims" = "$size $size" ] || fail "$png is $dims, not $size x $size"
done

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# The manual page names the program and at least one of its options.
grep -q -- 'no\\-subfolders' "$share/man/man1/dravinel-scan.1" || fail "the manual page does not describe --no-subfolders"

help=$("$prefix/bin/dravinel-scan" --help 2>&1)
status=$?
[ $status -eq 0 ] || fail "installed dravinel-scan --help exits with $status"
echo "$help" | grep -q "Usage: .*dravinel-scan" || fail "installed dravinel-scan --help prints no usage: $help"

[ $failures -eq 0 ] && echo "install check passed"
exit $failures
