#!/bin/sh
# lintian, as Debian checks its packages, accepts the package cpack makes from the build
# directory: no error and no warning under --pedantic. All its tags, info and pedantic
# ones included, are printed.
#   lintian_test.sh BUILD_DIR VERSION ARCH
# ARCH is the Debian architecture, or "native" for dpkg's own.
# Exit 77 (skipped) when lintian is not installed.
set -eu
build=$1
version=$2
arch=$3
command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed"; exit 77; }
[ "$arch" = native ] && arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack failed"
    exit 1
fi
deb="$work/out/velkor_${version}_${arch}.deb"
echo "lintian --pedantic -I -E $(basename "$deb"):"
if lintian --pedantic --display-info --display-experimental --fail-on error,warning "$deb"; then
    echo "PASS: no error or warning"
else
    echo "FAIL: lintian found errors or warnings"
    exit 1
fi
