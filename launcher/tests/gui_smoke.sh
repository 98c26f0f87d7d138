#!/usr/bin/env bash
# GUI smoke tests of the launcher under a virtual X display:
#   gui_smoke.sh SCENARIO LAUNCHER KIT GAME OUTDIR
# Each run has its own HOME, a demo game folder and a stub game program that
# records its working folder and arguments (GAME is the real game program, for
# its check of the files). Screenshots land in OUTDIR; the launcher writes each
# change of its status line to OUTDIR/trace.txt.
set -euo pipefail

scenario=$1 launcher=$2 kit=$3 game_program=$4 out=$5

if [ -z "${VN_GUI_INNER:-}" ]; then
    rm -rf "$out"
    mkdir -p "$out"
    # The display comes from xvfb-run alone, never from the session running the tests.
    unset DISPLAY WAYLAND_DISPLAY
    export VN_GUI_INNER=1
    # -noreset: without it the server resets whenever its last client leaves (the
    # readiness probe below), and a client that connects during the reset fails.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

export HOME="$out/home" NO_AT_BRIDGE=1 GTK_A11Y=none VN_LAUNCHER_TRACE="$out/trace.txt"
unset XDG_CONFIG_HOME
mkdir -p "$HOME/.config/Vantora Enhanced"
ini="$HOME/.config/Vantora Enhanced/settings.ini"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The demo game; the file check needs only the files, so any the kit doesn't
# write yet are placeholders.
game="$out/demo game"
"$kit" demo "$game"
for f in VNEGA.EXE CARS.TXT VNSND.SND DEMO.PES; do
    ls "$game" | grep -qix "$f" || printf 'placeholder\n' > "$game/$f"
done

# The stub game program, in a folder whose name holds a space. Its check of the
# files passes. As the game it records its folder and arguments; it then waits
# while stub.hold exists, and ends with status 3 and a message when stub.fail does.
stub_dir="$out/stub bin"
mkdir -p "$stub_dir"
record="$out/record.txt"
cat > "$stub_dir/vantora-enhanced" <<STUB
#!/bin/sh
for a in "\$@"; do
    if [ "\$a" = --check ]; then echo "VNEGA.EXE ok"; exit 0; fi
done
{ pwd; for a in "\$0" "\$@"; do printf '%s\n' "\$a"; done; } > "$record.tmp"
mv "$record.tmp" "$record"
while [ -e "$out/stub.hold" ]; do sleep 0.05; done
if [ -e "$out/stub.fail" ]; then
    echo "stub: loading the cars" >&2
    echo "stub: the car file is broken" >&2
    exit 3
fi
STUB
chmod +x "$stub_dir/vantora-enhanced"

# An Amiga disk folder with the files of the disk (the check looks for "vn").
amiga="$out/amiga disk"
mkdir -p "$amiga"
printf 'placeholder\n' > "$amiga/vn"

# The check scenario plays the real game program, which checks VNEGA.EXE itself.
program="$stub_dir/vantora-enhanced"
[ "$scenario" = check ] && program=$game_program

cat > "$ini" <<INI
[Game]
GameFolder=$game
AmigaDisk=$amiga
Program=$program
INI

# The X server must answer before the launcher starts.
for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "no X server on $DISPLAY"

launcher_pid=
cleanup() { [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true; }
trap cleanup EXIT

"$launcher" > "$out/launcher.log" 2>&1 &
launcher_pid=$!

# Waits for a visible window with this exact title; prints its id.
window() {
    local id
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended early: $(cat "$out/launcher.log")"
        sleep 0.1
    done
    fail "no window '$1'"
}
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }
# The pointer goes to a corner first, so that no tooltip covers the picture.
shot() { xdotool mousemove 1279 1023; sleep 0.5; import -window "$1" "$out/$2.png"; }
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
wait_file() {
    for _ in $(seq 1 100); do [ -s "$1" ] && return 0; sleep 0.1; done
    fail "no $1"
}
ini_value() { sed -n "s/^$1=//p" "$ini" | tail -n1; }

# The status line shown last, as the launcher traces it: "play=P warning=W
# client=WIDTHxHEIGHT text=TEXT", its line breaks written as "|".
last_status() { grep '^status ' "$VN_LAUNCHER_TRACE" 2>/dev/null | tail -n1 | sed 's/^status //' || true; }
# Waits until the status line shown last matches the extended regular expression.
wait_status() {
    for _ in $(seq 1 200); do
        last_status | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    fail "the status is '$(last_status)', not /$1/"
}
# A window's size, WIDTHxHEIGHT, and its middle, X,Y.
size_of() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w "x" h}'; }
middle_of() {
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '/^X/{x=$2} /^Y/{y=$2} /^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print int(x + w / 2) "," int(y + h / 2)}'
}
fits_screen() {
    local w=${1%x*} h=${1#*x}
    [ "$w" -le 1024 ] && [ "$h" -le 768 ] || fail "$2 is $1, more than 1024x768"
}
# Replaces the text of the field that has the focus.
retype() { xdotool key ctrl+a; xdotool type --delay 5 -- "$1"; sleep 0.3; }

main=$(window "Vantora Enhanced")
focus "$main"
wait_status '^play=1 '
shot "$main" main
fits_screen "$(size_of "$main")" "the main window"

run_main() {
    keys alt+p
    wait_file "$record"
    expected="$stub_dir
$stub_dir/vantora-enhanced
--game-dir
$game
--scale
3
--res-scale
4
--sprite-detail
max
--frame-rate
60"
    [ "$(cat "$record")" = "$expected" ] || fail "the stub got:
$(cat "$record")
expected:
$expected"
    # Play saved the settings: the program path as given, the defaults written out.
    [ "$(ini_value Scale)" = 3 ] || fail "Scale not saved"
    [ "$(ini_value Program)" = "$stub_dir/vantora-enhanced" ] || fail "Program not kept"
}

# Opens "&Game settings" from the keyboard (F10, then one menu to the right; Alt+G
# is also the mnemonic of "Pro&gram:") and picks the Nth enabled item.
game_menu() {
    focus "$main"
    keys F10 Right
    for _ in $(seq 1 "$1"); do keys Down; done
    keys Return
}

run_pages() {
    # Every settings page from the menu, each cancelled with Esc.
    for page in 1:version 2:options 3:graphics 4:keys; do
        game_menu "${page%%:*}"
        shot "$main" "page-${page#*:}"
        fits_screen "$(size_of "$main")" "the page ${page#*:}"
        keys Escape
    done
    # Letters pick the items of the open "&Game settings" menu after pages have been
    # shown, and a page gives its first control the focus each time it is entered:
    # leave Options from its Cancel button, enter it again by its letter, and Space
    # then toggles "Original &keyboard handling" instead of pressing Cancel again.
    game_menu 2
    keys Tab Tab space
    focus "$main"
    keys F10 Right Down o
    keys space alt+a
    [ "$(ini_value BiosKeys)" = 1 ] || fail "Options was not entered by its letter with the focus on its check box"
    # The Amiga version: then the disk row shows and "&Amiga features…" is enabled.
    game_menu 1
    keys alt+c Down
    shot "$main" page-version-amiga
    # Alt+A is also the mnemonic of "&Amiga" here: Tab on to Apply instead.
    keys Tab space
    game_menu 4
    shot "$main" page-amiga
    keys Escape
    [ "$(ini_value Version)" = amiga ] || fail "Version not applied"

    # About, from the menu bar.
    focus "$main"
    keys alt+b
    about=$(window "About Vantora Enhanced")
    shot "$about" about
    keys Escape
    for _ in $(seq 1 50); do xdotool search --onlyvisible --name "^About Vantora Enhanced\$" >/dev/null 2>&1 || break; sleep 0.1; done
    xdotool search --onlyvisible --name "^About Vantora Enhanced\$" >/dev/null 2>&1 && fail "Esc left the About box open"

    # Preferences opens with the focus on its check box: Space checks it.
    focus "$main"
    keys F10 Down Return
    prefs=$(window "Preferences")
    shot "$prefs" preferences
    keys space Return
    for _ in $(seq 1 50); do [ "$(ini_value AlwaysOnTop)" = 1 ] && break; sleep 0.1; done
    [ "$(ini_value AlwaysOnTop)" = 1 ] || fail "Preferences did not open with the focus on its check box"

    # Ctrl+Q onto Pause through the key dialog; Sound off loses it.
    game_menu 5
    keys Tab Tab Tab Tab Tab Tab space
    ask=$(window "Press new key")
    focus "$ask"
    shot "$ask" askkey
    # A long hint: the dialog grows downwards and stays centred.
    centre=$(middle_of "$ask")
    keys ctrl+shift+Home
    shot "$ask" askkey-hint
    moved=$(middle_of "$ask")
    [ "${moved%,*}" = "${centre%,*}" ] || fail "the key dialog moved sideways: $centre, then $moved"
    keys ctrl+q
    question=$(window "Key bindings")
    shot "$question" question
    focus "$question"
    keys Return
    shot "$main" page-keys-changed
    focus "$main"
    keys alt+a
    [ "$(ini_value pause)" = 8208 ] || fail "pause is '$(ini_value pause)'"
    [ "$(ini_value sound_off)" = 0 ] || fail "sound_off is '$(ini_value sound_off)'"

    keys alt+p
    wait_file "$record"
    grep -qx -- '--keys' "$record" || fail "no --keys: $(cat "$record")"
    grep -qx -- "$amiga" "$record" || fail "no --amiga-disk: $(cat "$record")"
    [ "$(grep -A1 -x -- '--keys' "$record" | tail -n1)" = "pause=0x2010,sound_off=0x0" ] ||
        fail "the stub got: $(cat "$record")"
}

run_check() {
    # The real game program finds the demo game's VNEGA.EXE good: the text stays.
    wait_status '^play=1 warning=0 .* text=Found VNEGA\.EXE\.$'
    shot "$main" check-good
    good=$(size_of "$main")
    # A folder of text files with the right names: the game's own message, and
    # the window grows with the status line, keeping its width.
    texts="$out/text files"
    mkdir -p "$texts"
    for f in VNEGA.EXE CARS.TXT VNSND.SND CAR1.PES; do printf 'text\n' > "$texts/$f"; done
    focus "$main"
    retype "$texts"   # the folder field has the focus at start
    wait_status '^play=0 warning=1 .* text=.*text files/VNEGA\.EXE is not a DOS executable$'
    shot "$main" check-text-files
    bad=$(size_of "$main")
    fits_screen "$bad" "the main window"
    [ "${bad#*x}" -gt "${good#*x}" ] || fail "the window did not grow with the status line: $good, then $bad"
    [ "${bad%x*}" = "${good%x*}" ] || fail "the window's width changed: $good, then $bad"
    # Back to the demo game: the window shrinks to its size before, leaving no gap.
    retype "$game"
    wait_status '^play=1 warning=0 .* text=Found VNEGA\.EXE\.$'
    [ "$(size_of "$main")" = "$good" ] || fail "the window did not shrink back: $good, then $(size_of "$main")"
    # VNEGA.EXE changes while the launcher is open: checked again without a touch.
    exe=$(ls "$game" | grep -ix VNEGA.EXE)
    mv "$game/$exe" "$out/saved.exe"
    printf 'text\n' > "$game/$exe"
    wait_status "^play=0 warning=1 .* text=.*demo game/$exe is not a DOS executable\$"
    mv "$out/saved.exe" "$game/$exe"
    wait_status '^play=1 warning=0 .* text=Found VNEGA\.EXE\.$'
    # No program: the name check says so.
    keys Tab Tab
    retype "$out/nowhere/vantora-enhanced"
    wait_status "^play=0 warning=1 .* text=vantora-enhanced isn't there\.$"
    shot "$main" check-no-program
    # Put back, so that closing saves the real program again.
    retype "$game_program"
    wait_status '^play=1 warning=0 .* text=Found VNEGA\.EXE\.$'
}

run_game() {
    wait_status '^play=1 warning=0 .* text=Found VNEGA\.EXE\.$'
    before=$(size_of "$main")
    touch "$out/stub.hold" "$out/stub.fail"
    keys alt+p
    wait_file "$record"
    wait_status '^play=0 warning=0 .* text=Vantora Enhanced is running\.$'
    shot "$main" game-running
    [ "$(size_of "$main")" = "$before" ] || fail "the window changed size for a one-line status"
    # Play is off while the game runs: pressing it starts nothing.
    rm "$record"
    focus "$main"
    keys alt+p
    sleep 1
    [ ! -e "$record" ] || fail "Play started a second game"
    # The game fails: its last line on standard error and its exit status.
    rm "$out/stub.hold"
    wait_status '^play=1 warning=1 .* text=stub: the car file is broken\|vantora-enhanced ended with exit status 3\.$'
    shot "$main" game-failed
    after=$(size_of "$main")
    [ "${after#*x}" -gt "${before#*x}" ] || fail "the window did not grow for two lines: $before, then $after"
    # The message stays when the launcher is activated again and the files are
    # looked at again (once a second).
    focus "$main"
    sleep 1.5
    wait_status 'text=stub: the car file is broken'
    # Play starts the game again; this time it ends well.
    rm "$out/stub.fail"
    keys alt+p
    wait_file "$record"
    wait_status '^play=1 warning=0 .* text=Found VNEGA\.EXE\.$'
    [ "$(size_of "$main")" = "$before" ] || fail "the window did not shrink back: $before, then $(size_of "$main")"
}

case $scenario in
main) run_main ;;
pages) run_pages ;;
check) run_check ;;
game) run_game ;;
*) fail "unknown scenario $scenario" ;;
esac

# Closing saves and ends the launcher.
focus "$main"
keys alt+F4
for _ in $(seq 1 100); do kill -0 "$launcher_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$launcher_pid" 2>/dev/null && fail "the launcher did not close"
status=0
wait "$launcher_pid" || status=$?
launcher_pid=
[ "$status" = 0 ] || fail "the launcher ended with $status: $(cat "$out/launcher.log")"
grep -q '^Game=-\?[0-9]\+,-\?[0-9]\+$' "$ini" || fail "no window position saved"
echo "ok: $scenario"
