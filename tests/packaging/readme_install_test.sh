#!/bin/sh
# The README's install line works right after its set-up command, in a fresh clone: the
# files of the source's commit with the working tree's changes to them, and no build
# directory. The README's first set-up command (scripts/try-sample) runs there, then its
# install line as it stands, with apt simulating the install: the package is made, and
# apt finds it installable, and its program runs.
#   readme_install_test.sh SOURCE_DIR
# Exit 77 (skipped) when the source is no git checkout, or git or apt-get is not there.
set -eu
source=$1
for tool in git apt-get dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
git -C "$source" rev-parse --verify -q HEAD >/dev/null || { echo "$source is no git checkout"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

clone="$work/clone"
mkdir "$clone"
git -C "$source" archive HEAD | tar -x -C "$clone"
git -C "$source" diff --binary HEAD >"$work/changes"
[ ! -s "$work/changes" ] || (cd "$clone" && git apply "$work/changes")

# The set-up block's first command, and the install line of "Running it on your own BBS".
setup=$(sed -n '/^## Set-up$/,/^## /p' "$source/README.md" | sed -n '/^```sh$/,/^```$/p' | sed -n 2p)
install=$(sed -n '/^## Running it on your own BBS$/,/^## /p' "$source/README.md" |
    tr '\n' ' ' | grep -o '`([^`]*cpack[^`]*`' | tr -d '`')
[ "$setup" = scripts/try-sample ] || fail "the README's first set-up command is: $setup"
[ -n "$install" ] || fail "the README's \"Running it on your own BBS\" shows no install line with cpack"
case $install in
    *"apt install ./build/velkor_"*) ;;
    *) fail "the install line does not install the package it makes: $install" ;;
esac
echo "== $setup"
(cd "$clone" && sh -c "$setup") >"$work/setup.log" 2>&1 || { cat "$work/setup.log"; fail "$setup failed"; }
simulated=$(echo "$install" | sed 's/apt install /apt-get install --simulate /')
echo "== $install   (as: $simulated)"
(cd "$clone" && sh -c "$simulated") >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the install line failed"; }
grep -q '^Inst velkor ' "$work/install.log" || { cat "$work/install.log"; fail "apt would not install velkor"; }
dpkg-deb -x "$clone"/build/velkor_*.deb "$work/root"
"$work/root/usr/bin/velkor" --version >/dev/null || fail "the package's program does not run"
echo "PASS: $install works right after $setup"
