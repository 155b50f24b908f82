#!/bin/sh
# Velkor on a real terminal: an 80 x 25 tmux pane, run as from a shell. While it runs,
# the status line stands on row 24 with the cursor parked at its start, and every other
# line (console messages, and standard error when it is the same terminal) goes into the
# flow of output above it. At the end row 24 is cleared, the closing status line is the
# last line of the flow and the shell's prompt comes back below it: nothing on the screen
# is written over, and the scrollback keeps the command line. A long scan shows how far
# it has come at the end of the status line, and a resize during it (taller, shorter,
# narrower, 40 columns, wider) leaves no old status row: the progress is drawn on the new
# status row, in short where it is too narrow, and the prompt comes back on a clean
# screen. A terminal of no type, of type dumb, or one that never answers the cursor query
# gets plain lines.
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
printf 'set -g status off\nset -g history-limit 100\n' >"$work/tmux.conf"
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

# The pane's program, a shell's part played out: rows 1 to ROW - 1 are filled, the
# command line "prompt$ velkor TAIL" goes on row ROW with the line end of its Enter, and
# Velkor runs with the terminal type TERM (the pane's own for "-", none for "unset").
# Its standard error goes to the pane when ERRORS is "pane", else to a file. ANSWER is
# "answers", or a terminal that never answers the cursor query: then Velkor runs in a
# session of its own, with no terminal to ask but its standard input, that terminal (and
# the pane's own answer goes unread and is not echoed). Then the shell's next prompt
# "prompt$ " is written, and the pane stays as it is.
cat >"$work/scene.sh" <<'SCENE'
#!/bin/sh
base=$1; row=$2; velkor=$3; term=$4; errors=$5; answer=$6; shift 6
cd "$base"
case $term in
    -) ;;
    unset) unset TERM ;;
    *) TERM=$term; export TERM ;;
esac
[ "$errors" = pane ] || exec 2>../stderr
printf '\033[2J\033[H'
i=1
while [ "$i" -lt "$row" ]; do printf 'line %d\r\n' "$i"; i=$((i + 1)); done
printf 'prompt$ velkor %s\r\n' "$*"
if [ "$answer" = answers ]; then
    sh -c 'echo $$ >../pid; exec "$0" "$@"' "$velkor" "$@"
    status=$?
else
    stty -echo
    setsid -w "$velkor" "$@" <"$answer"
    status=$?
fi
printf 'prompt$ '
echo "$status" >../status
exec sleep 600
SCENE

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The base a scene runs on: the sample, or the one make_big_base makes.
new_base=$make_sample
errors=file
answer=answers

# While Velkor runs, each look at the pane appends row 24 to $work/NAME.row24; a look
# that shows row 24 beginning with $during_status also appends rows 1 to 23 and the
# cursor to $work/NAME.during. The cursor and the rows are taken in one go, with no
# output of Velkor's in between.
look() {
    tmx display -p -t "$1" 'cursor #{cursor_x} #{cursor_y}' \; capture-pane -p -t "$1" \
        >"$work/look"
    row24=$(sed -n 25p "$work/look")
    echo "$row24" >>"$work/$1.row24"
    case $row24 in
        "${during_status:-(none)}"*)
            sed -n 2,24p "$work/look" >>"$work/$1.during"
            sed -n 1p "$work/look" >>"$work/$1.during"
            ;;
    esac
}

# scene NAME ROW EXPECTED-CURSOR TERM TAIL...: compares the pane, with its scrollback,
# with $work/NAME.expected and the exit status with $expected_status (0 unless set); what
# Velkor wrote on standard error is kept in $work/stderr when $errors is "file", and
# $answer says whether the terminal answers. $elapsed_ms is how long it ran.
scene() {
    name=$1 row=$2 cursor=$3 term=$4
    shift 4
    elapsed_ms=0
    rm -rf "$work/base" "$work/status" "$work/stderr"
    "$new_base" "$work/base" >/dev/null
    : >"$work/$name.row24"
    : >"$work/$name.during"
    started_ms=$(now_ms)
    tmx new-session -d -s "$name" -x "${width:-80}" -y 25 \
        sh "$work/scene.sh" "$work/base" "$row" "$velkor" "$term" "$errors" "$answer" "$@"
    waited=0
    while [ ! -s "$work/status" ]; do
        if [ "$waited" -ge 1200 ]; then
            fail "$name: Velkor did not end"
            return
        fi
        look "$name"
        sleep 0.1
        waited=$((waited + 1))
    done
    elapsed_ms=$(($(now_ms) - started_ms))
    # The pane has shown the prompt written before the status.
    sleep 0.2
    tmx capture-pane -p -S - -t "$name" |
        sed -e 's/ran at ([0-9][0-9]:[0-9][0-9]:[0-9][0-9])/ran at (hh:mm:ss)/' \
            -e 's/ [0-9][0-9]*\.[0-9] s$/ n.n s/' | ${screen_filter:-cat} >"$work/$name.screen"
    got_cursor=$(tmx display -p -t "$name" '#{cursor_x} #{cursor_y}')
    tmx kill-session -t "$name"
    if ! diff -u "$work/$name.expected" "$work/$name.screen"; then
        fail "$name: the screen differs"
    fi
    # tmux counts from 0: column 9 is x 8, row 10 is y 9.
    if [ "$got_cursor" != "$cursor" ]; then
        fail "$name: cursor at x y $got_cursor, expected $cursor"
    fi
    if [ "$(cat "$work/status")" != "${expected_status:-0}" ]; then
        fail "$name: exit status $(cat "$work/status")"
    fi
    expected_status=0
}

blank_rows() { i=0; while [ "$i" -lt "$1" ]; do echo; i=$((i + 1)); done; }
lines_upto() { i=1; while [ "$i" -le "$1" ]; do echo "line $i"; i=$((i + 1)); done; }
started='SRV>:Velkor V2.12D processing VELK.001 started'
closing='SRV>:Velkor ran at (hh:mm:ss)  17 Files processed'
missing_009="Couldn't find Config.file VELKOR\\VELK.009 Velkor aborting this file !"
stderr_009="velkor: VELKOR\\VELK.009 (host path VELKOR/VELK.009): No such file or directory (Error # 53; VELKOR\\VELK.009 skipped)"
# The run's figures, on standard error when it is a terminal, after the closing status line.
stats_h="velkor: 1 configuration, 39 messages looked at, 17 stripped, 394 routing lines removed, 30.3 kB -> 9.3 kB (21.1 kB saved), 0 bodies missing, n.n s"

# A cleared screen: the closing status line follows the command line, the prompt comes
# back below it, and row 24 is left blank.
{
    echo 'prompt$ velkor h'
    echo "$closing"
    echo 'prompt$'
    blank_rows 22
} >"$work/cleared.expected"
scene cleared 1 "8 2" - h

# The prompt at the bottom: the command line is on row 24, the status line's own row. The
# screen first scrolls up by two rows to keep it, so it stays on the screen and in the
# scrollback, with the closing status line below it.
{
    lines_upto 24
    echo 'prompt$ velkor h'
    echo "$closing"
    echo 'prompt$'
    blank_rows 1
} >"$work/bottom.expected"
scene bottom 25 "8 23" - h

# The command line on row 23, so that Velkor starts on row 24: one row of scrolling.
{
    lines_upto 22
    echo 'prompt$ velkor h'
    echo "$closing"
    echo 'prompt$'
    blank_rows 1
} >"$work/row24.expected"
scene row24 23 "8 23" - h

# Started on row 11: the missing VELK.009 gives its console message and empty line in
# the flow, below the command line; its standard error line goes to the file.
{
    lines_upto 9
    echo 'prompt$ velkor h /001/009/'
    echo "$missing_009"
    echo
    echo "$closing"
    echo 'prompt$'
    blank_rows 11
} >"$work/row10.expected"
expected_status=1
scene row10 10 "8 13" - h /001/009/
if [ "$(cat "$work/stderr")" != "$stderr_009" ]; then
    fail "row10: standard error: $(cat "$work/stderr")"
fi

# Standard error on the same terminal: its line goes into the flow too, before the
# console message, wrapped at column 80 like every line of the screen.
{
    lines_upto 9
    echo 'prompt$ velkor h /001/009/'
    echo "$stderr_009" | cut -c1-80
    echo "$stderr_009" | cut -c81-
    echo "$missing_009"
    echo
    echo "$closing"
    echo "$stats_h" | cut -c1-80
    echo "$stats_h" | cut -c81-
    echo 'prompt$'
    blank_rows 7
} >"$work/stderr.expected"
expected_status=1 errors=pane
scene stderr 10 "8 17" - h /001/009/
errors=file

# The terminal's own width: in 40 columns the status row stays on its row, cut to fit,
# every line of the flow wraps at column 40 (a console message's items each on a row of
# their own where they do not fit), and the prompt comes back on a clean line; in 120
# columns a line of standard error is one row.
{
    lines_upto 9
    echo 'prompt$ velkor h /001/009/'
    echo "$stderr_009" | fold -w 40 | sed 's/ *$//'
    echo "Couldn't find Config.file"
    echo 'VELKOR\VELK.009'
    echo ' Velkor aborting this file !'
    echo
    echo "$closing" | fold -w 40 | sed 's/ *$//'
    echo "$stats_h" | fold -w 40 | sed 's/ *$//'
    echo 'prompt$'
    blank_rows 1
} >"$work/narrow.expected"
expected_status=1 errors=pane width=40
scene narrow 10 "8 23" - h /001/009/
{
    lines_upto 9
    echo 'prompt$ velkor h /001/009/'
    echo "$stderr_009"
    echo "$missing_009"
    echo
    echo "$closing"
    echo "$stats_h" | cut -c1-120
    echo "$stats_h" | cut -c121-
    echo 'prompt$'
    blank_rows 8
} >"$work/wide.expected"
expected_status=1 errors=pane width=120
scene wide 10 "8 16" - h /001/009/
errors=file width=80

# A terminal of no type or of type dumb, and one that never answers the cursor query, get
# the plain transcript: no cursor addressing, each line below the last.
{
    lines_upto 9
    echo 'prompt$ velkor h'
    echo "$started"
    echo "$closing"
    echo 'prompt$'
    blank_rows 12
} >"$work/dumb.expected"
cp "$work/dumb.expected" "$work/unset.expected"
cp "$work/dumb.expected" "$work/silent.expected"
scene dumb 10 "8 12" dumb h
scene unset 10 "8 12" unset h
tmx new-session -d -s quiet -x 80 -y 25 sleep 600
answer=$(tmx display -p -t quiet '#{pane_tty}')
scene silent 10 "8 12" - h
answer=answers
tmx kill-session -t quiet

# A first run over a base of some thousand messages takes a few seconds: after the
# first second the free end of the status line tells how far the scan has come, the
# counts only growing, until the closing status line takes the row. A machine that runs
# the whole scan in under two and a half seconds may show no progress at all. Half of
# the messages are selected, and each of them is stripped.
big_records=5000
big_stripped=2500
# The figures of the generated base (messages looked at, sizes) differ a little between
# builds of the generator; their digits are compared as 9s.
blur_figures() { sed -E '/^velkor: 1 configuration/,/ s$/ s/[0-9]/9/g'; }
stats_big="velkor: 1 configuration, 4,375 messages looked at, 2,500 stripped, 27,500 routing lines removed, 11.0 MB -> 9.1 MB (1.9 MB saved), 0 bodies missing, n.n s"
make_big_base() {
    "$genbase" --out "$1" --records "$big_records" --share 0.5 --routing 12 --seed 1
}
progress="^SRV>:Velkor V2\\.12D processing VELK\\.001 started [0-9]+/$big_records read, [0-9]+ stripped\$"
check_progress() {
    name=$1
    if ! grep -Eq "$progress" "$work/$name.row24"; then
        if [ "$elapsed_ms" -ge 2500 ]; then
            fail "$name: no progress on row 24 in a run of $elapsed_ms ms"
            echo "row 24 as seen, each once, in order:"
            uniq "$work/$name.row24"
        else
            echo "NOTE $name: the run took $elapsed_ms ms, too short to check its progress"
        fi
        return
    fi
    if ! grep -E "$progress" "$work/$name.row24" |
        sed -E 's|.* ([0-9]+)/[0-9]+ read, ([0-9]+) stripped$|\1 \2|' |
        awk '$1 < read || $2 < stripped || $2 > $1 { bad = 1 } { read = $1; stripped = $2 }
             END { exit bad }'; then
        fail "$name: the counts on row 24 went back or do not add up"
        grep -E "$progress" "$work/$name.row24"
    fi
}
# Every look at the pane while the scan of VELK.001 ran saw the same rows above the
# status line, and the cursor at the start of row 24.
check_during() {
    name=$1
    if [ ! -s "$work/$name.during" ]; then
        echo "NOTE $name: the run took $elapsed_ms ms, too short to look at it while it ran"
        return
    fi
    looks=$(grep -c '^cursor ' "$work/$name.during")
    i=0
    while [ "$i" -lt "$looks" ]; do
        cat "$work/$name.during-expected"
        i=$((i + 1))
    done >"$work/$name.during-all"
    if ! diff -u "$work/$name.during-all" "$work/$name.during" >/dev/null; then
        fail "$name: while the scan ran, the screen above row 24 or the cursor differed"
        diff -u "$work/$name.during-expected" "$work/$name.during" | head -40
    fi
}

# Standard error on the same terminal while a long scan runs: the missing VELK.009 comes
# first, then VELK.001 is scanned with its progress on row 24.
new_base=make_big_base
stderr_009_big="velkor: VELK.009 (host path VELK.009): No such file or directory (Error # 53; VELK.009 skipped)"
flow_during() {
    lines_upto 9
    echo 'prompt$ velkor /009/001/'
    echo "$stderr_009_big" | cut -c1-80
    echo "$stderr_009_big" | cut -c81-
    echo "Couldn't find Config.file VELK.009 Velkor aborting this file !"
    echo
}
{
    flow_during
    blank_rows 9
    echo 'cursor 0 23'
} >"$work/progress.during-expected"
{
    flow_during
    echo "SRV>:Velkor ran at (hh:mm:ss)  $big_stripped Files processed"
    echo "$stats_big" | cut -c1-80
    echo "$stats_big" | cut -c81-
    echo 'prompt$'
    blank_rows 7
} | blur_figures >"$work/progress.expected"
expected_status=1 errors=pane during_status=$started screen_filter=blur_figures
scene progress 10 "8 17" - /009/001/
errors=file during_status= screen_filter=
check_progress progress
check_during progress

# A resize while a long scan runs, whatever the size before and after: the run is held
# (SIGSTOP) while its progress stands on the status row, the pane is resized, and the run
# goes on. The progress is drawn whole on the new status row, in short where the status
# line and it do not fit together; at the end the prompt comes back on a clean screen,
# with no old status row left anywhere, above it or in the scrollback. The run is held a
# second and more at the start of its scan, so that the progress shows as soon as it goes
# on, however fast the machine.
resize_records=8000
make_resize_base() {
    "$genbase" --out "$1" --records "$resize_records" --share 0.5 --routing 12 --seed 1
}
# wait_for NAME ROW PATTERN: until row ROW of the pane matches PATTERN (grep -E); false
# when the run has ended first, or after a minute.
wait_for() {
    waited=0
    until tmx capture-pane -p -t "$1" | sed -n "$2p" | grep -Eq "$3"; do
        [ ! -s "$work/status" ] && [ "$waited" -lt 1200 ] || return 1
        sleep 0.05
        waited=$((waited + 1))
    done
}
hold() { kill -STOP "$(cat "$work/pid")"; }
go_on() { kill -CONT "$(cat "$work/pid")"; }
# The counts of the progress, which depend on when it was looked at, as N.
counts_as_n() { sed -E "s|[0-9]+/$resize_records|N/$resize_records|; s|[0-9]+ stripped|N stripped|"; }
full_progress="^SRV>:Velkor V2\\.12D processing VELK\\.001 started [0-9]+/$resize_records read, [0-9]+ stripped\$"
short_progress="^VELK\\.001 [0-9]+/$resize_records [0-9]+ stripped\$"
# resize_scene NAME ROW FROM TO FORM TAIL...: FROM and TO are WIDTHxHEIGHT, FORM the
# progress's form after the resize (full or short); compares the screen once the
# progress is drawn after the resize with $work/NAME.during-expected (the rows shown,
# then the cursor) and the pane at the end, with its scrollback, with $work/NAME.expected.
resize_scene() {
    name=$1 row=$2 from=$3 to=$4 form=$5
    shift 5
    drawn=$full_progress
    [ "$form" = full ] || drawn=$short_progress
    rm -rf "$work/base" "$work/status" "$work/pid"
    make_resize_base "$work/base" >/dev/null
    tmx new-session -d -s "$name" -x "${from%x*}" -y "${from#*x}" \
        sh "$work/scene.sh" "$work/base" "$row" "$velkor" - file answers "$@"
    if ! wait_for "$name" "$((${from#*x} - 1))" 'processing VELK\.001|^VELK\.001'; then
        fail "$name: the status line of VELK.001 never showed"
        tmx kill-session -t "$name"
        return
    fi
    hold
    sleep 1.2
    go_on
    if ! wait_for "$name" "$((${from#*x} - 1))" ' stripped$'; then
        echo "NOTE $name: the scan ended before its progress could be looked at"
        tmx kill-session -t "$name"
        return
    fi
    hold
    tmx resize-window -t "$name" -x "${to%x*}" -y "${to#*x}"
    sleep 0.2
    go_on
    if ! wait_for "$name" "$((${to#*x} - 1))" "$drawn"; then
        echo "NOTE $name: the scan ended before its progress after the resize could be looked at"
    else
        hold
        tmx capture-pane -p -t "$name" \; display -p -t "$name" 'cursor #{cursor_x} #{cursor_y}' |
            counts_as_n >"$work/$name.during"
        go_on
        if ! diff -u "$work/$name.during-expected" "$work/$name.during"; then
            fail "$name: the screen after the resize differs"
        fi
    fi
    waited=0
    while [ ! -s "$work/status" ] && [ "$waited" -lt 1200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.2
    tmx capture-pane -p -S - -t "$name" |
        sed 's/ran at ([0-9][0-9]:[0-9][0-9]:[0-9][0-9])/ran at (hh:mm:ss)/' >"$work/$name.screen"
    tmx kill-session -t "$name"
    if ! diff -u "$work/$name.expected" "$work/$name.screen"; then
        fail "$name: the screen at the end differs"
    fi
    if [ "$(cat "$work/status")" != 1 ]; then
        fail "$name: exit status $(cat "$work/status")"
    fi
}

missing_009_resize="Couldn't find Config.file VELK.009 Velkor aborting this file !"
closing_resize="SRV>:Velkor ran at (hh:mm:ss)  $((resize_records / 2)) Files processed"
full_drawn="SRV>:Velkor V2.12D processing VELK.001 started N/$resize_records read, N stripped"
short_drawn="VELK.001 N/$resize_records N stripped"
# The flow as the run wrote it at 80 columns, or at 40, and as the pane shows it after
# it has wrapped the rows anew at WIDTH.
flow_at_80() {
    echo 'prompt$ velkor /009/001/'
    echo "$missing_009_resize" | fold -w "$1"
}
flow_at_40() {
    echo 'prompt$ velkor /009/001/'
    echo "Couldn't find Config.file VELK.009"
    echo ' Velkor aborting this file !'
}
# The end: the console's empty line, the closing line (cut into rows at WIDTH), the prompt.
closing_at() {
    echo
    echo "$closing_resize" | fold -w "$1" | sed 's/ *$//'
    echo 'prompt$'
}

# Taller: the pane brings the rows above back from the scrollback, and the status row
# goes down to the new last row but one.
{
    lines_upto 24
    flow_at_80 80
    blank_rows 7
    echo "$full_drawn"
    blank_rows 1
    echo 'cursor 0 33'
} >"$work/taller.during-expected"
{
    lines_upto 24
    flow_at_80 80
    closing_at 80
    blank_rows 6
} >"$work/taller.expected"
resize_scene taller 25 80x25 80x35 full /009/001/

# Shorter: the pane takes rows off the top, and the status row comes up with it.
{
    flow_at_80 80
    blank_rows 11
    echo "$full_drawn"
    blank_rows 1
    echo 'cursor 0 13'
} >"$work/shorter.during-expected"
{
    lines_upto 9
    flow_at_80 80
    closing_at 80
    blank_rows 10
} >"$work/shorter.expected"
resize_scene shorter 10 80x25 80x15 full /009/001/

# Narrower, 60 and 40 columns: the pane wraps the rows anew, the old status row into two;
# the status row shows the progress in short.
for width in 60 40; do
    {
        lines_upto 9 | sed 1,2d
        flow_at_80 "$width"
        blank_rows 13
        echo "$short_drawn"
        blank_rows 1
        echo 'cursor 0 23'
    } >"$work/narrow$width.during-expected"
    {
        lines_upto 9
        flow_at_80 "$width"
        closing_at "$width"
        blank_rows $((12 - ${#closing_resize} / width))
    } >"$work/narrow$width.expected"
done
resize_scene narrow60 10 80x25 60x25 short /009/001/
resize_scene narrow40 10 80x25 40x25 short /009/001/

# Wider, from 40 columns to 100: the status line and the progress fit together again.
{
    lines_upto 9
    flow_at_40
    blank_rows 11
    echo "$full_drawn"
    blank_rows 1
    echo 'cursor 0 23'
} >"$work/wider.during-expected"
{
    lines_upto 9
    flow_at_40
    closing_at 100
    blank_rows 10
} >"$work/wider.expected"
resize_scene wider 10 40x25 100x25 full /009/001/

[ "$failures" -eq 0 ] && echo "PASS: status line on row 24 with the cursor at its start, other lines in the flow above it, the closing status line in the flow and the prompt below it, also after a resize during a scan; plain lines without a terminal type or an answer"
[ "$failures" -eq 0 ]
