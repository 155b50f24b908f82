#!/bin/sh
# Every report reaches the BBS once. The crontab line is one and the same in the README
# and the manual page; run hour after hour on the sample base (a run that strips, one
# that strips nothing, one that strips and then fails), it leaves exactly one report in
# the import spool for each run that made one, byte for byte as the run wrote it, and
# never a report in the directory after it. The import script shipped with the package
# does nothing without a report, leaves a report that a run's journal will make good, a
# link or a file with a second name, waits while a run holds the directory, and never
# replaces a report in the spool.
#   import_report_test.sh SOURCE_DIR VELKOR MAKE_SAMPLE [EMULATOR...]
set -eu
source=$1
velkor=$2
make_sample=$3
shift 3
script="$source/packaging/import-report"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The crontab line of the README's "From cron" and of the manual page, the manual page's
# taken out of its roff escapes.
readme_line=$(sed -n '/^### From cron$/,/^###/p' "$source/README.md" | grep '^15 \* \* \* \* ')
man_line=$(grep '^15 \* \* \* \* ' "$source/doc/velkor.1" | sed 's/\\-/-/g; s/\\e/\\/g')
[ -n "$readme_line" ] || fail "the README's \"From cron\" shows no crontab line"
[ "$readme_line" = "$man_line" ] ||
    fail "the crontab lines differ: README: $readme_line; manual page: $man_line"
case $readme_line in
    *"/usr/libexec/velkor/import-report "*) ;;
    *) fail "the crontab line does not run the shipped import script: $readme_line" ;;
esac

# The crontab line's command, on the sample base in $work/bbs (drive C: is $work), with
# the built program and the script from the source; its spool is $work/bbs/import.
if [ "$#" -gt 0 ]; then
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$*" "$velkor" >"$work/velkor"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$*" "$make_sample" >"$work/make-sample"
    chmod +x "$work/velkor" "$work/make-sample"
    velkor="$work/velkor"
    make_sample="$work/make-sample"
fi
command=$(echo "$readme_line" | sed "s|^15 \* \* \* \*  ||; s|/usr/bin/velkor|$velkor|;
    s|/usr/libexec/velkor/import-report|sh $script|; s|/srv/bbs|$work/bbs|g; s|C:=/srv|C:=$work|")
"$make_sample" "$work/bbs" >/dev/null
mkdir "$work/bbs/import"
hour() { HOME=$work sh -c "$command"; }
reports() { ls "$work/bbs/import" | wc -l; }
left() { ls "$work/bbs" | grep -ci '^velk\.out$' || true; }

# The first hour strips: its report goes to the spool, whole. The preview of the same run
# on a fresh copy of the sample writes nothing; the report a real run on that copy makes
# is the one to compare with, but for its time stamps.
"$make_sample" "$work/fresh" >/dev/null
(cd "$work/fresh" && "$velkor" h l >/dev/null 2>&1) || true
hour || fail "the first hour's line ended with $?"
[ "$(reports)" = 1 ] || fail "after the first hour the spool holds $(reports) reports"
[ "$(left)" = 0 ] || fail "after the first hour a report is left in the directory"
strip_times() { tr -d '\r' <"$1" | sed 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/g; s/[0-9][0-9][0-9][0-9][0-9][0-9]/yymmdd/g'; }
first=$(ls "$work/bbs/import")
strip_times "$work/fresh/VELK.OUT" >"$work/expected-report"
strip_times "$work/bbs/import/$first" >"$work/got-report"
diff -u "$work/expected-report" "$work/got-report" || fail "the imported report is not the run's"

# The second hour strips nothing and makes no report: nothing new reaches the spool.
hour || fail "the second hour's line ended with $?"
[ "$(reports)" = 1 ] || fail "after an hour without a report the spool holds $(reports)"

# A run that strips, then fails (status 1): its report reaches the spool all the same. The
# sample's VELK.002 looks only above its LAST_MSG, which goes back to 0 here; VELK.009
# is missing.
command=$(echo "$command" | sed 's| h l | h l /002/009/ |')
printf 'LAST_MSG = 0\r\nSTRIP_SIZE = 100\r\nLEFT_ADDR = ALL%%\r\nRIGHT_ADDR =\r\nSEARCH\r\nLOOK_ONE = "*"\r\nSTRIP_TYPE = "*"\r\nEND_SEARCH\r\n' \
    >"$work/bbs/VELKOR/VELK.002"
cp -r "$work/bbs/MAIL" "$work/mail-before"
hour || fail "the failing hour's line ended with $?"
grep -q 'Error # 53' "$work/velkor.console" || fail "the failing hour did not fail: $(tail -n 3 "$work/velkor.console")"
[ "$(reports)" = 2 ] || fail "after a run that stripped and failed the spool holds $(reports) reports"
[ "$(left)" = 0 ] || fail "after the failing hour a report is left in the directory"

# The script alone, in $work/alone: ARGUMENTS... EXPECTED-STATUS.
alone() {
    expected=$1
    shift
    status=0
    (cd "$work/alone" && sh "$script" "$@") >"$work/out" 2>&1 || status=$?
    [ "$status" = "$expected" ] || fail "import-report $*: status $status, expected $expected: $(cat "$work/out")"
}
fresh_alone() {
    rm -rf "$work/alone"
    mkdir -p "$work/alone/spool"
    printf 'SP N6BBSX < VELKOR\r\nthe report\r\n/EX\r\n' >"$work/alone/report"
}

# No report: nothing happens. A report: moved, byte for byte, under a name of its own,
# and a second one does not replace it.
fresh_alone
alone 0 spool
[ -z "$(ls "$work/alone/spool")" ] || fail "without a report the spool got $(ls "$work/alone/spool")"
for round in 1 2; do
    cp "$work/alone/report" "$work/alone/velk.out"
    alone 0 spool
    [ ! -e "$work/alone/velk.out" ] || fail "round $round: velk.out was not moved"
    [ "$(ls "$work/alone/spool" | wc -l)" = "$round" ] || fail "round $round: the spool holds $(ls "$work/alone/spool")"
done
for moved in "$work"/alone/spool/*; do
    cmp -s "$moved" "$work/alone/report" || fail "$(basename "$moved") is not the report"
done

# Left where they are: a report with a journal beside it (status 0), a link, a file with
# a second name (status 1), and no spool at all (status 1).
for case in journal link second-name no-spool; do
    fresh_alone
    cp "$work/alone/report" "$work/alone/VELK.OUT"
    spool=spool expected=1
    case $case in
        journal) : >"$work/alone/.velkor-journal"; expected=0 ;;
        link) mv "$work/alone/VELK.OUT" "$work/secret" && ln -s "$work/secret" "$work/alone/VELK.OUT" ;;
        second-name) ln "$work/alone/VELK.OUT" "$work/alone/KEEP.OUT" ;;
        no-spool) spool=nowhere ;;
    esac
    alone "$expected" "$spool"
    [ -e "$work/alone/VELK.OUT" ] || fail "$case: VELK.OUT was moved"
    [ -z "$(ls "$work/alone/spool")" ] || fail "$case: the spool got $(ls "$work/alone/spool")"
done

# A spool that is a bind mount of a directory of the same file system: a rename there
# fails and mv would copy, which the BBS could read half made, so the report is left.
if [ "$(id -u)" = 0 ]; then
    fresh_alone
    cp "$work/alone/report" "$work/alone/VELK.OUT"
    mkdir "$work/bound"
    if mount --bind "$work/bound" "$work/alone/spool" 2>/dev/null; then
        alone 1 spool
        umount "$work/alone/spool"
        [ -e "$work/alone/VELK.OUT" ] || fail "the report was moved into a bind-mounted spool"
        [ -z "$(ls "$work/bound")" ] || fail "a bind-mounted spool got $(ls "$work/bound")"
    fi
fi

# Root in a directory of root's that others may write in: another user could swap the
# lock file's name for a link while the script opens it, so the directory is refused.
if [ "$(id -u)" = 0 ]; then
    fresh_alone
    cp "$work/alone/report" "$work/alone/VELK.OUT"
    chmod 775 "$work/alone"
    alone 1 spool
    [ -e "$work/alone/VELK.OUT" ] || fail "the report was moved out of a directory others may write in"
    [ ! -e "$work/alone/.velkor-lock" ] || fail "a lock file was made in a directory others may write in"
fi

# A run holds the base's lock, its lock file as a run makes it: the script waits for it to
# let go, and then removes the file as the run's last holder would.
fresh_alone
cp "$work/alone/report" "$work/alone/VELK.OUT"
(umask 077 && : >"$work/alone/.velkor-lock")
exec 8<"$work/alone/.velkor-lock"
flock 8
(cd "$work/alone" && sh "$script" spool) &
waiting=$!
sleep 0.3
[ -e "$work/alone/VELK.OUT" ] || fail "the report was moved while a run held the base"
flock -u 8
exec 8<&-
wait "$waiting" || fail "import-report ended with $? after the lock was let go"
[ ! -e "$work/alone/VELK.OUT" ] || fail "the report was not moved once the lock was let go"
[ ! -e "$work/alone/.velkor-lock" ] || fail "the lock file was left behind"

# A lock file that is not the run's own (open to others) is refused, the report left.
fresh_alone
cp "$work/alone/report" "$work/alone/VELK.OUT"
(umask 022 && : >"$work/alone/.velkor-lock")
alone 1 spool
[ -e "$work/alone/VELK.OUT" ] || fail "the report was moved beside a lock file open to others"

# From root's crontab in a base that the BBS's user owns (nobody here), a run acts as that
# user, and so does the import: the hours go on as before, each run taking the lock file
# the import may have made.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    rm -rf "$work/bbs"
    "$make_sample" "$work/bbs" >/dev/null
    mkdir "$work/bbs/import"
    cp "$script" "$work/import-report"
    chmod 755 "$work" "$work/import-report"
    chown -R nobody:"$(id -gn nobody)" "$work/bbs"
    command=$(echo "$command" | sed "s|sh $script|sh $work/import-report|")
    hour || fail "root's first hour in nobody's base ended with $?"
    hour || fail "root's second hour in nobody's base ended with $?"
    [ "$(reports)" = 1 ] || fail "root's hours in nobody's base left $(reports) reports in the spool"
    [ "$(stat -c %U "$work/bbs/import/$(ls "$work/bbs/import")")" = nobody ] ||
        fail "the report in the spool is not nobody's"
    [ ! -e "$work/bbs/.velkor-lock" ] || fail "a lock file was left in nobody's base"
    ! grep 'lock file' "$work/velkor.console" || fail "a run refused the lock file"
fi

[ "$failures" -eq 0 ] && echo "PASS: every report reached the spool once"
[ "$failures" -eq 0 ]
