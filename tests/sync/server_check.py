#!/usr/bin/python3
"""Two tables ("two computers") and a phone on one real calendar server.

Starts Debian's radicale on 127.0.0.1 (a free port, a temporary folder, an
htpasswd user), makes a calendar with python3-caldav (the independent
client, standing in for a phone), and drives the real tabrino-cli: what
the phone puts there arrives in both tables at the time zoneinfo gives,
what the tables send the phone reads back, deletions and deliveries travel
both ways, a second sync changes nothing, and a wrong password is refused
with exit 5 and nothing changed.

With --wine DIR the program is the Windows build under the Wine test
environment in DIR (WinHTTP and XmlLite), in a shorter round trip.

With --server xandikos the server is Debian's xandikos instead (which has
no logins of its own: the password step is left out).

usage: server_check.py [--wine DIR] [--server radicale|xandikos|cyrus] TABRINO-CLI
"""
import datetime as dt
import fcntl
import json
import os
import subprocess
import sys
import tempfile
import time
from collections import Counter
from zoneinfo import ZoneInfo

from dateutil import rrule as dateutil_rrule

import caldav
import icalendar
from servers import ahead, free_port, start_cyrus, start_radicale, unfolded

BERLIN_ZONE = """BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:STANDARD
DTSTART:19701025T030000
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
BEGIN:DAYLIGHT
DTSTART:19700329T020000
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
END:VTIMEZONE
"""


def phone_event(uid, summary, start, rule=None):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Phone//EN", BERLIN_ZONE.strip().replace("\n", "\r\n"),
             "BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20261201T000000Z",
             "DTSTART;TZID=Europe/Berlin:" + start.strftime("%Y%m%dT%H%M%S"),
             # An hour long, as phones write them (Cyrus refuses a timed
             # event without a length).
             "DTEND;TZID=Europe/Berlin:" + (start + dt.timedelta(hours=1)).strftime("%Y%m%dT%H%M%S"),
             "SUMMARY:" + summary]
    if rule:
        lines.append("RRULE:" + rule)
    lines += ["END:VEVENT", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


class Check:
    def __init__(self, cli, d, url, wine=None):
        self.cli, self.d, self.url, self.wine = cli, d, url, wine
        self.env = dict(os.environ, TABRINO_SYNC_PASSWORD="secret", TZ="Asia/Shanghai",
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TABRINO_TABLE_PASSWORD", None)
        self.failures = 0

    def run(self, table, *args, code=0, env=None):
        path = os.path.join(self.d, table)
        command = [self.cli, "--table", path]
        if self.wine:
            # Wine sees this computer's files on drive Z:.
            tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
            command = ["bash", os.path.join(tools, "wine-run.sh"), self.wine, self.cli,
                       "--table", "Z:" + path]
        res = subprocess.run(command + list(args), env=env or self.env, capture_output=True,
                             text=True, errors="replace", timeout=300)
        if res.returncode != code:
            self.fail("%s %s gave %d, not %d: %s %s" % (table, args, res.returncode, code,
                                                         res.stdout, res.stderr))
        return res

    def rows(self, table):
        out = self.run(table, "list", "--json").stdout
        return sorted((r["name"], r["start"]) for r in json.loads(out))

    def fail(self, what):
        self.failures += 1
        print("FAIL:", what)

    def expect(self, got, want, what):
        if got != want:
            self.fail("%s: got %s, want %s" % (what, got, want))


def start_server(kind, d, port):
    """The server and its calendar's address, once it answers."""
    if kind == "xandikos":
        server = subprocess.Popen(["xandikos", "-d", os.path.join(d, "x"), "--defaults",
                                   "-l", "127.0.0.1", "-p", str(port)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        url = "http://127.0.0.1:%d/user/calendars/calendar/" % port
        for _ in range(150):
            try:
                cal = caldav.DAVClient(url).calendar(url=url)
                cal.events()
                return server, cal
            except Exception:
                time.sleep(0.2)
        raise RuntimeError("xandikos did not start")
    if kind == "cyrus":
        server, principal = start_cyrus(d, port, free_port())
    else:
        server, principal = start_radicale(d, port)
    return server, principal.make_calendar(name="Tabrino", cal_id="tabrino")


def main():
    args = sys.argv[1:]
    wine, kind, probe = None, "radicale", None
    while args and args[0].startswith("--"):
        if args[0] == "--wine":
            wine = args[1]
        elif args[0] == "--server":
            kind = args[1]
        elif args[0] == "--probe":
            probe = args[1]
        args = args[2:]
    cli = args[0]
    with tempfile.TemporaryDirectory() as d:
        server, cal = start_server(kind, d, free_port())
        try:
            url = str(cal.url)
            c = Check(cli, d, url, wine)
            c.logins = kind in ("radicale", "cyrus")
            c.kind = kind
            if wine:
                return wine_round_trip(c, cal, url)
            rc = scenario(c, cal, url)
            if probe:
                shared_calendar(c, cal, probe)
                shared_series(c, cal, probe)
                print("shared calendar check: %d failures" % c.failures)
            return 1 if c.failures else rc
        finally:
            server.terminate()
            server.wait(timeout=30)


def rich_event(uid, summary, start, extra=""):
    """A meeting as a phone's calendar keeps it, reminding 15 and 5 minutes
    before."""
    stamp = "%Y%m%dT%H%M%SZ"
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20261201T000000Z\r\nSEQUENCE:3\r\nSTATUS:CONFIRMED\r\n"
            "DTSTART:%s\r\nDTEND:%s\r\nSUMMARY:%s\r\nLOCATION:Room 3\r\n"
            "DESCRIPTION:Quarterly figures\\, then the budget\r\n"
            "ORGANIZER;CN=Ann:mailto:ann@example.org\r\n"
            "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.org\r\n"
            "ATTENDEE;CN=Eve;PARTSTAT=TENTATIVE:mailto:eve@example.org\r\n"
            "CATEGORIES:Work,Board\r\nX-PHONE-COLOUR:teal\r\n%s"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:%s\r\nTRIGGER:-PT15M\r\n"
            "END:VALARM\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:%s\r\n"
            "TRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
            % (uid, start.strftime(stamp), (start + dt.timedelta(hours=1)).strftime(stamp),
               summary, extra, summary, summary))


def shared_calendar(c, cal, probe):
    """A calendar shared with a phone: a reminder dismisses, never deletes."""
    shared = cal.client.principal().make_calendar(name="shared", cal_id="shared")
    url = str(shared.url)
    now = dt.datetime.now(dt.timezone.utc).replace(second=0, microsecond=0)
    start = now + dt.timedelta(minutes=10)  # its first alarm is due now
    shared.save_event(rich_event("board@example.org", "Board meeting", start))
    # Dismissed on the phone (Thunderbird's way) after its alarm went off.
    acked = (now - dt.timedelta(minutes=1)).strftime("%Y%m%dT%H%M%SZ")
    shared.save_event(rich_event("call@example.org", "Call", start, "X-MOZ-LASTACK:%s\r\n" % acked))

    def text_of(uid):
        for e in shared.events() + shared.todos():
            if uid in e.data:
                return e.data
        return None

    def raised(table, *snooze):
        res = subprocess.run([probe] + list(snooze) + [os.path.join(c.d, table)], env=c.env,
                             capture_output=True, text=True, errors="replace", timeout=60)
        if res.returncode != 0:
            c.fail("the reminder check on %s gave %d: %s" % (table, res.returncode, res.stderr))
        return res.stdout.split("\n")[:-1]

    for table in ("s1.edb", "s2.edb"):
        c.run(table, "sync", "--url", url, "--user", "alice")
        c.expect([n for n, _ in c.rows(table)], ["Board meeting"],
                 "a phone's events, one dismissed there (%s)" % table)
    before = unfolded(text_of("board@example.org"))
    c.expect(raised("s1.edb"), ["Board meeting"], "the reminder delivered on the first computer")
    out = c.run("s1.edb", "sync").stdout
    c.expect(out.strip().splitlines()[-1],
             "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
             "0 left alone, 1 dismissed there", "the sync after the reminder")
    after = text_of("board@example.org")
    if after is None:
        c.fail("the event was deleted on the server after its reminder")
        return
    gained = [l for l in unfolded(after) if l not in before]
    lost = [l for l in before if l not in unfolded(after)]
    c.expect((lost, sorted(l.split(":")[0] for l in gained)),
             ([], ["ACKNOWLEDGED", "ACKNOWLEDGED", "X-MOZ-LASTACK"]),
             "the phone's event after the reminder: only its dismissal is new")
    # As a calendar program reads it: every alarm dismissed, at one moment.
    event = icalendar.Calendar.from_ical(after).walk("VEVENT")[0]
    # (This icalendar knows neither property: their values are read as
    # the UTC date-times both are.)
    at = lambda v: icalendar.vDatetime.from_ical(str(v))
    moments = {at(a.get("ACKNOWLEDGED")) for a in event.walk("VALARM")}
    moments.add(at(event.get("X-MOZ-LASTACK")))
    c.expect(len(moments) == 1 and abs(moments.pop() - now) < dt.timedelta(minutes=5), True,
             "the dismissal's moment")
    # The second computer follows: the reminder leaves its list unraised.
    out = c.run("s2.edb", "sync").stdout
    c.expect((c.rows("s2.edb"), raised("s2.edb")), ([], []), "the second computer after it")
    for table in ("s1.edb", "s2.edb"):
        out = c.run(table, "sync").stdout
        c.expect(out.strip().splitlines()[-1],
                 "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
                 "0 left alone", "a sync with nothing changed after it (%s)" % table)
    c.expect(text_of("board@example.org"), after, "the event after more syncs")
    # Snoozed here for five minutes: no new event anywhere; the same one
    # gets a snooze alarm and keeps its time, and the second computer
    # reminds at the snoozed time.
    start = now + dt.timedelta(minutes=10)
    shared.save_event(rich_event("standup@example.org", "Standup", start))
    for table in ("s1.edb", "s2.edb"):
        c.run(table, "sync")
    before = unfolded(text_of("standup@example.org"))
    c.expect(raised("s1.edb", "--snooze", "5"), ["Standup"], "the reminder snoozed")
    c.run("s1.edb", "sync")
    after = unfolded(text_of("standup@example.org"))
    name = lambda l: l.split(":")[0].split(";")[0]
    c.expect(([l for l in before if l not in after],
              sorted(set(name(l) for l in after if l not in before))),
             ([], ["ACKNOWLEDGED", "DESCRIPTION", "RELATED-TO", "TRIGGER", "UID",
                   "X-MOZ-LASTACK", "X-MOZ-SNOOZE-TIME"]), "the phone's event after a snooze")
    c.expect(len(shared.events()), 3, "events on the server after the snooze")
    c.run("s2.edb", "sync")
    c.expect(dict(c.rows("s2.edb")).get("Standup"), dict(c.rows("s1.edb")).get("Standup"),
             "the second computer reminds at the snoozed time")
    standup = icalendar.Calendar.from_ical(text_of("standup@example.org")).walk("VEVENT")[0]
    c.expect(standup["DTSTART"].dt, start, "the snoozed event's own time")
    for table in ("s1.edb", "s2.edb"):
        out = c.run(table, "sync").stdout
        c.expect(out.strip().splitlines()[-1],
                 "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
                 "0 left alone", "a sync with nothing changed after the snooze (%s)" % table)

    # Changed here: only the lines the change owns differ on the server.
    later = now + dt.timedelta(days=2)
    day = (now + dt.timedelta(days=5)).strftime("%Y%m%d")
    next_day = (now + dt.timedelta(days=6)).strftime("%Y%m%d")
    shared.save_event(rich_event("review@example.org", "Review", later))
    shared.save_event("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VTODO\r\n"
                      "UID:rent@example.org\r\nDTSTAMP:20261201T000000Z\r\nDUE:%s\r\n"
                      "SUMMARY:Pay rent\r\nPRIORITY:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"
                      % later.strftime("%Y%m%dT%H%M%SZ"))
    shared.save_event("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
                      "UID:trip@example.org\r\nDTSTAMP:20261201T000000Z\r\n"
                      "DTSTART;VALUE=DATE:%s\r\nDTEND;VALUE=DATE:%s\r\nSUMMARY:Trip\r\n"
                      "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % (day, next_day))
    c.run("s1.edb", "sync")
    # (python3-caldav counts SEQUENCE up itself as it saves.)
    sequence = int(icalendar.Calendar.from_ical(text_of("review@example.org"))
                   .walk("VEVENT")[0]["SEQUENCE"])

    def changed_by(uid, *args):
        before = unfolded(text_of(uid))
        c.run("s1.edb", "edit", *args)
        c.run("s1.edb", "sync")
        after = unfolded(text_of(uid))
        # DTSTAMP is renewed, to the same second when two changes come in one.
        name = lambda l: l.split(":")[0].split(";")[0]
        return (sorted(name(l) for l in before if l not in after and name(l) != "DTSTAMP"),
                sorted(name(l) for l in after if l not in before and name(l) != "DTSTAMP"))

    owned = ["DESCRIPTION", "DESCRIPTION", "SEQUENCE", "SUMMARY"]
    c.expect(changed_by("review@example.org", "Review", "--name", "Review (room 5)"),
             (owned, owned), "a rename's lines")
    reminder = dict(c.rows("s1.edb"))["Review (room 5)"]
    hour_later = (dt.datetime.fromisoformat(reminder) + dt.timedelta(hours=1))
    moved = ["DTEND", "DTSTART", "SEQUENCE"]
    c.expect(changed_by("review@example.org", "Review (room 5)", "--new-time",
                        hour_later.strftime("%Y-%m-%d %H:%M")), (moved, moved), "a new time's lines")
    review = icalendar.Calendar.from_ical(text_of("review@example.org")).walk("VEVENT")[0]
    c.expect((review["DTSTART"].dt, review["DTEND"].dt, str(review["SUMMARY"]),
              len(review.walk("VALARM")), int(review["SEQUENCE"])),
             (later + dt.timedelta(hours=1), later + dt.timedelta(hours=2), "Review (room 5)", 2,
              sequence + 2),
             "the phone reads the meeting an hour later, its alarms as they were")
    c.expect(changed_by("rent@example.org", "Pay rent", "--name", "Pay the rent"),
             (["SUMMARY"], ["SEQUENCE", "SUMMARY"]), "a to-do renamed")
    c.expect("BEGIN:VTODO" in text_of("rent@example.org"), True, "a to-do stays a to-do")
    trip = dict(c.rows("s1.edb"))["Trip"]
    c.expect(changed_by("trip@example.org", "Trip", "--new-time",
                        (dt.datetime.fromisoformat(trip) + dt.timedelta(days=1))
                        .strftime("%Y-%m-%d %H:%M")),
             (["DTEND", "DTSTART"], ["DTEND", "DTSTART", "SEQUENCE"]),
             "a whole-day event moved a day")
    trip = icalendar.Calendar.from_ical(text_of("trip@example.org")).walk("VEVENT")[0]
    c.expect((trip["DTSTART"].dt.strftime("%Y%m%d"), trip["DTEND"].dt.strftime("%Y%m%d"),
              isinstance(trip["DTSTART"].dt, dt.datetime)),
             (next_day, (now + dt.timedelta(days=7)).strftime("%Y%m%d"), False),
             "the whole-day event a day later, still whole-day")

    # Only a deletion by the user deletes on the server.
    c.run("s1.edb", "add", "mine", ahead("2027-06-01 9:00"))
    c.run("s1.edb", "sync")
    c.run("s1.edb", "delete", "mine")
    out = c.run("s1.edb", "sync").stdout
    c.expect(out.strip().splitlines()[-1],
             "0 sent, 0 received, 0 deleted here, 1 deleted there, 0 conflicts kept, "
             "0 left alone", "a schedule the user deleted")
    c.expect(sorted(str(e.icalendar_instance.walk("VEVENT")[0]["SUMMARY"])
                    for e in shared.events() if "VEVENT" in e.data),
             ["Board meeting", "Call", "Review (room 5)", "Standup", "Trip"],
             "the shared calendar at the end")


def zoned_series(uid, summary, first):
    """A weekly meeting a phone keeps in Berlin's zone, its second
    occurrence excluded, its third moved a day and two hours later, its
    fourth cancelled; each reminds 10 minutes before."""
    f = "%Y%m%dT%H%M%S"
    week = dt.timedelta(weeks=1)
    half = dt.timedelta(minutes=30)
    moved_from, moved_to = first + 2 * week, first + 2 * week + dt.timedelta(days=1, hours=2)
    cancelled = first + 3 * week
    z = ";TZID=Europe/Berlin:"
    alarm = ["BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:" + summary, "TRIGGER:-PT10M",
             "END:VALARM"]
    lines = (["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Phone//EN"] +
             BERLIN_ZONE.strip().split("\n") +
             ["BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20261201T000000Z", "SEQUENCE:1",
              "DTSTART" + z + first.strftime(f), "DTEND" + z + (first + half).strftime(f),
              "RRULE:FREQ=WEEKLY", "EXDATE" + z + (first + week).strftime(f),
              "SUMMARY:" + summary, "LOCATION:Room 2", "DESCRIPTION:Plans for the week",
              "ATTENDEE;CN=Bob:mailto:bob@example.org", "X-PHONE-COLOUR:blue"] + alarm +
             ["END:VEVENT",
              "BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20261201T000000Z",
              "RECURRENCE-ID" + z + moved_from.strftime(f), "DTSTART" + z + moved_to.strftime(f),
              "DTEND" + z + (moved_to + half).strftime(f), "SUMMARY:" + summary,
              "LOCATION:Room 4"] + alarm +
             ["END:VEVENT",
              "BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20261201T000000Z",
              "RECURRENCE-ID" + z + cancelled.strftime(f), "DTSTART" + z + cancelled.strftime(f),
              "DTEND" + z + (cancelled + half).strftime(f), "SUMMARY:" + summary,
              "STATUS:CANCELLED", "END:VEVENT", "END:VCALENDAR"])
    return "\r\n".join(lines) + "\r\n"


def series_reminders(text, count, after):
    """The next reminders of a series as dateutil and zoneinfo count them
    from the server's text (its rule, exclusions, moved and cancelled
    occurrences), in Shanghai's local time (the tables' TZ), from after on."""
    berlin, shanghai = ZoneInfo("Europe/Berlin"), ZoneInfo("Asia/Shanghai")
    events = icalendar.Calendar.from_ical(text).walk("VEVENT")
    master = [e for e in events if "RECURRENCE-ID" not in e][0]
    naive = lambda v: v.dt.replace(tzinfo=None)
    replaced = {naive(e["RECURRENCE-ID"]): e for e in events if "RECURRENCE-ID" in e}
    excluded = set()
    for x in (master.get("EXDATE") if isinstance(master.get("EXDATE"), list)
              else [master.get("EXDATE")] if master.get("EXDATE") else []):
        excluded.update(naive(d) for d in x.dts)
    rule = dateutil_rrule.rrulestr(master["RRULE"].to_ical().decode(), dtstart=naive(master["DTSTART"]))
    out = []
    for n, t in enumerate(rule):
        if n > 60 or len(out) >= count + 4:
            break
        if t in excluded:
            continue
        if t in replaced:
            if str(replaced[t].get("STATUS", "")) == "CANCELLED":
                continue
            t = naive(replaced[t]["DTSTART"])
        out.append(t.replace(tzinfo=berlin).astimezone(shanghai).replace(tzinfo=None)
                   - dt.timedelta(minutes=10))
    out = sorted(t for t in out if t >= after)
    return [t.strftime("%Y-%m-%dT%H:%M:%S") for t in out[:count]]


def shared_series(c, cal, probe):
    """A phone's zoned series with an excluded, a moved and a cancelled
    occurrence: both computers remind as the phone counts it, and a
    reminder, a rename and a new time here write only their own lines."""
    shared = cal.client.principal().make_calendar(name="series", cal_id="series")
    url = str(shared.url)
    berlin, shanghai = ZoneInfo("Europe/Berlin"), ZoneInfo("Asia/Shanghai")
    now = dt.datetime.now(dt.timezone.utc).replace(second=0, microsecond=0)
    # Its first reminder a minute ago: due at once, whatever the seconds of
    # this minute (or a small step of the clock) are.
    first = (now + dt.timedelta(minutes=9)).astimezone(berlin).replace(tzinfo=None)
    shared.save_event(zoned_series("weekly@example.org", "Weekly sync", first))
    local_now = now.astimezone(shanghai).replace(tzinfo=None)

    def text():
        return [e for e in shared.events() if "weekly@example.org" in e.data][0].data

    def follow(table, count=4):
        res = subprocess.run([probe, "--follow", str(count), os.path.join(c.d, table)], env=c.env,
                             capture_output=True, text=True, errors="replace", timeout=60)
        return dict(l.split("|") for l in res.stdout.splitlines())

    def raised(table):
        res = subprocess.run([probe, os.path.join(c.d, table)], env=c.env, capture_output=True,
                             text=True, errors="replace", timeout=60)
        if res.returncode != 0:
            c.fail("the reminder check on %s gave %d: %s" % (table, res.returncode, res.stderr))
        return res.stdout.split("\n")[:-1]

    name = lambda l: l.split(":")[0].split(";")[0]

    def differ(before, after):
        # As many of each line as there were: the occurrences repeat lines.
        lost, gained = Counter(before) - Counter(after), Counter(after) - Counter(before)
        return (sorted(name(l) for l in lost.elements() if name(l) != "DTSTAMP"),
                sorted(name(l) for l in gained.elements() if name(l) != "DTSTAMP"))

    for table in ("s3.edb", "s4.edb"):
        c.run(table, "sync", "--url", url, "--user", "alice")
        want = series_reminders(text(), 4, local_now - dt.timedelta(minutes=2))
        c.expect(follow(table), {"Weekly sync": ",".join(want)},
                 "the series' reminders as the phone counts them (%s)" % table)
    # (a) Reminded on the first computer: dismissed on the server, nothing
    # else changed; the second computer moves on to the moved occurrence.
    before = unfolded(text())
    c.expect(raised("s3.edb"), ["Weekly sync"], "the series' first reminder")
    c.run("s3.edb", "sync")
    after = unfolded(text())
    lost, gained = differ(before, after)
    c.expect((lost, sorted(set(gained))), ([], ["ACKNOWLEDGED", "X-MOZ-LASTACK"]),
             "the series after its reminder: only its dismissal is new")
    c.run("s4.edb", "sync")
    c.expect(raised("s4.edb"), [], "the second computer after the dismissal")
    want = series_reminders(text(), 4, local_now + dt.timedelta(minutes=1))
    for table in ("s3.edb", "s4.edb"):
        c.expect(follow(table), {"Weekly sync": ",".join(want)},
                 "the series after its dismissal (%s)" % table)

    # (c) Renamed here: the series' own summary and its alarm's words.
    before = unfolded(text())
    c.run("s3.edb", "edit", "Weekly sync", "--name", "Weekly sync (room 2)")
    c.run("s3.edb", "sync")
    owned = ["DESCRIPTION", "SEQUENCE", "SUMMARY"]
    c.expect(differ(before, unfolded(text())), (owned, owned), "a series renamed")
    # (d) An hour earlier here: the whole series moves, its exclusion and
    # its moved and cancelled occurrences with it, nothing else.
    before = unfolded(text())
    due = follow("s3.edb")["Weekly sync (room 2)"].split(",")[0]
    later = dt.datetime.fromisoformat(due) - dt.timedelta(hours=1)
    c.run("s3.edb", "edit", "Weekly sync (room 2)", "--new-time", later.strftime("%Y-%m-%d %H:%M"))
    c.run("s3.edb", "sync")
    moved = sorted(["DTSTART", "DTEND", "EXDATE", "SEQUENCE"] +
                   ["RECURRENCE-ID", "DTSTART", "DTEND"] * 2)
    c.expect(differ(before, unfolded(text())), (moved, moved), "a series an hour earlier")
    c.run("s4.edb", "sync")
    want = series_reminders(text(), 4, local_now + dt.timedelta(minutes=1))
    for table in ("s3.edb", "s4.edb"):
        c.expect(follow(table), {"Weekly sync (room 2)": ",".join(want)},
                 "the series an hour earlier (%s)" % table)
    for table in ("s3.edb", "s4.edb"):
        out = c.run(table, "sync").stdout
        c.expect(out.strip().splitlines()[-1],
                 "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
                 "0 left alone", "a sync with nothing changed after the series (%s)" % table)
    c.expect(len([e for e in shared.events() if "VEVENT" in e.data]), 1,
             "one series on the server at the end")

    # (b) A series' reminder snoozed here: the series' own event gets the
    # snooze, no event is added, and the second computer reminds at the
    # snoozed time besides following the series. Snoozed again there and
    # reminded, it is dismissed on the server and leaves the first table.
    now = dt.datetime.now(dt.timezone.utc).replace(second=0, microsecond=0)
    first = (now + dt.timedelta(minutes=9)).astimezone(berlin).replace(tzinfo=None)
    shared.save_event(zoned_series("pills@example.org", "Pills", first))
    pills = lambda: [e for e in shared.events() if "pills@example.org" in e.data][0].data
    for table in ("s3.edb", "s4.edb"):
        c.run(table, "sync")
    before = unfolded(pills())
    res = subprocess.run([probe, "--snooze", "5", os.path.join(c.d, "s3.edb")], env=c.env,
                         capture_output=True, text=True, errors="replace", timeout=60)
    c.expect(res.stdout.split("\n")[:-1], ["Pills"], "the series' reminder snoozed")
    out = c.run("s3.edb", "sync").stdout
    c.expect(out.strip().splitlines()[-1],
             "1 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
             "0 left alone", "the sync of the series' snooze")
    lost, gained = differ(before, unfolded(pills()))
    c.expect((lost, sorted(set(gained))),
             ([], ["ACKNOWLEDGED", "ACTION", "BEGIN", "DESCRIPTION", "END", "RELATED-TO",
                   "TRIGGER", "UID", "X-MOZ-LASTACK", "X-MOZ-SNOOZE-TIME"]),
             "the series after a snooze: only its dismissal and the snooze are new")
    master = [e for e in icalendar.Calendar.from_ical(pills()).walk("VEVENT")
              if "RECURRENCE-ID" not in e][0]
    snoozed_to = icalendar.vDatetime.from_ical(str(master.get("X-MOZ-SNOOZE-TIME")))
    c.expect(abs(snoozed_to - (now + dt.timedelta(minutes=5))) <= dt.timedelta(minutes=1), True,
             "the snooze's moment on the series' event")
    c.expect(len([e for e in shared.events() if "VEVENT" in e.data]), 2,
             "no event added for the snooze")
    c.run("s4.edb", "sync")
    c.expect(raised("s4.edb"), [], "the second computer before the snoozed time")
    pills_rows = lambda t: [r for r in c.rows(t) if r[0] == "Pills"]
    c.expect(pills_rows("s4.edb"), pills_rows("s3.edb"),
             "the second computer reminds at the snoozed time and follows the series")
    snoozed_here = snoozed_to.astimezone(shanghai).strftime("%Y-%m-%dT%H:%M")
    c.expect(sorted(r[1][:16] for r in pills_rows("s4.edb"))[0], snoozed_here,
             "the snooze's time on the second computer")
    # The second computer moves the snooze to now and reminds of it.
    c.run("s4.edb", "edit", "--uid", "pills@example.org#snoozed", "--new-time",
          dt.datetime.now(shanghai).strftime("%Y-%m-%d %H:%M"))
    c.run("s4.edb", "sync")
    c.expect(raised("s4.edb"), ["Pills"], "the snooze reminded on the second computer")
    c.run("s4.edb", "sync")
    c.run("s3.edb", "sync")
    for table in ("s3.edb", "s4.edb"):
        c.expect(len(pills_rows(table)), 1, "the series alone after its snooze (%s)" % table)
        out = c.run(table, "sync").stdout
        c.expect(out.strip().splitlines()[-1],
                 "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
                 "0 left alone", "a sync with nothing changed after the snooze (%s)" % table)
    event = icalendar.Calendar.from_ical(pills()).walk("VEVENT")[0]
    at = lambda v: icalendar.vDatetime.from_ical(str(event.get(v)))
    c.expect(at("X-MOZ-SNOOZE-TIME") <= at("X-MOZ-LASTACK"), True,
             "the snooze dismissed on the server")
    c.expect(len([e for e in shared.events() if "VEVENT" in e.data]), 2,
             "two series on the server at the end")


def scenario(c, cal, url):
    shanghai, berlin = ZoneInfo("Asia/Shanghai"), ZoneInfo("Europe/Berlin")
    local = lambda t: t.replace(tzinfo=berlin).astimezone(shanghai).strftime("%Y-%m-%dT%H:%M:%S")
    meeting = ahead(dt.datetime(2027, 7, 6, 10, 0))
    cal.save_event(phone_event("phone-1@example.org", "Team call (phone)", meeting,
                               "FREQ=WEEKLY;BYDAY=TU"))
    cal.save_event(phone_event("phone-2@example.org", "Dentist", ahead(dt.datetime(2027, 3, 2, 15, 30))))

    c.run("one.edb", "add", "开会", ahead("2027-01-08 9:30"))
    c.run("one.edb", "add", "吃药", ahead("2027-01-05 8:00"), "--repeat", "daily")
    out = c.run("one.edb", "sync", "--url", url, "--user", "alice").stdout
    c.expect(out.strip().splitlines()[-1],
             "2 sent, 2 received, 0 deleted here, 0 deleted there, 0 conflicts kept, 0 left alone",
             "first sync")
    # The phone's events at the times zoneinfo gives for a computer in Shanghai.
    want_one = sorted([("开会", ahead("2027-01-08T09:30:00")), ("吃药", ahead("2027-01-05T08:00:00")),
                       ("Team call (phone)", local(meeting)),
                       ("Dentist", local(ahead(dt.datetime(2027, 3, 2, 15, 30))))])
    c.expect(c.rows("one.edb"), want_one, "the table after the first sync")
    # What the table sent, as the phone reads it.
    sent = {}
    for e in cal.events():
        v = e.icalendar_instance.walk("VEVENT")[0]
        sent[str(v["SUMMARY"])] = v["DTSTART"].dt.replace(tzinfo=None) \
            if isinstance(v["DTSTART"].dt, dt.datetime) else v["DTSTART"].dt
    c.expect(sent.get("开会"), ahead(dt.datetime(2027, 1, 8, 9, 30)), "the phone reads 开会")
    c.expect(len(sent), 4, "events on the server")

    # The second computer starts from the server; nothing is doubled.
    c.run("two.edb", "sync", "--url", url, "--user", "alice")
    c.expect(c.rows("two.edb"), want_one, "the second computer")
    for table in ("one.edb", "two.edb"):
        out = c.run(table, "sync").stdout
        c.expect(out.strip().splitlines()[-1],
                 "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
                 "0 left alone", "a sync with nothing changed (%s)" % table)

    # The phone renames its meeting, the second computer deletes 开会, the
    # first adds one: after both sync twice, all three agree.
    for e in cal.events():
        if "phone-1" in e.data:
            e.data = e.data.replace("Team call (phone)", "Team call (room 3)")
            e.save()
    c.run("two.edb", "delete", "开会")
    c.run("one.edb", "add", "理发", ahead("2027-01-09 10:00"))
    for _ in range(2):
        c.run("one.edb", "sync")
        c.run("two.edb", "sync")
    want = sorted([("吃药", ahead("2027-01-05T08:00:00")), ("理发", ahead("2027-01-09T10:00:00")),
                   ("Team call (room 3)", local(meeting)),
                   ("Dentist", local(ahead(dt.datetime(2027, 3, 2, 15, 30))))])
    c.expect(c.rows("one.edb"), want, "the first computer after the changes")
    c.expect(c.rows("two.edb"), want, "the second computer after the changes")
    c.expect(sorted(str(e.icalendar_instance.walk("VEVENT")[0]["SUMMARY"]) for e in cal.events()),
             sorted(n for n, _ in want), "the server after the changes")

    # A third computer given the server's address only finds the calendar.
    root = url.split("/", 3)
    out = c.run("three.edb", "sync", "--url", root[0] + "//" + root[2] + "/", "--user",
                "alice").stdout
    c.expect(c.rows("three.edb"), c.rows("one.edb"), "a table synced from the server's root")
    settings = open(os.path.join(c.d, "Tabrino.ini")).read()
    if "url=" + url not in settings:
        c.fail("the calendar found is not kept: " + settings)

    # Two tables of one folder on two calendars: a plain sync of each keeps
    # to its own, and a table never synced is asked for the address.
    second = cal.client.principal().make_calendar(name="second", cal_id="second")
    c.run("four.edb", "add", "only four", ahead("2027-02-01 9:00"))
    c.run("four.edb", "sync", "--url", str(second.url), "--user", "alice")
    c.run("one.edb", "sync")
    c.run("four.edb", "sync")
    c.expect(c.rows("four.edb"), [("only four", ahead("2027-02-01T09:00:00"))],
             "the table of the second calendar")
    c.expect(sorted(str(e.icalendar_instance.walk("VEVENT")[0]["SUMMARY"])
                    for e in second.events()), ["only four"], "the second calendar")
    c.expect(any("only four" in e.data for e in cal.events()), False,
             "the first calendar after both synced")
    c.run("five.edb", "sync", code=1)

    # An event the phone keeps that the table cannot (it is over): left
    # alone on the server, told at the first sync that sees it and again
    # only once it changes.
    cal.save_event(phone_event("past@example.org", "Old party", dt.datetime(2020, 5, 1, 20, 0)))
    told = lambda out: [l for l in out.splitlines() if l.startswith("left alone on the server")]
    out = c.run("one.edb", "sync").stdout
    c.expect((len(told(out)), out.strip().splitlines()[-1].endswith("1 left alone")), (1, True),
             "an event that cannot be kept, the first time: " + out)
    out = c.run("one.edb", "sync").stdout
    c.expect((told(out), out.strip().splitlines()[-1].endswith("0 left alone")), ([], True),
             "the same event at the next sync: " + out)
    for e in cal.events():
        if "past@example.org" in e.data:
            e.data = e.data.replace("Old party", "Old party (photos)")
            e.save()
    c.expect(len(told(c.run("one.edb", "sync").stdout)), 1, "the event once it changed")
    c.expect(any("Old party (photos)" in e.data for e in cal.events()), True,
             "the event left on the server")

    # Pointed at another calendar, the table's schedules go there; the state
    # of the first calendar is not taken for deletions in the second.
    before = c.rows("one.edb")
    other = cal.client.principal().make_calendar(name="other", cal_id="other")
    if c.kind == "cyrus":
        # Cyrus keeps a UID in one calendar of a user only, and refuses the
        # copy (403, no-uid-conflict): the sync fails and says so.
        res = c.run("one.edb", "sync", "--url", str(other.url), code=5)
        c.expect("HTTP 403" in res.stderr, True, "the copy refused: " + res.stderr)
        c.expect(len(other.events()), 0, "nothing sent to the other calendar")
    else:
        c.run("one.edb", "sync", "--url", str(other.url))
        c.expect(len(other.events()), len(before), "schedules sent to the other calendar")
    c.expect(c.rows("one.edb"), before, "the table after a sync with another calendar")
    # Back: compared afresh, all the same (the old party told again).
    out = c.run("one.edb", "sync", "--url", url).stdout
    c.expect(out.strip().splitlines()[-1],
             "0 sent, 0 received, 0 deleted here, 0 deleted there, 0 conflicts kept, "
             "1 left alone", "back to the first calendar")

    # Another sync of the same table under way (its lock held): this one
    # waits a moment, then says so and does nothing.
    with open(os.path.join(c.d, "one.edb.sync-lock"), "a+b") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 1 << 62, os.SEEK_SET)
        res = c.run("one.edb", "sync", code=2)
        if "another sync" not in res.stderr:
            c.fail("a second sync at once says: " + res.stderr)
        fcntl.lockf(lock, fcntl.LOCK_UN, 1, 1 << 62, os.SEEK_SET)
    c.run("one.edb", "sync")

    # Two schedules of one name and time are two events: the phone deletes
    # the second, and the second goes here, the first stays (and stays on
    # the server at the next sync). The server is then as it was before the
    # twins' sync, which a server whose token stands for its content
    # (xandikos) answers with the token of then.
    c.run("one.edb", "add", "同名", ahead("2027-02-01 10:00"))
    c.run("one.edb", "add", "同名", ahead("2027-02-01 10:00"))
    c.run("one.edb", "sync")
    twins = [r["uid"] for r in json.loads(c.run("one.edb", "list", "--json").stdout)
             if r["name"] == "同名"]
    c.expect(len(twins), 2, "two schedules of one name and time")
    for e in cal.events():
        if str(e.icalendar_instance.walk("VEVENT")[0]["UID"]) == twins[1]:
            e.delete()
    res = c.run("one.edb", "sync", "--report=json")
    report = json.loads(res.stdout)
    c.expect((report["failure"], report["deletedHere"], report["deletedThere"]),
             ("none", 1, 0), "the phone's deletion of one of two alike: " + res.stdout)
    left = [r["uid"] for r in json.loads(c.run("one.edb", "list", "--json").stdout)
            if r["name"] == "同名"]
    c.expect(left, twins[:1], "the schedule left of two alike")
    c.run("one.edb", "sync")
    uids = [str(e.icalendar_instance.walk("VEVENT")[0]["UID"]) for e in cal.events()]
    c.expect((twins[0] in uids, twins[1] in uids), (True, False), "the twins on the server")

    # The result for the program that started the sync: one line of JSON,
    # its kind whatever the words.
    with open(os.path.join(c.d, "one.edb.sync-lock"), "a+b") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 1 << 62, os.SEEK_SET)
        res = c.run("one.edb", "sync", "--report=json", code=2)
        c.expect(json.loads(res.stdout)["failure"], "another-sync", "a report beside another sync")
        fcntl.lockf(lock, fcntl.LOCK_UN, 1, 1 << 62, os.SEEK_SET)

    # A wrong password: exit 5, the reason, and the table as it was.
    if c.logins:
        res = c.run("one.edb", "sync", "--report=json", code=5,
                    env=dict(c.env, TABRINO_SYNC_PASSWORD="wrong"))
        c.expect((json.loads(res.stdout)["failure"], res.stderr), ("login-refused", ""),
                 "the report of a refused login")
        before = open(os.path.join(c.d, "one.edb"), "rb").read()
        bad = dict(c.env, TABRINO_SYNC_PASSWORD="wrong")
        res = c.run("one.edb", "sync", code=5, env=bad)
        if "refused the user name or password" not in res.stderr:
            c.fail("a wrong password says: " + res.stderr)
        c.expect(open(os.path.join(c.d, "one.edb"), "rb").read() == before, True,
                 "the table after a refused sync")
    # Plain HTTP to another computer is refused before anything is sent.
    c.run("one.edb", "sync", "--url", "http://calendar.example.org/x/", code=1)
    print("sync check: %d failures" % c.failures)
    return 1 if c.failures else 0


def wine_round_trip(c, cal, url):
    """The Windows transport: one schedule each way, then a deletion."""
    cal.save_event(phone_event("phone-1@example.org", "Dentist", ahead(dt.datetime(2027, 3, 2, 15, 30))))
    c.run("w.edb", "add", "meeting", ahead("2027-01-08 9:30"))
    out = c.run("w.edb", "sync", "--url", url, "--user", "alice").stdout
    c.expect(out.strip().splitlines()[-1],
             "1 sent, 1 received, 0 deleted here, 0 deleted there, 0 conflicts kept, 0 left alone",
             "the Windows build's first sync")
    berlin, shanghai = ZoneInfo("Europe/Berlin"), ZoneInfo("Asia/Shanghai")
    dentist = ahead(dt.datetime(2027, 3, 2, 15, 30)).replace(tzinfo=berlin).astimezone(shanghai)
    c.expect(c.rows("w.edb"), sorted([("meeting", ahead("2027-01-08T09:30:00")),
                                      ("Dentist", dentist.strftime("%Y-%m-%dT%H:%M:%S"))]),
             "the Windows build's table")
    names = sorted(str(e.icalendar_instance.walk("VEVENT")[0]["SUMMARY"]) for e in cal.events())
    c.expect(names, ["Dentist", "meeting"], "the server after the Windows build's sync")
    c.run("w.edb", "delete", "meeting")
    out = c.run("w.edb", "sync").stdout
    c.expect(out.strip().splitlines()[-1],
             "0 sent, 0 received, 0 deleted here, 1 deleted there, 0 conflicts kept, 0 left alone",
             "the Windows build's deletion")
    c.expect(len(cal.events()), 1, "events left on the server")
    print("sync check (Windows build): %d failures" % c.failures)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
