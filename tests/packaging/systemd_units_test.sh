#!/bin/sh
# The shipped systemd units are ones systemd takes: systemd-analyze verify finds no fault
# in the three (with ExecStart pointed at the built program and ExecStopPost at the
# import script of the source), and both services' sandboxes rate 2.0 or less under
# systemd-analyze security.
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

sed "s|/usr/bin/velkor|$binary|; s|/usr/libexec/velkor/import-report|$source/packaging/import-report|" \
    "$source/doc/examples/velkor.service" >"$work/velkor.service"
cp "$source/doc/examples/velkor.timer" "$source/doc/examples/velkor-failed.service" "$work/"
systemd-analyze verify --man=no "$work/velkor.service" "$work/velkor.timer" \
    "$work/velkor-failed.service" || fail "systemd-analyze verify found faults in the units"

# rated UNIT: the exposure level systemd-analyze security gives it, 2.0 at most.
rated() {
    systemd-analyze security --offline=yes --no-pager "$work/$1" >"$work/security" 2>&1 ||
        { cat "$work/security"; fail "systemd-analyze security could not rate $1"; }
    grep '✗' "$work/security" >&2 || true
    score=$(sed -n "s/.*Overall exposure level for $1: \([0-9.]*\).*/\1/p" "$work/security")
    [ -n "$score" ] || { cat "$work/security"; fail "no exposure level in the rating of $1"; }
    awk -v score="$score" 'BEGIN { exit !(score <= 2.0) }' || fail "$1 rates $score, more than 2.0"
    echo "$score"
}
service=$(rated velkor.service)
failed=$(rated velkor-failed.service)
echo "PASS: the units verify; velkor.service rates $service, velkor-failed.service $failed"
