#!/bin/sh
# The Debian package: cpack makes velkor_<version>_<arch>.deb from the build directory;
# it holds exactly the binary and the manual page, its control fields name the
# package, and the binary taken out of it runs.
#   deb_package_test.sh BUILD_DIR VERSION
# Exit 77 (skipped) when dpkg-deb is not installed.
set -eu
build=$1
version=$2
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack failed"
fi
arch=$(dpkg --print-architecture)
deb="$work/out/velkor_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{ print $1, $6 }' >"$work/contents"
cat >"$work/expected" <<CONTENTS
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
-rwxr-xr-x ./usr/bin/velkor
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/share/man/man1/velkor.1.gz
CONTENTS
diff -u "$work/expected" "$work/contents" || fail "package contents"

dpkg-deb -I "$deb" >"$work/info"
for field in "Package: velkor" "Version: $version" "Architecture: $arch" "Section: hamradio" \
    "Maintainer: " "Depends: " "Description: strip routing lines off packet-radio BBS bulletins"; do
    grep -q "^ $field" "$work/info" || { cat "$work/info"; fail "control field $field"; }
done

dpkg-deb -x "$deb" "$work/root"
got=$("$work/root/usr/bin/velkor" --version)
[ "$got" = "velkor $version (V2.12D)" ] || fail "--version of the packaged binary gave: $got"
gzip -dc "$work/root/usr/share/man/man1/velkor.1.gz" | grep -q '^\.TH VELKOR 1 ' || fail "manual page"
echo "PASS: $(basename "$deb")"
