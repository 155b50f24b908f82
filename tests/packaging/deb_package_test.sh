#!/bin/sh
# The Debian package: cpack makes velkor_<version>_<arch>.deb from the build directory;
# it holds exactly the binary, the manual page and the documentation, its control fields
# name the package and the target's architecture, its Depends covers every shared
# library the binary loads and the newest C library version it calls for, the binary
# taken out of it runs and carries no compiler notes, and the documentation is the
# source's: the copyright file's licence is LICENSE's, the changelog's first entry is
# this version's, and the README shows the example units as they are.
#   deb_package_test.sh SOURCE_DIR BUILD_DIR VERSION ARCH OBJDUMP [EMULATOR...]
# ARCH is the Debian architecture, or "native" for dpkg's own; OBJDUMP reads the
# target's binaries; a cross build's binary runs under the emulator command given last.
# Exit 77 (skipped) when dpkg-deb is not installed.
set -eu
source=$1
build=$2
version=$3
arch=$4
objdump=$5
shift 5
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
drwxr-xr-x ./usr/libexec/
drwxr-xr-x ./usr/libexec/velkor/
-rwxr-xr-x ./usr/libexec/velkor/import-report
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/velkor/
-rw-r--r-- ./usr/share/doc/velkor/README.md.gz
-rw-r--r-- ./usr/share/doc/velkor/changelog.gz
-rw-r--r-- ./usr/share/doc/velkor/copyright
drwxr-xr-x ./usr/share/doc/velkor/examples/
-rw-r--r-- ./usr/share/doc/velkor/examples/velkor-failed.service
-rw-r--r-- ./usr/share/doc/velkor/examples/velkor.service
-rw-r--r-- ./usr/share/doc/velkor/examples/velkor.timer
-rw-r--r-- ./usr/share/doc/velkor/formats.md.gz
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
"$objdump" -h "$binary" | grep -q ' \.comment ' && fail "the binary keeps its .comment section"

docs="$work/root/usr/share/doc/velkor"
same_as() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
gzip -dc "$work/root/usr/share/man/man1/velkor.1.gz" >"$work/velkor.1"
same_as "$work/velkor.1" "$source/doc/velkor.1"
for name in README.md formats.md changelog; do
    gzip -dc "$docs/$name.gz" >"$work/$name"
done
same_as "$work/README.md" "$source/README.md"
same_as "$work/formats.md" "$source/doc/formats.md"
same_as "$work/changelog" "$source/packaging/changelog"
same_as "$work/root/usr/libexec/velkor/import-report" "$source/packaging/import-report"
for unit in velkor.service velkor.timer velkor-failed.service; do
    same_as "$docs/examples/$unit" "$source/doc/examples/$unit"
done
# The README shows the same units, in this order.
awk '/^```ini$/ { shown = 1; next } /^```$/ { shown = 0 } shown' "$source/README.md" >"$work/shown"
(cd "$source/doc/examples" && cat velkor.service velkor.timer velkor-failed.service) >"$work/units"
diff -u "$work/units" "$work/shown" || fail "the README's systemd units differ from doc/examples/"
grep -q "^\.TH VELKOR 1 [0-9-]* \"Velkor $version\" " "$source/doc/velkor.1" ||
    fail "the manual page's footer does not name version $version"
head -n 1 "$work/changelog" | grep -q "^velkor ($version) " ||
    fail "the changelog's first entry is not $version: $(head -n 1 "$work/changelog")"

# The copyright file's holder and licence text are LICENSE's: the last paragraph, taken
# out of its one-blank indent, is the licence less its title and copyright line.
notice=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $notice" "$docs/copyright" || fail "the copyright file does not say $notice"
sed -n '/^License: Expat$/h; /^License: Expat$/!H; ${x; p}' "$docs/copyright" |
    sed '1d; s/^ //; s/^\.$//' >"$work/license-text"
sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}' >"$work/license-expected"
diff -u "$work/license-expected" "$work/license-text" || fail "the copyright file's licence text"
echo "PASS: $(basename "$deb"), Depends: $depends (GLIBC_$glibc called for)"
