#!/usr/bin/env bash
# GUI smoke tests of the launcher under a virtual X display:
#   gui_smoke.sh SCENARIO LAUNCHER KIT OUTDIR
# Each run has its own HOME, a demo game folder and a stub game program that
# records its working folder and arguments. Screenshots land in OUTDIR.
set -euo pipefail

scenario=$1 launcher=$2 kit=$3 out=$4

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

export HOME="$out/home" NO_AT_BRIDGE=1 GTK_A11Y=none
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

# The stub game program, in a folder whose name holds a space.
stub_dir="$out/stub bin"
mkdir -p "$stub_dir"
record="$out/record.txt"
cat > "$stub_dir/vantora-enhanced" <<STUB
#!/bin/sh
{ pwd; for a in "\$0" "\$@"; do printf '%s\n' "\$a"; done; } > "$record.tmp"
mv "$record.tmp" "$record"
STUB
chmod +x "$stub_dir/vantora-enhanced"

# An Amiga disk folder with the files of the disk (the check looks for "vn").
amiga="$out/amiga disk"
mkdir -p "$amiga"
printf 'placeholder\n' > "$amiga/vn"

cat > "$ini" <<INI
[Game]
GameFolder=$game
AmigaDisk=$amiga
Program=$stub_dir/vantora-enhanced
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

main=$(window "Vantora Enhanced")
focus "$main"
shot "$main" main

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

    # Ctrl+Q onto Pause through the key dialog; Sound off loses it.
    game_menu 5
    keys Tab Tab Tab Tab Tab Tab space
    ask=$(window "Press new key")
    focus "$ask"
    shot "$ask" askkey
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

case $scenario in
main) run_main ;;
pages) run_pages ;;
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
