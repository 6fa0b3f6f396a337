#!/usr/bin/python3
"""Events written in other zones, followed as the check follows them.

The calendar files (Google-style, Outlook-style with Windows zone names and
1601 blocks, and files khal wrote) are imported by the companion's planner
on a computer in Asia/Shanghai, Europe/Berlin and America/New_York; the
probe then moves each schedule on as the check does when it raises it. The
next 20 reminders of every event must be the ones python-dateutil's rules
and zoneinfo's zones give: the series counted on its own zone's clock (its
days, its time of day, its changes of offset) with its moved occurrences
at their new moments, one-off events at theirs, and each shown in the
machine's local time.

With --cli, the real companion then imports the files into a table on a
computer in Berlin (and one in Jerusalem, a zone not written as a rule)
and exports it, and the exported file goes through the
same comparison: what it writes (TZID, VTIMEZONE, UTC, UNTIL) must read the
same to dateutil and zoneinfo as to this program.

With --before, those files are imported into that table first, as an
earlier state of the same calendars (a moved occurrence moved again must
replace the one imported before).

The export must also keep every event's moment: read by dateutil on each
computer it reminds when the original file does (a zoned or UTC event must
not come back as floating time), and khal reads its one-off events at the
moments the originals remind, on computers in Shanghai and New York.

usage: series.py PROBE [--cli TABRINO-CLI [--before FILE.ics]...] FILE.ics...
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
# The computers that export: one in a zone written as a rule, and one whose
# zone is not (its one-off events then go out in UTC; its series still go out
# in its floating time, so only its one-off events are compared).
EXPORTERS = [("Europe/Berlin", True), ("Asia/Jerusalem", False)]
# Series whose zone this program cannot write as a rule (Jerusalem's "Friday
# before the last Sunday"): they follow this computer's clock from their next
# occurrence, on the same days as dateutil gives while no offset changes.
FALLS_BACK = {"Late study (Jerusalem Fri/Sat)", "Night watch (Jerusalem Sat/Sun)"}
KHAL_CONFIG = """[calendars]
[[export]]
path = %s
type = calendar
[locale]
local_timezone = %s
default_timezone = %s
timeformat = %%H%%M%%S
dateformat = %%Y%%m%%d
longdateformat = %%Y%%m%%d
datetimeformat = %%Y%%m%%dT%%H%%M%%S
longdatetimeformat = %%Y%%m%%dT%%H%%M%%S
"""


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


def reminders(e, machine, summary=None):
    """The reminders of one VEVENT from NOW on, in the machine's local time:
    a series' first 20 (its moved occurrences' RECURRENCE-IDs excluded by
    the caller through EXDATE-like entries in e["moved"]), or a one-off's."""
    start = when(*e["DTSTART"][0])
    rule = e["RRULE"][0][1] if "RRULE" in e else None
    local = ZoneInfo(machine)
    exdates = [when(p, v) for p, vs in e.get("EXDATE", []) for v in vs.split(",")]
    exdates += e.get("moved", [])
    exdates = [x.replace(tzinfo=local) if isinstance(x, dt.datetime) and x.tzinfo is None else x
               for x in exdates]
    out = []
    if isinstance(start, dt.datetime) and start.tzinfo is None:
        start = start.replace(tzinfo=local)  # floating: this computer's clock
    if isinstance(start, dt.date) and not isinstance(start, dt.datetime):
        # A whole day reminds at nine on this computer; an exclusion names
        # its day however it is written.
        gone = {x.date() if isinstance(x, dt.datetime) else x for x in exdates}
        days = (rrule.rrulestr(rule, dtstart=dt.datetime.combine(start, dt.time())) if rule
                else [dt.datetime.combine(start, dt.time())])
        for occ in days:
            if occ.date() in gone:
                continue
            r = occ.replace(hour=9)
            if r >= NOW:
                out.append(r)
            if len(out) == 20:
                break
        return out
    rs = rrule.rruleset()
    if rule:
        rs.rrule(rrule.rrulestr(rule, dtstart=start))
    else:
        rs.rdate(start)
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
    return out


def expected(files, machine):
    """Per name, its first 20 reminders from NOW on and whether it is
    written in a zone or UTC: a series with its moved occurrences (the
    events of its UID with a RECURRENCE-ID) under the series' name, their
    original moments left out of the series, cancelled ones not reminded."""
    out = {}
    for f in files:
        evs = events(f)
        by_uid = {}
        for e in evs:
            by_uid.setdefault(e["UID"][0][1], []).append(e)
        for group in by_uid.values():
            masters = [e for e in group if "RECURRENCE-ID" not in e]
            moved = [e for e in group if "RECURRENCE-ID" in e]
            master = masters[0] if masters else moved[0]
            name = master["SUMMARY"][0][1]
            master = dict(master, moved=[when(*m["RECURRENCE-ID"][0]) for m in moved])
            times = reminders(master, machine) if masters else []
            for m in moved:
                if m.get("STATUS", [({}, "")])[0][1].upper() != "CANCELLED":
                    times += reminders(m, machine)
            zoned = all("TZID" in e["DTSTART"][0][0] or e["DTSTART"][0][1].endswith("Z")
                        for e in group)
            series = "RRULE" in master
            have = out.get(name, ([], True, False))
            out[name] = (sorted(have[0] + times)[:20], have[1] and zoned, have[2] or series)
    return out


def probed(probe, files, machine):
    """Per name, the probe's reminders (every schedule of that name, merged
    as the check would raise them) and the zones its schedules keep."""
    env = dict(os.environ, TZ=machine)
    got = {}
    # Names come out as the table keeps them, in GBK.
    res = subprocess.run([probe, NOW.strftime(FMT)] + files, env=env, capture_output=True,
                         encoding="gbk", check=True)
    for line in res.stdout.splitlines():
        name, zone, times = line.split("|")
        have = got.setdefault(name, ([], set()))
        have[0].extend(dt.datetime.strptime(t, FMT) for t in times.split(","))
        have[1].add(zone)
    return {n: (sorted(t)[:20], z) for n, (t, z) in got.items()}, res.stderr


def differences(label, have, want):
    print("DIFFERENT %s" % label)
    for k in range(max(len(have), len(want))):
        h = have[k] if k < len(have) else None
        w = want[k] if k < len(want) else None
        print("   %s %s  ours %s  dateutil %s" % ("  " if h == w else "!!", k, h, w))


def compare(probe, files, machines):
    bad = compared = 0
    for machine in machines:
        got, errors = probed(probe, files, machine)
        if errors:
            print(errors)
            bad += 1
        for name, (want, zoned, series) in expected(files, machine).items():
            have, zones = got.get(name, ([], {"missing"}))
            compared += 1
            # A zoned series must keep a zone, but those whose zone this
            # program cannot write as a rule: they follow this clock.
            lost = series and zoned and zones <= {"-"} and name not in FALLS_BACK
            if have != want or lost:
                bad += 1
                differences("in %s: %s (zones %s)" % (machine, name, ",".join(sorted(zones))),
                            have, want)
        print("%s: %d names" % (machine, len(got)))
    return bad, compared


def moments_kept(originals, export, exporter, series_too, machines):
    """Every event's reminders read from the export equal those read from
    the files it came from, on every computer: a zoned or UTC event must
    not become floating time. Floating events are the exporting computer's
    clock, so they are compared there only."""
    bad = compared = 0
    for machine in machines:
        want = expected(originals, machine)
        have = expected([export], machine)
        for name, (times, zoned, series) in want.items():
            if (not zoned and machine != exporter) or (series and not series_too):
                continue
            compared += 1
            if have.get(name, ([],))[0] != times:
                bad += 1
                differences("after export, in %s: %s" % (machine, name),
                            have.get(name, ([],))[0], times)
    return bad, compared


def khal_reads(export, originals, machines):
    """khal, another client, reads each one-off event of the export at the
    moment the original file reminds of it, on computers in other zones."""
    bad = compared = 0
    for machine in machines:
        with tempfile.TemporaryDirectory() as d:
            os.makedirs(os.path.join(d, "cfg", "khal"))
            os.makedirs(os.path.join(d, "cal"))
            with open(os.path.join(d, "cfg", "khal", "config"), "w") as c:
                c.write(KHAL_CONFIG % (os.path.join(d, "cal"), machine, machine))
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(d, "cfg"),
                       XDG_DATA_HOME=os.path.join(d, "data"), TZ=machine)
            res = subprocess.run(["khal", "printics", "-f", "{start}|{title}", export],
                                 env=env, capture_output=True, encoding="utf-8")
            if res.returncode != 0:
                print("khal failed: %s" % res.stderr)
                return 1, 1
            read = {}
            for line in res.stdout.splitlines():
                if "|" in line:
                    start, title = line.split("|", 1)
                    read[title] = start
        local = ZoneInfo(machine)
        for f in originals:
            for e in events(f):
                if "RRULE" in e or "RECURRENCE-ID" in e:
                    continue
                start = when(*e["DTSTART"][0])
                if not isinstance(start, dt.datetime) or start.tzinfo is None:
                    continue
                if (start + shift(e)).replace(tzinfo=None) < NOW - dt.timedelta(days=1):
                    continue  # past: not exported
                name = e["SUMMARY"][0][1]
                # The table keeps the moment of the reminder; the export
                # writes its event at that moment.
                want = (start + shift(e)).astimezone(local).strftime(FMT)
                compared += 1
                if read.get(name) != want:
                    bad += 1
                    print("DIFFERENT in khal on %s: %s at %s, the original at %s" % (
                        machine, name, read.get(name), want))
    return bad, compared


def exported(cli, files, before, exporter, d):
    """The files imported by the companion on a computer in the zone
    exporter (those of --before first, as an earlier state of the same
    calendars) and exported again."""
    env = dict(os.environ, TZ=exporter)
    env.pop("TABRINO_TABLE_PASSWORD", None)
    # The import and export at the moment the comparison starts from.
    fake = ["faketime", NOW.strftime("%Y-%m-%d %H:%M:%S")]
    table = os.path.join(d, exporter.replace("/", "-") + ".edb")
    for f in before + files:
        subprocess.run(fake + [cli, "--table", table, "import", f], env=env, check=True,
                       capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
    out = os.path.join(d, exporter.replace("/", "-") + ".ics")
    subprocess.run(fake + [cli, "--table", table, "export", out], env=env, check=True,
                   capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
    return out


def main():
    args = sys.argv[1:]
    probe, cli, before = args.pop(0), None, []
    while args[:1] in (["--cli"], ["--before"]):
        if args.pop(0) == "--cli":
            cli = args.pop(0)
        else:
            before.append(args.pop(0))
    files = args
    bad, compared = compare(probe, files, MACHINES)
    if cli:
        for exporter, series_too in EXPORTERS:
            with tempfile.TemporaryDirectory() as d:
                export = exported(cli, files, before, exporter, d)
                if series_too:
                    b, c = compare(probe, [export], MACHINES)
                    print("the companion's export of them in %s: %d names, %d different" % (
                        exporter, c, b))
                    bad, compared = bad + b, compared + c
                b, c = moments_kept(files, export, exporter, series_too, MACHINES)
                print("the export's moments in %s against the originals': %d names, %d different"
                      % (exporter, c, b))
                bad, compared = bad + b, compared + c
                b, c = khal_reads(export, files, ["Asia/Shanghai", "America/New_York"])
                print("khal's reading of the export's one-off events in %s: %d, %d different" % (
                    exporter, c, b))
                bad, compared = bad + b, compared + c
    print("%d comparisons with dateutil, zoneinfo and khal: %d different" % (compared, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
