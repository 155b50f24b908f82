#!/bin/sh
# Velkor on a real terminal: an 80 x 25 tmux pane. The status line stands on row 24,
# console messages come below it (and scroll the screen as on the BBS's own console),
# and the cursor ends where it stood at the start, or on row 25 when it stood on row 24.
# A long scan shows how far it has come at the end of the status line. A terminal of no
# type, or of type dumb, gets plain lines.
#   tmux_screen_test.sh VELKOR MAKE_SAMPLE GENBASE [EMULATOR...]
# A cross build's programs run under the emulator command given after them.
# Exit 77 (skipped) when tmux is not installed.
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
velkor=$(absolute "$1")
make_sample=$(absolute "$2")
genbase=$(absolute "$3")
shift 3
emulator="$*"
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
socket="$work/tmux.sock"
tmx() { tmux -S "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() { tmx kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
unset TMUX
printf 'set -g status off\n' >"$work/tmux.conf"
# under_emulator NAME PROGRAM: $work/NAME, which runs PROGRAM under the emulator.
under_emulator() {
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$2" >"$work/$1"
    chmod +x "$work/$1"
    echo "$work/$1"
}
if [ -n "$emulator" ]; then
    velkor=$(under_emulator velkor "$velkor")
    make_sample=$(under_emulator make-sample "$make_sample")
    genbase=$(under_emulator genbase "$genbase")
fi

# The pane's program: the cursor is put on row ROW after "prompt$ " (column 9), then
# Velkor runs with the terminal type TERM (the pane's own for "-", none for "unset");
# the pane then stays as Velkor left it.
cat >"$work/scene.sh" <<'SCENE'
#!/bin/sh
base=$1; row=$2; velkor=$3; term=$4; shift 4
cd "$base"
case $term in
    -) ;;
    unset) unset TERM ;;
    *) TERM=$term; export TERM ;;
esac
printf '\033[2J\033[H'
i=1
while [ "$i" -lt "$row" ]; do printf 'line %d\r\n' "$i"; i=$((i + 1)); done
printf 'prompt$ '
"$velkor" "$@" 2>../stderr
echo "$?" >../status
exec sleep 600
SCENE

failures=0
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The base a scene runs on: the sample, or the one make_big_base makes.
new_base=$make_sample

# scene NAME ROW EXPECTED-CURSOR TERM TAIL...: compares the screen with
# $work/NAME.expected and the exit status with $expected_status (0 unless set); what
# Velkor wrote on standard error is kept in $work/stderr. While Velkor runs, row 24 is captured into $work/NAME.row24 at
# every look; $elapsed_ms is how long it ran.
scene() {
    name=$1 row=$2 cursor=$3 term=$4
    shift 4
    elapsed_ms=0
    rm -rf "$work/base" "$work/status" "$work/stderr"
    "$new_base" "$work/base" >/dev/null
    : >"$work/$name.row24"
    started_ms=$(now_ms)
    tmx new-session -d -s "$name" -x 80 -y 25 \
        sh "$work/scene.sh" "$work/base" "$row" "$velkor" "$term" "$@"
    waited=0
    while [ ! -s "$work/status" ]; do
        if [ "$waited" -ge 1200 ]; then
            echo "FAIL $name: Velkor did not end"
            failures=$((failures + 1))
            return
        fi
        tmx capture-pane -p -t "$name" | sed -n 24p >>"$work/$name.row24"
        sleep 0.1
        waited=$((waited + 1))
    done
    elapsed_ms=$(($(now_ms) - started_ms))
    tmx capture-pane -p -t "$name" |
        sed 's/ran at ([0-9][0-9]:[0-9][0-9]:[0-9][0-9])/ran at (hh:mm:ss)/' >"$work/$name.screen"
    got_cursor=$(tmx display -p -t "$name" '#{cursor_x} #{cursor_y}')
    tmx kill-session -t "$name"
    if ! diff -u "$work/$name.expected" "$work/$name.screen"; then
        echo "FAIL $name: the screen differs"
        failures=$((failures + 1))
    fi
    # tmux counts from 0: column 9 is x 8, row 10 is y 9.
    if [ "$got_cursor" != "$cursor" ]; then
        echo "FAIL $name: cursor at x y $got_cursor, expected $cursor"
        failures=$((failures + 1))
    fi
    if [ "$(cat "$work/status")" != "${expected_status:-0}" ]; then
        echo "FAIL $name: exit status $(cat "$work/status")"
        failures=$((failures + 1))
    fi
    expected_status=0
}

blank_rows() { i=0; while [ "$i" -lt "$1" ]; do echo; i=$((i + 1)); done; }
closing='SRV>:Velkor ran at (hh:mm:ss)  17 Files processed'

# Started on row 10: the missing VELK.009 gives a message on the row below the status
# line, and its line end and the empty line after it scroll the screen up by two rows.
{
    i=3
    while [ "$i" -le 9 ]; do echo "line $i"; i=$((i + 1)); done
    echo 'prompt$'
    blank_rows 13
    echo 'SRV>:Velkor V2.12D processing VELK.009 started'
    echo "Couldn't find Config.file VELKOR\\VELK.009 Velkor aborting this file !"
    echo "$closing"
    echo
} >"$work/row10.expected"
expected_status=1
scene row10 10 "8 9" - h /001/009/
stderr_expected="velkor: VELKOR\\VELK.009 (host path VELKOR/VELK.009): No such file or directory (Error # 53; VELKOR\\VELK.009 skipped)"
if [ "$(cat "$work/stderr")" != "$stderr_expected" ]; then
    echo "FAIL row10: standard error: $(cat "$work/stderr")"
    failures=$((failures + 1))
fi

# Started on row 24, the status line's own row: it ends on row 25.
{
    i=1
    while [ "$i" -le 23 ]; do echo "line $i"; i=$((i + 1)); done
    echo "$closing"
    echo
} >"$work/row24.expected"
scene row24 24 "8 24" - h

# A terminal of no type or of type dumb gets the plain transcript: no cursor query
# (whose answer would be echoed), no cursor addressing, each line below the last.
{
    i=1
    while [ "$i" -le 9 ]; do echo "line $i"; i=$((i + 1)); done
    echo 'prompt$ SRV>:Velkor V2.12D processing VELK.001 started'
    echo "$closing"
    blank_rows 14
} >"$work/dumb.expected"
cp "$work/dumb.expected" "$work/unset.expected"
scene dumb 10 "0 11" dumb h
scene unset 10 "0 11" unset h

# A first run over a base of some thousand messages takes a few seconds: after the
# first second the free end of the status line tells how far the scan has come, the
# counts only growing, until the closing status line takes the row. A machine that runs
# the whole scan in under two and a half seconds may show no progress at all. Half of
# the messages are selected, and each of them is stripped.
big_records=5000
big_stripped=2500
make_big_base() {
    "$genbase" --out "$1" --records "$big_records" --share 0.5 --routing 12 --seed 1
}
progress="^SRV>:Velkor V2\\.12D processing VELK\\.001 started [0-9]+/$big_records read, [0-9]+ stripped\$"
check_progress() {
    name=$1
    if ! grep -Eq "$progress" "$work/$name.row24"; then
        if [ "$elapsed_ms" -ge 2500 ]; then
            echo "FAIL $name: no progress on row 24 in a run of $elapsed_ms ms"
            failures=$((failures + 1))
        else
            echo "NOTE $name: the run took $elapsed_ms ms, too short to check its progress"
        fi
        return
    fi
    if ! grep -E "$progress" "$work/$name.row24" |
        sed -E 's|.* ([0-9]+)/[0-9]+ read, ([0-9]+) stripped$|\1 \2|' |
        awk '$1 < read || $2 < stripped || $2 > $1 { bad = 1 } { read = $1; stripped = $2 }
             END { exit bad }'; then
        echo "FAIL $name: the counts on row 24 went back or do not add up"
        grep -E "$progress" "$work/$name.row24"
        failures=$((failures + 1))
    fi
}
new_base=make_big_base
{
    i=1
    while [ "$i" -le 9 ]; do echo "line $i"; i=$((i + 1)); done
    echo 'prompt$'
    blank_rows 13
    echo "SRV>:Velkor ran at (hh:mm:ss)  $big_stripped Files processed"
    echo
} >"$work/progress.expected"
scene progress 10 "8 9" -
check_progress progress

[ "$failures" -eq 0 ] && echo "PASS: status line on row 24, messages below it, cursor back, progress of a long scan; plain lines without a terminal type"
[ "$failures" -eq 0 ]
