#!/usr/bin/env bash
# Builds the game program (Release) and runs it. Without --game-dir it writes
# the demo game into build/demo-game and plays that. The game runs in the
# caller's working directory, so relative paths in the options mean what they
# say where the command was typed.
set -euo pipefail
here="$PWD"
cd "$(dirname "$0")"
root="$PWD"
./tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVN_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target vantora-enhanced vantora-kit

args=("$@")
has_dir=0
for a in "$@"; do [ "$a" = "--game-dir" ] && has_dir=1; done
if [ $has_dir -eq 0 ]; then
    build/release/tools/vantora-kit demo build/demo-game
    args=(--game-dir "$root/build/demo-game" "${args[@]}")
fi
cd "$here"
exec "$root/build/release/game/vantora-enhanced" "${args[@]}"
