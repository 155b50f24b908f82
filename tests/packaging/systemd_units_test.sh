#!/bin/sh
# The shipped systemd units are ones systemd takes: systemd-analyze verify finds no fault
# in the three (with ExecStart pointed at the built program), and the service's sandbox
# rates 2.0 or less under systemd-analyze security.
#   systemd_units_test.sh SOURCE_DIR VELKOR_BINARY
# Exit 77 (skipped) when systemd-analyze is not installed.
set -eu
source=$1
binary=$2
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

sed "s|/usr/bin/velkor|$binary|" "$source/doc/examples/velkor.service" >"$work/velkor.service"
cp "$source/doc/examples/velkor.timer" "$source/doc/examples/velkor-failed.service" "$work/"
systemd-analyze verify --man=no "$work/velkor.service" "$work/velkor.timer" \
    "$work/velkor-failed.service" || fail "systemd-analyze verify found faults in the units"

systemd-analyze security --offline=yes "$work/velkor.service" >"$work/security" 2>&1 ||
    { cat "$work/security"; fail "systemd-analyze security could not rate the service"; }
grep '✗' "$work/security" || true
score=$(sed -n 's/.*Overall exposure level for velkor.service: \([0-9.]*\).*/\1/p' "$work/security")
[ -n "$score" ] || { cat "$work/security"; fail "no exposure level in the rating"; }
awk -v score="$score" 'BEGIN { exit !(score <= 2.0) }' ||
    fail "velkor.service rates $score, more than 2.0"
echo "PASS: the units verify, and velkor.service rates $score"
