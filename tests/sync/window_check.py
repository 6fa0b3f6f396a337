#!/usr/bin/python3
"""The window's sync against a real radicale on loopback.

Starts the server, then the GUI test SyncWindowTest under Wine, and answers
its questions (files ask-N in a folder both see, answers answer-N) with
python3-caldav as the phone: what the server holds, an event put there (one
with an alarm, dismissed once the window reminded of it), the server stopped
and started again.

usage: window_check.py WINE-DIR GUI-TESTS-EXE
"""
import datetime as dt
import os
import subprocess
import sys
import tempfile
import time

from servers import free_port, start_radicale, unfolded

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def summaries(cal):
    out = []
    for e in cal.events():
        for v in e.icalendar_instance.walk("VEVENT"):
            out.append(str(v["SUMMARY"]))
    return out


def event(uid, summary, start_utc, alarm=False):
    # With an alarm, the phone's event is a meeting with all a phone keeps.
    more = ("LOCATION:Room 3\r\nATTENDEE;CN=Bob:mailto:bob@example.org\r\n"
            "X-PHONE-COLOUR:teal\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:%s\r\n"
            "TRIGGER:-PT0M\r\nEND:VALARM\r\n" % summary) if alarm else ""
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:%s\r\nSUMMARY:%s\r\n%s"
            "END:VEVENT\r\nEND:VCALENDAR\r\n" % (uid, start_utc.strftime("%Y%m%dT%H%M%SZ"),
                                                 summary, more))


def text_of(cal, summary):
    for e in cal.events():
        if "SUMMARY:" + summary in unfolded(e.data):
            return e.data
    return None


def dismissed(cal, summary, before):
    """Still there, dismissed: only ACKNOWLEDGED and X-MOZ-LASTACK are new."""
    text = text_of(cal, summary)
    if text is None:
        return False
    gained = sorted(l.split(":")[0] for l in unfolded(text) if l not in before)
    lost = [l for l in before if l not in unfolded(text)]
    return lost == [] and gained == ["ACKNOWLEDGED", "X-MOZ-LASTACK"]


def snoozed(cal, summary, before):
    """One event of that name, as put there, with a snooze alarm added."""
    texts = [e.data for e in cal.events() if "SUMMARY:" + summary in unfolded(e.data)]
    if len(texts) != 1:
        return False
    after = unfolded(texts[0])
    return ([l for l in before if l not in after] == [] and
            any(l.startswith("X-MOZ-SNOOZE-TIME:") for l in after) and
            any(l.startswith("RELATED-TO;RELTYPE=SNOOZE:") for l in after))


def poll(check, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if check():
                return True
        except Exception:
            pass
        time.sleep(0.5)
    return False


def main():
    wine_dir, exe = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as d:
        port = free_port()
        state = {}
        state["server"], principal = start_radicale(d, port)
        cal = principal.make_calendar(name="Tabrino", cal_id="tabrino")
        url = str(cal.url)
        steps = os.path.join(d, "steps")
        os.mkdir(steps)
        env = dict(os.environ, TABRINO_TEST_CALDAV_URL=url,
                   TABRINO_TEST_STEPS="Z:" + steps.replace("/", "\\"),
                   TABRINO_RUN_TIMEOUT="900")
        test = subprocess.Popen(["bash", os.path.join(ROOT, "tools", "wine-run.sh"), wine_dir, exe,
                                 "--gtest_filter=SyncWindowTest.*"], env=env)

        def answer(what):
            words = what.split(" ")
            if words[0] == "on-server":
                return poll(lambda: words[1] in summaries(cal))
            if words[0] == "gone":
                return poll(lambda: words[1] not in summaries(cal))
            if words[0] == "dismissed":
                return poll(lambda: dismissed(cal, words[1], state["put-soon"]))
            if words[0] == "snoozed":
                return poll(lambda: snoozed(cal, words[1], state["put-soon"]))
            if words[0] == "put":
                start = dt.datetime(2099, 3, 2, 14, 30, tzinfo=dt.timezone.utc)
                cal.save_event(event("phone-%s@example.org" % words[1], words[1], start))
                return True
            if words[0] == "put-soon":
                start = dt.datetime.now(dt.timezone.utc) + dt.timedelta(seconds=int(words[2]))
                cal.save_event(event("soon@example.org", words[1], start, alarm=True))
                state["put-soon"] = unfolded(text_of(cal, words[1]))
                return True
            if words[0] == "stop-server":
                state["server"].terminate()
                state["server"].wait(timeout=30)
                return True
            if words[0] == "start-server":
                state["server"], _ = start_radicale(d, port)
                return True
            return False

        n = 0
        try:
            while test.poll() is None:
                ask = os.path.join(steps, "ask-%d" % (n + 1))
                if not os.path.exists(ask):
                    time.sleep(0.2)
                    continue
                time.sleep(0.1)  # written whole
                n += 1
                what = open(ask, "rb").read().decode("gbk")
                ok = answer(what)
                print("window_check: %s: %s" % (what, "ok" if ok else "failed"), flush=True)
                tmp = os.path.join(steps, "tmp")
                with open(tmp, "w") as f:
                    f.write("ok" if ok else "failed: %s" % what)
                os.rename(tmp, os.path.join(steps, "answer-%d" % n))
            return test.wait()
        finally:
            if test.poll() is None:
                test.kill()
            state["server"].terminate()
            state["server"].wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
