#!/usr/bin/env bash
# Soak test (not part of CI): the attract loop, headless, for HOURS hours of
# game time at --res-scale 1, with the peak resident memory (VmHWM) and the
# current one (VmRSS) reported at every hour of game time. A good run ends with
# status 0, nothing on standard error and a flat peak.
#
#   tools/soak.sh [BUILD_DIR] [HOURS]       (defaults: build/rel, 10)
#
# FRAME_RATE (default 60) and VN_ENH_THREADS pass through to the game. Build
# BUILD_DIR without sanitizers (CMAKE_BUILD_TYPE=Release) first; the game folder
# is the demo game, written by the kit of the same build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/rel}
hours=${2:-10}
game_bin=$build/game/vantora-enhanced
kit_bin=$build/tools/vantora-kit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$kit_bin" demo "$work/game" >/dev/null
# One hour of game time: 3600 s of the 1193182 Hz clock, 11927 periods a tick.
ticks_per_hour=$(( (1193182 * 3600 + 11927 / 2) / 11927 ))
{
    echo "# The attract loop for $hours hours of game time, a shot at every hour."
    for ((h = 1; h <= hours; h++)); do
        echo "ticks $ticks_per_hour"
        echo "shot hour$h"
    done
    # A little more game time, so that the last hour's figures are read
    # while the game still runs.
    echo "ticks 20000"
} > "$work/soak.txt"

start=$(date +%s)
(cd "$work" && VN_ENH_DEMO=1 VN_ENH_CAR=1 exec "$OLDPWD/$game_bin" --headless --game-dir game --res-scale 1 \
    --frame-rate "${FRAME_RATE:-60}" --replay soak.txt) > "$work/out.txt" 2> "$work/err.txt" &
pid=$!
echo "game hour  wall s  peak RSS kB  RSS kB"
reported=0
while kill -0 "$pid" 2>/dev/null; do
    count=$(grep -c '^shot hour' "$work/out.txt" || true)
    if (( count > reported )); then
        reported=$count
        hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
        printf "%9d  %6d  %11s  %6s\n" "$count" "$(( $(date +%s) - start ))" "$hwm" "$rss"
    fi
    sleep 0.2
done
status=0
wait "$pid" || status=$?
echo "exit status $status after $(( $(date +%s) - start )) s"
if [[ -s $work/err.txt ]]; then
    echo "standard error:"
    cat "$work/err.txt"
    status=1
fi
exit "$status"
