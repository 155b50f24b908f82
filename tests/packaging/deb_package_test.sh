#!/bin/sh
# The Debian package: cpack makes velkor_<version>_<arch>.deb from the build directory;
# it holds exactly the binary and the manual page, its control fields name the package
# and the target's architecture, its Depends covers every shared library the binary
# loads and the newest C library version it calls for, and the binary taken out of it
# runs.
#   deb_package_test.sh BUILD_DIR VERSION ARCH OBJDUMP [EMULATOR...]
# ARCH is the Debian architecture, or "native" for dpkg's own; OBJDUMP reads the
# target's binaries; a cross build's binary runs under the emulator command given last.
# Exit 77 (skipped) when dpkg-deb is not installed.
set -eu
build=$1
version=$2
arch=$3
objdump=$4
shift 4
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed"; exit 77; }
[ "$arch" = native ] && arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack failed"
fi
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
binary="$work/root/usr/bin/velkor"
depends=$(sed -n 's/^ Depends: //p' "$work/info")
# Each library the binary loads, by the package that has it.
"$objdump" -p "$binary" | awk '$1 == "NEEDED" { print $2 }' >"$work/needed"
[ -s "$work/needed" ] || fail "no shared library read from the binary by $objdump"
while read -r library; do
    case "$library" in
        libc.so.* | libm.so.* | ld-linux*) package=libc6 ;;
        libstdc++.so.6) package=libstdc++6 ;;
        libgcc_s.so.1) package=libgcc-s1 ;;
        *) fail "the binary loads $library, which the test knows no package for" ;;
    esac
    echo ", $depends," | grep -q ", $package[ ,]" || fail "Depends: $depends lacks $package for $library"
done <"$work/needed"
# The newest GLIBC_ symbol version the binary calls for, against the libc6 version it states.
glibc=$("$objdump" -T "$binary" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
libc6=$(echo "$depends" | sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p')
[ -n "$libc6" ] || fail "Depends: $depends states no libc6 version"
dpkg --compare-versions "$libc6" ge "$glibc" ||
    fail "Depends: $depends, but the binary calls for GLIBC_$glibc"

got=$("$@" "$binary" --version)
[ "$got" = "velkor $version (V2.12D)" ] || fail "--version of the packaged binary gave: $got"
gzip -dc "$work/root/usr/share/man/man1/velkor.1.gz" | grep -q '^\.TH VELKOR 1 ' || fail "manual page"
echo "PASS: $(basename "$deb"), Depends: $depends (GLIBC_$glibc called for)"
