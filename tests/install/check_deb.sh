#!/bin/sh
# Builds the Debian package from the finished build into a temporary folder,
# runs lintian on it and checks what it holds and what it depends on.
# Exits 77 (skipped) where the Debian packaging tools are missing.
#
#   check_deb.sh MAKE_DEB DEBIAN_DIR LICENSE APP_ID VERSION
set -u
make_deb=$1 debian=$2 license=$3 id=$4 expected_version=$5
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (scripts/install-deps installs it)"; exit 77; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/dravinel-deb.XXXXXX") || exit 1
trap 'rm -rf "$out"' EXIT INT TERM
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb=$("$make_deb" "$debian" "$license" "$out") || { echo "FAIL: make-deb"; exit 1; }
[ -f "$deb" ] || { echo "FAIL: no package made ($deb)"; exit 1; }

# No error and no warning; info and pedantic tags are printed, not failed.
lintian --fail-on error,warning --info --display-info "$deb" || fail "lintian"

files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/dravinel ./usr/bin/dravinel-scan \
         ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
         ./usr/share/icons/hicolor/256x256/apps/$id.png \
         ./usr/share/man/man1/dravinel.1.gz ./usr/share/man/man1/dravinel-scan.1.gz \
         ./usr/share/doc/dravinel/copyright ./usr/share/doc/dravinel/changelog.gz \
         ./usr/share/doc/dravinel/license.txt ./usr/share/doc/dravinel/user-guide.html; do
  echo "$files" | grep -qx "$f" || fail "the package does not hold $f"
done
echo "$files" | grep -q '^\./usr/local/' && fail "the package installs under /usr/local"

# The dependencies come from the programs' shared libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6dbus6 libglib2.0-0 libcurl4 \
           libpcre2-ANY libxlsxwriterANY libgsf-1-114; do
  pattern=$(echo "$lib" | sed 's/ANY/[0-9a-z-]*/')
  echo "$depends" | grep -Eq "(^|, )$pattern( |,|$)" || fail "Depends names no $lib: $depends"
done

# The package's version is the program's version.
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$expected_version" ] || fail "the package's version is $version, the program's $expected_version"

[ $failures -eq 0 ] && echo "package check passed: $deb, Depends: $depends"
exit $failures
