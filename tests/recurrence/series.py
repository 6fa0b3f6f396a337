#!/usr/bin/python3
"""Repeating events written in other zones, followed as the check follows them.

The calendar files (Google-style, Outlook-style with Windows zone names and
1601 blocks, and files khal wrote) are imported by the companion's planner
on a computer in Asia/Shanghai, Europe/Berlin and America/New_York; the
probe then moves each schedule on as the check does when it raises it. The
next 20 reminders of every event must be the ones python-dateutil's rules
and zoneinfo's zones give: the series counted on its own zone's clock (its
days, its time of day, its changes of offset) and each occurrence shown in
the machine's local time.

With --cli, the real companion then imports the files into a table on a
computer in Berlin and exports it, and the exported file goes through the
same comparison: what it writes (TZID, VTIMEZONE, UTC, UNTIL) must read the
same to dateutil and zoneinfo as to this program.

usage: series.py PROBE [--cli TABRINO-CLI] FILE.ics...
"""
import datetime as dt
import os
import subprocess
import sys
import tempfile
from zoneinfo import ZoneInfo

from dateutil import rrule
from icalendar.parser import Contentlines

MACHINES = ["Asia/Shanghai", "Europe/Berlin", "America/New_York"]
NOW = dt.datetime(2026, 12, 14, 12, 0, 0)
FMT = "%Y%m%dT%H%M%S"
WINDOWS = {"W. Europe Standard Time": "Europe/Berlin",
           "Eastern Standard Time": "America/New_York",
           "China Standard Time": "Asia/Shanghai"}
UTC = dt.timezone.utc


def events(path):
    """Each VEVENT's properties as name -> [(params, value)]."""
    text = open(path, "rb").read().decode("utf-8")
    out, cur, depth = [], None, []
    for line in Contentlines.from_ical(text):
        if not line:
            continue
        name, params, value = line.parts()
        name = name.upper()
        if name == "BEGIN":
            depth.append(value.upper())
            if value.upper() == "VEVENT":
                cur = {}
        elif name == "END":
            if depth.pop() == "VEVENT":
                out.append(cur)
                cur = None
        elif cur is not None:
            key = name if depth[-1] == "VEVENT" else depth[-1] + "." + name
            cur.setdefault(key, []).append((params, value))
    return out


def when(params, value):
    """A DTSTART or EXDATE value: aware (zoned or UTC) or a date."""
    if params.get("VALUE") == "DATE" or len(value) == 8:
        return dt.datetime.strptime(value[:8], "%Y%m%d").date()
    t = dt.datetime.strptime(value[:15], FMT)
    if value.endswith("Z"):
        return t.replace(tzinfo=UTC)
    tzid = params.get("TZID")
    return t.replace(tzinfo=ZoneInfo(WINDOWS.get(tzid, tzid))) if tzid else t


def shift(e):
    """The earliest alarm's offset from the start (only relative ones here)."""
    trig = [v for _, v in e.get("VALARM.TRIGGER", [])]
    if not trig:
        return dt.timedelta(0)
    from icalendar.prop import vDuration
    return min(vDuration.from_ical(t) for t in trig)


def expected(e, machine):
    start = when(*e["DTSTART"][0])
    summary = e["SUMMARY"][0][1]
    rule = e["RRULE"][0][1]
    local = ZoneInfo(machine)
    exdates = [when(p, v) for p, vs in e.get("EXDATE", []) for v in vs.split(",")]
    exdates = [x.replace(tzinfo=local) if isinstance(x, dt.datetime) and x.tzinfo is None else x
               for x in exdates]
    out = []
    if isinstance(start, dt.datetime) and start.tzinfo is None:
        start = start.replace(tzinfo=local)  # floating: this computer's clock
    if isinstance(start, dt.date) and not isinstance(start, dt.datetime):
        # A whole day reminds at nine on this computer; an exclusion names
        # its day however it is written.
        gone = {x.date() if isinstance(x, dt.datetime) else x for x in exdates}
        days = rrule.rrulestr(rule, dtstart=dt.datetime.combine(start, dt.time()))
        for occ in days:
            if occ.date() in gone:
                continue
            r = occ.replace(hour=9)
            if r >= NOW:
                out.append(r)
            if len(out) == 20:
                break
        return summary, out
    rs = rrule.rruleset()
    rs.rrule(rrule.rrulestr(rule, dtstart=start))
    for x in exdates:
        rs.exdate(x)
    s = shift(e)
    for occ in rs:
        # Wall-clock arithmetic on the zone's clock, then this computer's.
        r = (occ + s).astimezone(local).replace(tzinfo=None)
        if r >= NOW:
            out.append(r)
        if len(out) == 20:
            break
    return summary, out


def compare(probe, files, machines):
    bad = compared = 0
    for machine in machines:
        env = dict(os.environ, TZ=machine)
        got = {}
        # Names come out as the table keeps them, in GBK.
        res = subprocess.run([probe, NOW.strftime(FMT)] + files, env=env, capture_output=True,
                             encoding="gbk", check=True)
        if res.stderr:
            print(res.stderr)
            bad += 1
        for line in res.stdout.splitlines():
            name, zone, times = line.split("|")
            got[name] = (zone, [dt.datetime.strptime(t, FMT) for t in times.split(",")])
        for f in files:
            for e in events(f):
                name, want = expected(e, machine)
                zone, have = got.get(name, ("missing", []))
                compared += 1
                zoned = "TZID" in e["DTSTART"][0][0] or e["DTSTART"][0][1].endswith("Z")
                if have != want or (zoned and zone == "-"):
                    bad += 1
                    print("DIFFERENT in %s: %s (zone %s)" % (machine, name, zone))
                    for k in range(max(len(have), len(want))):
                        h = have[k] if k < len(have) else None
                        w = want[k] if k < len(want) else None
                        print("   %s %s  ours %s  dateutil %s" % (
                            "  " if h == w else "!!", k, h, w))
        print("%s: %d schedules" % (machine, len(got)))
    return bad, compared


def exported(cli, files, d):
    """The files imported by the companion in Berlin and exported again."""
    env = dict(os.environ, TZ="Europe/Berlin")
    env.pop("TABRINO_TABLE_PASSWORD", None)
    table = os.path.join(d, "Date.Edb")
    for f in files:
        subprocess.run([cli, "--table", table, "import", f], env=env, check=True,
                       capture_output=True)
    out = os.path.join(d, "exported.ics")
    subprocess.run([cli, "--table", table, "export", out], env=env, check=True,
                   capture_output=True)
    return out


def main():
    probe, files = sys.argv[1], sys.argv[2:]
    cli = None
    if files[:1] == ["--cli"]:
        cli, files = files[1], files[2:]
    bad, compared = compare(probe, files, MACHINES)
    if cli:
        with tempfile.TemporaryDirectory() as d:
            b, c = compare(probe, [exported(cli, files, d)], MACHINES)
            print("the companion's export of them: %d series, %d different" % (c, b))
            bad, compared = bad + b, compared + c
    print("%d series compared with dateutil and zoneinfo: %d different" % (compared, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
