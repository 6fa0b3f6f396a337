#!/usr/bin/env bash
# The real tabrino-cli imports recurring events with excluded dates, extra
# dates, moved occurrences and alarms; an independent implementation
# (python-dateutil's rruleset, python-icalendar's parser) says which
# occurrence comes next and when its earliest alarm goes off, and the
# table's list must agree. The calendar is made relative to today.
#   import_check.sh path/to/tabrino-cli
set -euo pipefail
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8

/usr/bin/python3 - "$cli" "$dir" <<'PY'
import datetime as dt
import json
import subprocess
import sys

import icalendar
from dateutil import rrule

cli, d = sys.argv[1], sys.argv[2]
now = dt.datetime.now().replace(microsecond=0)
day = dt.timedelta(days=1)
base = (now - 40 * day).replace(hour=9, minute=0, second=0)
fmt = lambda t: t.strftime('%Y%m%dT%H%M%S')

def upcoming(start, step, k):
    """The k-th occurrence (from 0) after now of start + n * step."""
    n = 0
    while start + n * step < now:
        n += 1
    return start + (n + k) * step

weekly = upcoming(base, 7 * day, 0)
daily3 = upcoming(base + dt.timedelta(hours=2), 3 * day, 0)
events = [
    # uid, summary, extra lines
    ('w', '每周', [f'DTSTART:{fmt(base)}', 'RRULE:FREQ=WEEKLY',
                   f'EXDATE:{fmt(weekly)}']),
    ('w', '每周（改期）', [f'RECURRENCE-ID:{fmt(weekly + 7 * day)}',
                       f'DTSTART:{fmt(weekly + 7 * day + dt.timedelta(hours=5))}']),
    ('d', '隔三天', [f'DTSTART:{fmt(base + dt.timedelta(hours=2))}',
                    'RRULE:FREQ=DAILY;INTERVAL=3;COUNT=40',
                    f'EXDATE:{fmt(daily3)},{fmt(daily3 + 3 * day)}']),
    ('m', '每月加一天', [f'DTSTART:{fmt(base.replace(day=1))}', 'RRULE:FREQ=MONTHLY',
                      f'RDATE:{fmt((now + 2 * day).replace(hour=7, minute=30, second=0))}']),
    ('a', '提前提醒', [f'DTSTART:{fmt(now.replace(hour=14, minute=0, second=0) + 5 * day)}',
                    f'DTEND:{fmt(now.replace(hour=15, minute=0, second=0) + 5 * day)}',
                    'BEGIN:VALARM', 'ACTION:DISPLAY', 'DESCRIPTION:x', 'TRIGGER;RELATED=END:-PT70M',
                    'END:VALARM', 'BEGIN:VALARM', 'ACTION:AUDIO', 'TRIGGER:-PT15M', 'END:VALARM']),
    ('r', '每周提前', [f'DTSTART:{fmt(base + dt.timedelta(hours=8))}', 'RRULE:FREQ=WEEKLY;INTERVAL=2',
                    'BEGIN:VALARM', 'ACTION:DISPLAY', 'DESCRIPTION:x', 'TRIGGER:-P1DT2H',
                    'END:VALARM']),
]
lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Example//Check//EN']
for uid, summary, extra in events:
    lines += ['BEGIN:VEVENT', f'UID:{uid}@example.org', 'DTSTAMP:20260101T000000Z',
              f'SUMMARY:{summary}'] + extra + ['END:VEVENT']
lines.append('END:VCALENDAR')
path = f'{d}/in.ics'
open(path, 'wb').write(('\r\n'.join(lines) + '\r\n').encode())

# What the independent implementation expects.
cal = icalendar.Calendar.from_ical(open(path, 'rb').read())
vevents = cal.walk('VEVENT')
moved = {}
for e in vevents:
    if 'RECURRENCE-ID' in e:
        moved.setdefault(str(e['UID']), []).append(e['RECURRENCE-ID'].dt)
expected = {}
for e in vevents:
    start = e['DTSTART'].dt
    first = start
    if 'RRULE' in e and 'RECURRENCE-ID' not in e:
        rs = rrule.rruleset()
        rs.rrule(rrule.rrulestr(e['RRULE'].to_ical().decode(), dtstart=start))
        exdates = e.get('EXDATE')
        for ex in (exdates if isinstance(exdates, list) else [exdates] if exdates else []):
            for v in ex.dts:
                rs.exdate(v.dt)
        rdates = e.get('RDATE')
        for rd in (rdates if isinstance(rdates, list) else [rdates] if rdates else []):
            for v in rd.dts:
                rs.rdate(v.dt)
        for m in moved.get(str(e['UID']), []):
            rs.exdate(m)
        first = rs.after(now, inc=True)
    shifts = []
    for a in e.walk('VALARM'):
        if str(a['ACTION']) not in ('DISPLAY', 'AUDIO'):
            continue
        trig = a['TRIGGER'].dt
        related_end = a['TRIGGER'].params.get('RELATED') == 'END'
        anchor = (e['DTEND'].dt - start) if related_end else dt.timedelta(0)
        shifts.append(anchor + trig)
    expected[str(e['SUMMARY'])] = first + (min(shifts) if shifts else dt.timedelta(0))

out = subprocess.run([cli, '--table', f'{d}/Date.Edb', 'import', path],
                     capture_output=True, text=True)
assert out.returncode == 0, out
listed = subprocess.run([cli, '--table', f'{d}/Date.Edb', 'list', '--json'],
                        capture_output=True, text=True, check=True)
got = {r['name']: dt.datetime.fromisoformat(r['start']) for r in json.loads(listed.stdout)}
if got != expected:
    print('FAIL: import and the independent implementation differ')
    for k in sorted(set(got) | set(expected)):
        print(' ', k, 'tabrino:', got.get(k), 'dateutil:', expected.get(k))
    print(out.stdout, out.stderr)
    sys.exit(1)
print('import_check:', len(got), 'events agree with dateutil and icalendar')
PY
