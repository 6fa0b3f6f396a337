#!/usr/bin/env bash
# The companion's import of 10,000 events beside python-icalendar's mere
# parse of the same file, in one run, for floating times and for times in a
# zone described as Google Calendar and as Outlook write it.
# Run after a native build: bash tools/import_speed.sh [EVENTS]
set -euo pipefail
cd "$(dirname "$0")/.."
events=${1:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-8s %12s %14s %8s\n' kind "import (ms)" "python (ms)" ratio
for kind in plain google outlook; do
  line=$(build/linux/bench/import_bench "$events" "$kind" "$work/$kind.ics" | head -1)
  ours=$(sed -n 's/.*exit 0, \([0-9]*\) ms.*/\1/p' <<<"$line")
  theirs=$(/usr/bin/python3 - "$work/$kind.ics" <<'PY'
import sys, time
import icalendar
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(3):
    start = time.perf_counter()
    icalendar.Calendar.from_ical(data)
    took = (time.perf_counter() - start) * 1000
    best = took if best is None else min(best, took)
print(int(best))
PY
)
  printf '%-8s %12s %14s %8s\n' "$kind" "$ours" "$theirs" "$(python3 -c "print(f'{$ours/$theirs:.2f}x')")"
done
