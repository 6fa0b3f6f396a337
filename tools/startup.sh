#!/usr/bin/env bash
# Start-up time and peak working set of Tabrino.exe against its floor (the
# main window's form alone, bench/form_floor.cpp) and a bare Win32 window
# program, under one warm Wine and Xvfb, starting each RUNS times (default
# 21), taking turns; prints the medians, Tabrino/floor and floor/bare.
#   bash tools/startup.sh [RUNS]
# Tabrino starts from a folder holding a table of 20 schedules, as a user's.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}

bash tools/setup-debian.sh >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Tabrino tabrino-cli form_floor bare_window startup_probe >/dev/null

env_dir=build/startup/wine
mkdir -p build/startup
bash tools/wine-env.sh start "$env_dir" >/dev/null
trap 'bash tools/wine-env.sh stop "$env_dir" >/dev/null' EXIT
. "$env_dir/env.sh"

app=$(mktemp -d "$PWD/build/startup/app.XXXXXX")
cp build/win64/system/Tabrino.exe build/win64/cli/tabrino-cli.exe build/win64/bench/form_floor.exe \
  build/win64/bench/bare_window.exe "$app/"
for i in $(seq 1 20); do
  "$TABRINO_WINE64" "$app/tabrino-cli.exe" add "日程$i" "2099-1-$i 9:30" >/dev/null 2>&1
done
win() { echo "Z:${1//\//\\}"; }
"$TABRINO_WINE64" build/win64/bench/startup_probe.exe "$runs" "$(win "$app/Tabrino.exe")" \
  "$(win "$app/form_floor.exe")" "$(win "$app/bare_window.exe")"
rm -rf "$app"
