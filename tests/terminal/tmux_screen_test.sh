#!/bin/sh
# Velkor on a real terminal: an 80 x 25 tmux pane. The status line stands on row 24,
# console messages come below it (and scroll the screen as on the BBS's own console),
# and the cursor ends where it stood at the start, or on row 25 when it stood on row 24.
#   tmux_screen_test.sh VELKOR MAKE_SAMPLE [EMULATOR...]
# A cross build's programs run under the emulator command given after them.
# Exit 77 (skipped) when tmux is not installed.
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
velkor=$(absolute "$1")
make_sample=$(absolute "$2")
shift 2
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
fi

# The pane's program: the cursor is put on row ROW after "prompt$ " (column 9), then
# Velkor runs; the pane then stays as Velkor left it.
cat >"$work/scene.sh" <<'SCENE'
#!/bin/sh
base=$1; row=$2; velkor=$3; shift 3
cd "$base"
printf '\033[2J\033[H'
i=1
while [ "$i" -lt "$row" ]; do printf 'line %d\r\n' "$i"; i=$((i + 1)); done
printf 'prompt$ '
"$velkor" "$@"
echo "$?" >../status
exec sleep 600
SCENE

failures=0

# scene NAME ROW EXPECTED-CURSOR TAIL...: compares the screen with $work/NAME.expected.
scene() {
    name=$1 row=$2 cursor=$3
    shift 3
    rm -rf "$work/base" "$work/status"
    "$make_sample" "$work/base" >/dev/null
    tmx new-session -d -s "$name" -x 80 -y 25 sh "$work/scene.sh" "$work/base" "$row" "$velkor" "$@"
    waited=0
    while [ ! -s "$work/status" ]; do
        if [ "$waited" -ge 300 ]; then
            echo "FAIL $name: Velkor did not end"
            failures=$((failures + 1))
            return
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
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
    if [ "$(cat "$work/status")" != 0 ]; then
        echo "FAIL $name: exit status $(cat "$work/status")"
        failures=$((failures + 1))
    fi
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
scene row10 10 "8 9" h /001/009/

# Started on row 24, the status line's own row: it ends on row 25.
{
    i=1
    while [ "$i" -le 23 ]; do echo "line $i"; i=$((i + 1)); done
    echo "$closing"
    echo
} >"$work/row24.expected"
scene row24 24 "8 24" h

[ "$failures" -eq 0 ] && echo "PASS: status line on row 24, messages below it, cursor back"
[ "$failures" -eq 0 ]
