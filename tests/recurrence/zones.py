#!/usr/bin/python3
"""Compares the VTIMEZONE conversion with Python's zoneinfo.

The hand-written VTIMEZONE blocks of tests/data/ical/zones.ics (America/
New_York, Europe/Berlin, Australia/Sydney, Asia/Shanghai, as calendar
programs write them) against the system's time zone database: every half
hour of the two days around each change of offset from 2015 to 2035 (the
skipped and the repeated hour included: the earlier reading, fold 0),
random times in between, and the way back from UTC.

usage: zones.py PROBE ZONES.ics
"""
import random
import subprocess
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

ZONES = ["America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Shanghai"]
FMT = "%Y%m%dT%H%M%S"


def changes(zone):
    """The UTC moments (to the hour) at which zone's offset changes."""
    z = ZoneInfo(zone)
    t = datetime(2015, 1, 1, tzinfo=timezone.utc)
    end = datetime(2036, 1, 1, tzinfo=timezone.utc)
    last = t.astimezone(z).utcoffset()
    while t < end:
        t += timedelta(hours=1)
        off = t.astimezone(z).utcoffset()
        if off != last:
            yield t
            last = off


def main():
    probe, ics = sys.argv[1], sys.argv[2]
    rng = random.Random(20261213)
    cases = []
    for zone in ZONES:
        z = ZoneInfo(zone)
        moments = list(changes(zone))
        walls = set()
        for c in moments:
            wall = c.astimezone(z).replace(tzinfo=None, minute=0, second=0)
            for k in range(-48, 49):
                walls.add(wall + timedelta(minutes=30 * k))
        for _ in range(300):
            walls.add(datetime(2015, 1, 1) + timedelta(seconds=rng.randint(0, 20 * 365 * 86400)))
        for w in sorted(walls):
            utc = w.replace(tzinfo=z, fold=0).astimezone(timezone.utc).replace(tzinfo=None)
            cases.append((zone, w, "L", utc))
            back = utc.replace(tzinfo=timezone.utc).astimezone(z).replace(tzinfo=None)
            cases.append((zone, utc, "U", back))
        print("%s: %d changes of offset, %d wall-clock times" % (zone, len(moments), len(walls)))
    lines = "".join("%s|%s|%s\n" % (zone, t.strftime(FMT), way) for zone, t, way, _ in cases)
    out = subprocess.run([probe, ics], input=lines, capture_output=True, text=True,
                         check=True).stdout.splitlines()
    bad = 0
    for (zone, t, way, want), got in zip(cases, out):
        if got != want.strftime(FMT):
            bad += 1
            if bad <= 15:
                print("DIFFERENT: %s %s %s: ours %s, zoneinfo %s" % (zone, way, t, got, want.strftime(FMT)))
    print("%d conversions compared with zoneinfo: %d different" % (len(cases), bad))
    return 1 if bad or len(out) != len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
