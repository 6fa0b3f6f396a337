#!/usr/bin/env bash
# The real tabrino-cli on a temporary table: schedules with GBK names go out as
# iCalendar, and an independent parser (Python's icalendar package) reads back
# every event with its summary, start, alarm and a unique UID.
#   export_check.sh path/to/tabrino-cli
set -euo pipefail
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Asia/Shanghai
t=(--table "$dir/Date.Edb")

expect() {  # code, command...
  local want=$1 rc=0
  shift
  "$@" >"$dir/out" 2>"$dir/err" || rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL: $* gave $rc, not $want"; cat "$dir/out" "$dir/err"; exit 1
  fi
}

# A meeting typed as a date and time of day, an hour and a half from now (so
# it comes first and is still waiting when listed, whatever day this runs).
meeting=$(date -d "+90 minutes" "+%Y-%m-%d %H:%M")
meeting_text=$(date -d "$meeting" "+%Y年%-m月%-d日%-H时%-M分00秒")
expect 2 "$cli" "${t[@]}" list
expect 0 "$cli" "${t[@]}" add "项目周会" "$meeting"
expect 0 "$cli" "${t[@]}" add "乗誠 a\\b;c,d" "+2h"
expect 0 "$cli" "${t[@]}" add "讨论第三季度预算、人员安排以及下一阶段的所有重要事项和其他需要大家准备的材料" "+1d"
expect 1 "$cli" "${t[@]}" add "party 🎉" "+1d"
expect 1 "$cli" "${t[@]}" add "x" "whenever"
expect 3 "$cli" "${t[@]}" delete "nobody"
expect 0 "$cli" "${t[@]}" list
grep -q "^项目周会"$'\t'"$meeting_text"$'\t'"waiting$" "$dir/out" || { echo "FAIL: list"; cat "$dir/out"; exit 1; }
expect 0 "$cli" "${t[@]}" export "$dir/out.ics"
expect 0 "$cli" "${t[@]}" export --format csv "$dir/out.csv"
head -1 "$dir/out.csv" | grep -q $'^\xef\xbb\xbfname,time_text,start,due' || { echo "FAIL: csv header"; exit 1; }

# The table is never an export's destination, whatever names it.
before=$(sha256sum <"$dir/Date.Edb")
ln -s "$dir/Date.Edb" "$dir/link.edb"
mkdir "$dir/sub"
for target in "$dir/Date.Edb" "$dir/link.edb" "$dir/sub/../Date.Edb"; do
  expect 4 "$cli" "${t[@]}" export "$target"
  expect 4 "$cli" "${t[@]}" export --force --format csv "$target"
done
[ "$(sha256sum <"$dir/Date.Edb")" = "$before" ] || { echo "FAIL: export wrote onto the table"; exit 1; }
expect 0 "$cli" --help
grep -q '^usage: tabrino-cli' "$dir/out" || { echo "FAIL: --help"; exit 1; }

/usr/bin/python3 - "$dir/out.ics" "$meeting" <<'PY'
import datetime
import sys
import icalendar
data = open(sys.argv[1], 'rb').read()
cal = icalendar.Calendar.from_ical(data)
assert str(cal['VERSION']) == '2.0', cal['VERSION']
events = cal.walk('VEVENT')
summaries = [str(e['SUMMARY']) for e in events]
assert summaries == ['项目周会', '乗誠 a\\b;c,d',
                     '讨论第三季度预算、人员安排以及下一阶段的所有重要事项和其他需要大家准备的材料'], summaries
first = events[0]['DTSTART'].dt
assert first.replace(tzinfo=None) == datetime.datetime.strptime(sys.argv[2], "%Y-%m-%d %H:%M"), first
# Typed on this computer's clock, written in its zone: the same moment
# wherever the file is read.
assert str(events[0]['DTSTART'].params.get('TZID')) == 'Asia/Shanghai', events[0]['DTSTART'].params
assert first.utcoffset().total_seconds() == 8 * 3600, first.utcoffset()
assert [str(z['TZID']) for z in cal.walk('VTIMEZONE')] == ['Asia/Shanghai']
uids = [str(e['UID']) for e in events]
assert len(set(uids)) == 3, uids
for e in events:
    assert 'DTSTAMP' in e
    alarms = e.walk('VALARM')
    assert len(alarms) == 1 and str(alarms[0]['ACTION']) == 'DISPLAY', alarms
for line in data.split(b'\r\n'):
    assert len(line) <= 75, line
print('icalendar read', len(events), 'events')
PY

expect 0 "$cli" --table "$dir/back.edb" import "$dir/out.ics"
expect 0 "$cli" --table "$dir/back.edb" list
"$cli" "${t[@]}" list >"$dir/orig"
diff "$dir/orig" "$dir/out" >/dev/null || { echo "FAIL: import did not restore the table"; diff "$dir/orig" "$dir/out"; exit 1; }
printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n' >"$dir/bad.ics"
expect 4 "$cli" --table "$dir/none.edb" import "$dir/bad.ics"
[ ! -e "$dir/none.edb" ] || { echo "FAIL: a refused file made a table"; exit 1; }
echo "export_check: all good"
