#!/usr/bin/env bash
# What a waiting Tabrino costs: the processor time of its process over
# SECONDS (default 60) of waiting with 0, 20, 200, 2,000 and 10,000
# schedules (none due), beside the main window's form alone and a bare
# window; and, at each size, the processor time of the window's thread from
# another program's add of a schedule due at once until its pop-up exists
# (the check that finds it, with the list rebuilt for the change, and the
# pop-up's creation), the median of five such raises. Under one Wine and
# Xvfb; the machine should be otherwise idle.
#   bash tools/idle.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash tools/setup-debian.sh >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Tabrino tabrino-cli form_floor bare_window idle_probe >/dev/null

env_dir=build/idle/wine
mkdir -p build/idle
bash tools/wine-env.sh start "$env_dir" >/dev/null
trap 'bash tools/wine-env.sh stop "$env_dir" >/dev/null' EXIT
. "$env_dir/env.sh"

win() { echo "Z:${1//\//\\}"; }
args=()
for n in 0 20 200 2000 10000; do
  app="$PWD/build/idle/tabrino-$n"
  rm -rf "$app" && mkdir -p "$app"
  cp build/win64/system/Tabrino.exe build/win64/cli/tabrino-cli.exe "$app/"
  if [ "$n" -gt 0 ]; then
    # One import makes the table: schedules from 2099 on, none due.
    ics="$app/schedules.ics"
    {
      printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tabrino idle//EN\r\n'
      for i in $(seq 1 "$n"); do
        printf 'BEGIN:VEVENT\r\nUID:idle-%d\r\nDTSTAMP:20261214T000000Z\r\nSUMMARY:日程%d\r\nDTSTART:%04d0101T093000\r\nEND:VEVENT\r\n' "$i" "$i" $((2099 + i % 7000))
      done
      printf 'END:VCALENDAR\r\n'
    } >"$ics"
    "$TABRINO_WINE64" "$app/tabrino-cli.exe" import "$(win "$ics")" >/dev/null 2>&1
  fi
  echo "$n schedules: $app"
  args+=("$(win "$app/Tabrino.exe")" --raise "$(win "$app/tabrino-cli.exe")")
done
floor="$PWD/build/idle/floor"
mkdir -p "$floor"
cp build/win64/bench/form_floor.exe build/win64/bench/bare_window.exe "$floor/"
"$TABRINO_WINE64" build/win64/bench/idle_probe.exe "$seconds" "${args[@]}" \
  "$(win "$floor/form_floor.exe")" "$(win "$floor/bare_window.exe")"
