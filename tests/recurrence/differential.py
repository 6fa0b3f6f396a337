#!/usr/bin/python3
"""Compares the recurrence engine with python-dateutil's rrule.

Random rules (seeded, so every run checks the same ones) over FREQ, INTERVAL,
COUNT, UNTIL, BYMONTH, BYWEEKNO, BYYEARDAY, BYMONTHDAY (negative too), BYDAY
with ordinals, BYSETPOS and WKST, starts on month ends and leap days among
others, and random moments: the first occurrence after each moment must be
the same. Rules the standard forbids are not generated; nor are BYDAY lists
mixing numbered and plain weekdays, where dateutil keeps only the days both
kinds name, against the standard (the engine keeps the days either names).

usage: differential.py PROBE [CASES]
"""
import random
import signal
import subprocess
import sys
from datetime import datetime, timedelta

from dateutil.rrule import rrulestr

DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
FREQS = ["DAILY", "WEEKLY", "MONTHLY", "YEARLY"]


def random_start(rng):
    special = [(2024, 2, 29), (2023, 1, 31), (2024, 12, 31), (2025, 3, 30), (2020, 2, 29),
               (2026, 10, 31), (2027, 1, 1), (2021, 1, 3), (2026, 12, 28)]
    if rng.random() < 0.3:
        y, m, d = rng.choice(special)
    else:
        y, m, d = rng.randint(2018, 2030), rng.randint(1, 12), rng.randint(1, 28)
    return datetime(y, m, d, rng.randint(0, 23), rng.choice([0, 15, 30, 45]), 0)


def random_rule(rng, start):
    freq = rng.choice(FREQS)
    parts = ["FREQ=" + freq]
    if rng.random() < 0.4:
        parts.append("INTERVAL=%d" % rng.choice([2, 3, 4, 5, 7]))
    end = rng.random()
    if end < 0.25:
        parts.append("COUNT=%d" % rng.randint(1, 40))
    elif end < 0.45:
        until = start + timedelta(days=rng.randint(0, 2000), hours=rng.randint(0, 23))
        parts.append("UNTIL=" + until.strftime("%Y%m%dT%H%M%S"))
    yearly, monthly = freq == "YEARLY", freq == "MONTHLY"
    if rng.random() < 0.35:
        parts.append("BYMONTH=" + ",".join(str(m) for m in sorted(rng.sample(range(1, 13), rng.randint(1, 4)))))
    weekno = yearly and rng.random() < 0.25
    if weekno:
        weeks = rng.sample([1, 2, 10, 20, 26, 52, 53, -1, -2, -53], rng.randint(1, 3))
        parts.append("BYWEEKNO=" + ",".join(map(str, weeks)))
    if yearly and rng.random() < 0.2:
        days = rng.sample([1, 2, 59, 60, 100, 200, 365, 366, -1, -2, -365, -366], rng.randint(1, 3))
        parts.append("BYYEARDAY=" + ",".join(map(str, days)))
    if freq != "WEEKLY" and rng.random() < 0.35:
        days = rng.sample([1, 2, 15, 28, 29, 30, 31, -1, -2, -28, -31], rng.randint(1, 3))
        parts.append("BYMONTHDAY=" + ",".join(map(str, days)))
    if rng.random() < 0.45:
        numbered = (yearly or monthly) and not weekno and rng.random() < 0.5
        chosen = rng.sample(DAYS, rng.randint(1, 4))
        if numbered:
            within_year = yearly and "BYMONTH=" not in ";".join(parts)
            ords = [1, 2, 3, 4, -1, -2] + ([5, 10, 20, 52, -10, -52] if within_year else [5, -5])
            items = ["%d%s" % (rng.choice(ords), d) for d in chosen]
        else:
            items = chosen
        parts.append("BYDAY=" + ",".join(items))
    has_by = len(parts) > 1 and any(p.startswith("BY") for p in parts)
    if has_by and rng.random() < 0.3:
        parts.append("BYSETPOS=" + ",".join(map(str, rng.sample([1, 2, 3, -1, -2, 5], rng.randint(1, 2)))))
    if rng.random() < 0.3:
        parts.append("WKST=" + rng.choice(DAYS))
    return ";".join(parts)


class Slow(Exception):
    pass


ARMED = [False]


def on_alarm(*_):
    # Only while dateutil is searching: an alarm that comes after its answer
    # must not end the script.
    if ARMED[0]:
        raise Slow()


def expected(start, rule, after, inclusive):
    # dateutil searches without end for a rule that never matches again
    # (the 30th of February): such a case is left out after a fifth of a
    # second.
    signal.signal(signal.SIGALRM, on_alarm)
    ARMED[0] = True
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        r = rrulestr("RRULE:" + rule, dtstart=start)
        nxt = r.after(after, inc=inclusive)
        ARMED[0] = False
    except Slow:
        return None
    finally:
        ARMED[0] = False
        signal.setitimer(signal.ITIMER_REAL, 0)
    return nxt.strftime("%Y%m%dT%H%M%S") if nxt else "NONE"


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 4000
    rng = random.Random(20261213)
    cases = []
    for _ in range(count):
        start = random_start(rng)
        rule = random_rule(rng, start)
        span = 400 if rng.random() < 0.7 else 3000
        after = start + timedelta(days=rng.randint(-30, span), seconds=rng.randint(0, 86399))
        if rng.random() < 0.1:
            after = start  # the start itself: is it an occurrence?
        inclusive = rng.random() < 0.5
        cases.append((start, rule, after, inclusive))
    lines = "".join("%s|%s|%s|%d\n" % (s.strftime("%Y%m%dT%H%M%S"), r, a.strftime("%Y%m%dT%H%M%S"), i)
                    for s, r, a, i in cases)
    out = subprocess.run([probe], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    bad = slow = 0
    kinds = {}
    for (start, rule, after, inclusive), got in zip(cases, out):
        want = expected(start, rule, after, inclusive)
        if want is None:
            slow += 1
            continue
        kinds[rule.split(";")[0]] = kinds.get(rule.split(";")[0], 0) + 1
        if got != want:
            bad += 1
            if bad <= 15:
                print("DIFFERENT: start %s rule %s after %s inclusive %s: engine %s, dateutil %s"
                      % (start, rule, after, inclusive, got, want))
    none = sum(1 for g in out if g == "NONE")
    print("%d random rules compared with dateutil (%s), %d ended before the moment, "
          "%d left out (dateutil found no end): %d different"
          % (len(cases) - slow, ", ".join("%s %d" % kv for kv in sorted(kinds.items())), none, slow, bad))
    return 1 if bad or len(out) != len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
