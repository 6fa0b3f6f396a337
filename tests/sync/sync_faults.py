#!/usr/bin/python3
"""A sync that goes wrong at every request it makes, then a good one.

A real radicale on loopback, behind a small proxy of this test that spoils
exactly one request of one sync: answers 500, drops the connection before
or after the server acted, kills tabrino-cli once the server has acted, or
leaves the ETag out of the answer. Whatever the spoiled request, the next
good sync must leave the table and the server the same, with nothing lost
and nothing doubled. Then answers no client should trust: not XML, a
document type, too large, endless redirects, another server: a clear error,
exit 5, and the table unchanged. And a race: python3-caldav changes an event
between tabrino-cli's read and its write (412): it is read again in the same
sync, and nothing is overwritten.

With --wine DIR the program is the Windows build under the Wine test
environment in DIR (WinHTTP): the partial answers, the slow answer and the
kept connection, and the listing that leads out of the calendar.

usage: sync_faults.py [--wine DIR] TABRINO-CLI
"""
import http.client
import http.server
import json
import os
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from servers import ahead, free_port, start_radicale

CLI = None
WINE = None
FAILURES = 0


def fail(what):
    global FAILURES
    FAILURES += 1
    print("FAIL:", what)


class Proxy:
    """Forwards to the server; spoils request number `at` (from 0) by `mode`."""

    def __init__(self, upstream):
        self.upstream = upstream
        self.mode, self.at, self.count = None, -1, 0
        self.client = None  # the tabrino-cli process, for "kill-after"
        self.before_write = None  # called before the first PUT is forwarded
        self.methods = []  # the requests seen, in order
        self.connections = 0  # the client's connections accepted
        self.paths = []  # the paths asked, in order
        self.outside = None  # an href put into every listing, for "outside"
        self.weak = False  # every ETag made weak
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def setup(self):
                proxy.connections += 1
                super().setup()

            def log_message(self, *args):
                pass

            def handle_one(self):
                n = proxy.count
                proxy.count += 1
                proxy.methods.append(self.command)
                proxy.paths.append(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                # A redirect loop goes on at every request from there.
                loops = proxy.mode == "redirect-loop" and n >= proxy.at
                spoil = proxy.mode if n == proxy.at or loops else None
                # These spoil the first calendar-multiget, whichever request it is.
                if proxy.mode in ("item-error", "item-missing") and b"calendar-multiget" in body:
                    spoil, proxy.mode = proxy.mode, None
                if self.command in ("PUT", "DELETE") and proxy.before_write:
                    hook, proxy.before_write = proxy.before_write, None
                    hook()
                if spoil == "500":
                    self.answer(500, {}, b"")
                    return
                if spoil == "drop":
                    self.close_connection = True
                    self.connection.close()
                    return
                if spoil in ("not-xml", "doctype", "huge", "redirect-loop", "elsewhere"):
                    self.bad_answer(spoil)
                    return
                conn = http.client.HTTPConnection("127.0.0.1", proxy.upstream, timeout=30)
                headers = {k: v for k, v in self.headers.items() if k.lower() != "host"}
                conn.request(self.command, self.path, body=body, headers=headers)
                res = conn.getresponse()
                data = res.read()
                out = {k: v for k, v in res.getheaders()
                       if k.lower() not in ("transfer-encoding", "connection", "content-length")}
                conn.close()
                if spoil == "drop-after":
                    self.close_connection = True
                    self.connection.close()
                    return
                if spoil == "kill-after":
                    proxy.client.kill()
                    self.close_connection = True
                    self.connection.close()
                    return
                if proxy.outside and b"getetag" in body and b"calendar-multiget" not in body:
                    # A listing that names a resource of another collection.
                    end = data.rfind(b"</")
                    data = (data[:end] + b'<D:response xmlns:D="DAV:"><D:href>' + proxy.outside +
                            b'</D:href><D:propstat><D:prop><D:getetag>"x1"</D:getetag></D:prop>'
                            b"<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" +
                            data[end:])
                if proxy.weak:
                    # A server whose ETags are all weak.
                    data = re.sub(rb'getetag>"', b'getetag>W/"', data)
                    out = {k: ("W/" + v if k.lower() == "etag" and v.startswith('"') else v)
                           for k, v in out.items()}
                if spoil == "slow":
                    self.answer_slowly(res.status, out, data)
                    return
                if spoil == "noetag":
                    out = {k: v for k, v in out.items() if k.lower() != "etag"}
                if spoil == "item-missing":
                    # The answer as a server gives it when it skips an href.
                    data = b'<?xml version="1.0"?><multistatus xmlns="DAV:"></multistatus>'
                if spoil == "item-error":
                    # Each href asked for answered by an error of its own.
                    hrefs = re.findall(rb"<d:href>([^<]*)</d:href>", body)
                    data = (b'<?xml version="1.0"?><multistatus xmlns="DAV:">' +
                            b"".join(b"<response><href>%s</href><status>HTTP/1.1 404 Not Found"
                                     b"</status></response>" % h for h in hrefs) +
                            b"</multistatus>")
                self.answer(res.status, out, data)

            def bad_answer(self, kind):
                if kind == "not-xml":
                    self.answer(207, {"Content-Type": "application/xml"}, b"<html>oops")
                elif kind == "doctype":
                    self.answer(207, {"Content-Type": "application/xml"},
                                b'<?xml version="1.0"?><!DOCTYPE m [<!ENTITY a "aaaaaaaaaa">'
                                b'<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
                                b'<multistatus xmlns="DAV:">&b;</multistatus>')
                elif kind == "huge":
                    self.answer(207, {"Content-Type": "application/xml"},
                                b'<multistatus xmlns="DAV:">' + b" " * (40 << 20) +
                                b"</multistatus>")
                elif kind == "redirect-loop":
                    self.answer(307, {"Location": self.path}, b"")
                else:
                    self.answer(307, {"Location": "http://127.0.0.2:9/steal/"}, b"")

            def answer_slowly(self, status, headers, data):
                # Some bytes every two seconds, 36 seconds in all: a slow
                # server that keeps sending.
                self.send_response(status)
                for k, v in headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                pieces = 18
                step = max(1, -(-len(data) // pieces))
                for at in range(0, pieces * step, step):
                    time.sleep(2)
                    self.wfile.write(data[at:at + step])
                    self.wfile.flush()

            def answer(self, status, headers, data):
                self.send_response(status)
                for k, v in headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                self.handle_one()

            do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_GET

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a client that went away on a spoiled answer

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def spoil(self, mode, at):
        self.mode, self.at, self.count = mode, at, 0


def run(table, args, proxy=None, url=None):
    env = dict(os.environ, TABRINO_SYNC_PASSWORD="secret", TZ="Asia/Shanghai")
    env.pop("TABRINO_TABLE_PASSWORD", None)
    command = [CLI, "--table", table] + args
    if WINE:
        # Wine sees this computer's files on drive Z:.
        tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
        command = ["bash", os.path.join(tools, "wine-run.sh"), WINE, CLI,
                   "--table", "Z:" + table] + args
    if url:
        command += ["--url", url, "--user", "alice"]
    p = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, errors="replace")
    if proxy:
        proxy.client = p
    out, err = p.communicate(timeout=120)
    if WINE:
        # Wine's output comes as one stream: the messages are in it.
        err = out
    return p.returncode, out, err


def names(table):
    code, out, _ = run(table, ["list", "--json"])
    return sorted(r["name"] for r in json.loads(out)) if code == 0 else ["(list failed)"]


def server_names(cal):
    return sorted(str(e.icalendar_instance.walk("VEVENT")[0]["SUMMARY"]) for e in cal.events())


def event(uid, summary, start):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:%s\r\nSUMMARY:%s\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n" % (uid, start, summary))


def faults(principal, proxy, port, d):
    modes = ["500", "drop", "drop-after", "kill-after", "noetag"]
    case = 0
    for mode in modes:
        for at in range(6):
            case += 1
            cal = principal.make_calendar(name="f%d" % case, cal_id="f%d" % case)
            direct = str(cal.url)
            spoiled = direct.replace(":%d/" % port, ":%d/" % proxy.port)
            table = os.path.join(d, "f%d.edb" % case)
            for n, t in (("one", ahead("2027-01-08 9:30")), ("two", ahead("2027-01-09 9:30")),
                         ("three", ahead("2027-01-10 9:30"))):
                run(table, ["add", n, t])
            cal.save_event(event("p1@x", "phone one", ahead("20270111T020000Z")))
            proxy.spoil(None, -1)
            run(table, ["sync"], url=direct)
            # Changes on both sides, then the spoiled sync and a good one.
            run(table, ["delete", "two"])
            run(table, ["add", "four", ahead("2027-01-12 9:30")])
            cal.save_event(event("p2@x", "phone two", ahead("20270113T020000Z")))
            for e in cal.events():
                if "p1@x" in e.data:
                    e.data = e.data.replace("phone one", "phone one (moved)")
                    e.save()
            proxy.spoil(mode, at)
            run(table, ["sync"], proxy=proxy, url=spoiled)
            proxy.spoil(None, -1)
            code, out, err = run(table, ["sync"], url=direct)
            want = ["four", "one", "phone one (moved)", "phone two", "three"]
            where = "%s at request %d" % (mode, at)
            if code != 0:
                fail("%s: the good sync after it gave %d: %s" % (where, code, err))
            if names(table) != want:
                fail("%s: the table holds %s" % (where, names(table)))
            if server_names(cal) != want:
                fail("%s: the server holds %s" % (where, server_names(cal)))
            code, out, _ = run(table, ["sync"], url=direct)
            if not out.strip().endswith("0 sent, 0 received, 0 deleted here, 0 deleted there, "
                                        "0 conflicts kept, 0 left alone"):
                fail("%s: a third sync still does: %s" % (where, out))
    print("sync_faults: %d spoiled syncs" % case)


def bad_answers(principal, proxy, port, d):
    cal = principal.make_calendar(name="bad", cal_id="bad")
    spoiled = str(cal.url).replace(":%d/" % port, ":%d/" % proxy.port)
    table = os.path.join(d, "bad.edb")
    run(table, ["add", "x", ahead("2027-01-08 9:30")])
    for kind in ("not-xml", "doctype", "huge", "redirect-loop", "elsewhere"):
        before = open(table, "rb").read()
        proxy.spoil(kind, 0)
        code, out, err = run(table, ["sync"], url=spoiled)
        proxy.spoil(None, -1)
        if code != 5 or not err.strip():
            fail("%s: exit %d, %r" % (kind, code, err))
        if open(table, "rb").read() != before:
            fail("%s: the table changed" % kind)
        print("  %s: %s" % (kind, err.strip()))
    if server_names(cal) != []:
        fail("something reached the server: %s" % server_names(cal))


def partial_answers(principal, proxy, port, d):
    """A fetch whose answer leaves an event out, or answers it with an error."""
    for kind in ("item-missing", "item-error"):
        cal = principal.make_calendar(name=kind, cal_id=kind)
        direct = str(cal.url)
        spoiled = direct.replace(":%d/" % port, ":%d/" % proxy.port)
        table = os.path.join(d, kind + ".edb")
        run(table, ["add", "kept", ahead("2027-01-08 9:30")])
        run(table, ["sync"], url=direct)
        for e in cal.events():
            e.data = e.data.replace("SUMMARY:kept", "SUMMARY:kept (phone)")
            e.save()
        before = open(table, "rb").read()
        proxy.spoil(kind, -1)
        code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
        proxy.spoil(None, -1)
        if code != 5 or "deleted" in out:
            fail("%s: exit %d, %r %r" % (kind, code, out, err))
        print("  %s: %s" % (kind, err.strip()))
        if open(table, "rb").read() != before:
            fail("%s: the table changed" % kind)
        # The token did not move on: the next good sync takes the change.
        code, out, err = run(table, ["sync"], url=direct)
        if code != 0 or names(table) != ["kept (phone)"] or "0 deleted there" not in out:
            fail("%s: the good sync after it: %d %r, the table holds %s"
                 % (kind, code, out, names(table)))
        if server_names(cal) != ["kept (phone)"]:
            fail("%s: the server holds %s" % (kind, server_names(cal)))


def outside_hrefs(principal, proxy, port, d):
    """A listing that names a resource of another calendar, by a step back."""
    victim = principal.make_calendar(name="victim", cal_id="victim")
    victim.save_event(event("v@x", "not ours", ahead("20270111T020000Z")))
    cal = principal.make_calendar(name="home", cal_id="home")
    direct = str(cal.url)
    spoiled = direct.replace(":%d/" % port, ":%d/" % proxy.port)
    home = "/" + direct.split("/", 3)[3]
    victim_path = [e for e in victim.events()][0].url.path
    table = os.path.join(d, "home.edb")
    run(table, ["add", "mine", ahead("2027-01-08 9:30")])
    run(table, ["sync"], url=direct)
    run(table, ["delete", "mine"])
    for href in ("../victim/" + victim_path.rsplit("/", 1)[1],
                 "..%2Fvictim%2F" + victim_path.rsplit("/", 1)[1]):
        proxy.spoil(None, -1)
        proxy.paths = []
        proxy.outside = (home + href).encode()
        before = open(table, "rb").read()
        code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
        proxy.outside = None
        if code != 5 or href not in err:
            fail("a listing naming %s: %d %r %r" % (href, code, out, err))
        if any("victim" in p for p in proxy.paths):
            fail("a request went to %s" % [p for p in proxy.paths if "victim" in p])
        if open(table, "rb").read() != before:
            fail("a listing naming %s changed the table" % href)
        print("  outside: %s" % err.strip())
    if server_names(victim) != ["not ours"] or server_names(cal) != ["mine"]:
        fail("the calendars hold %s and %s" % (server_names(victim), server_names(cal)))


def weak_etags(principal, proxy, port, d):
    """A server that gives only weak ETags: no write can be conditional."""
    cal = principal.make_calendar(name="weak", cal_id="weak")
    spoiled = str(cal.url).replace(":%d/" % port, ":%d/" % proxy.port)
    table = os.path.join(d, "weak.edb")
    run(table, ["add", "kept", ahead("2027-01-08 9:30")])
    proxy.spoil(None, -1)
    proxy.weak = True
    code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
    if code != 0 or server_names(cal) != ["kept"]:
        fail("a first sync with weak ETags (a new event needs none): %d %r %r" % (code, out, err))
    run(table, ["edit", "kept", "--name", "kept (renamed)"])
    for _ in range(2):
        proxy.methods = []
        code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
        if code != 5 or "weak ETag" not in err or "PUT" in proxy.methods:
            fail("a change over a weak ETag: %d %r %r %s" % (code, out, err, proxy.methods))
    proxy.weak = False
    if server_names(cal) != ["kept"] or names(table) != ["kept (renamed)"]:
        fail("after the weak ETags: the server holds %s, the table %s"
             % (server_names(cal), names(table)))
    print("  weak: %s" % err.strip())


def slow_and_kept_alive(principal, proxy, port, d):
    """One connection for a whole sync; a slow answer that flows is waited for."""
    cal = principal.make_calendar(name="alive", cal_id="alive")
    spoiled = str(cal.url).replace(":%d/" % port, ":%d/" % proxy.port)
    table = os.path.join(d, "alive.edb")
    for n in range(5):
        run(table, ["add", "s%d" % n, ahead("2027-01-%02d 9:30" % (10 + n))])
    proxy.spoil(None, -1)
    proxy.connections, proxy.methods = 0, []
    code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
    if code != 0 or "5 sent" not in out:
        fail("the first sync of five: %d %r %r" % (code, out, err))
    # Natively one connection for all; Wine's WinHTTP keeps its connection
    # for some requests and opens another for others.
    if proxy.connections != 1 and not (WINE and proxy.connections < len(proxy.methods)):
        fail("the first sync of five opened %d connections for %d requests"
             % (proxy.connections, len(proxy.methods)))
    print("  %d requests, %d connections" % (len(proxy.methods), proxy.connections))
    for e in cal.events():
        if "SUMMARY:s0" in e.data:
            e.data = e.data.replace("SUMMARY:s0", "SUMMARY:s0 (phone)")
            e.save()
    proxy.spoil("slow", 0)
    code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
    proxy.spoil(None, -1)
    if code != 0 or "1 received" not in out:
        fail("a sync whose first answer takes 36 s: %d %r %r" % (code, out, err))
    if "s0 (phone)" not in names(table):
        fail("after the slow answer the table holds %s" % names(table))


def race(principal, proxy, port, d):
    """Changed by the phone after tabrino-cli read it and before it writes."""
    cal = principal.make_calendar(name="race", cal_id="race")
    direct = str(cal.url)
    spoiled = direct.replace(":%d/" % port, ":%d/" % proxy.port)
    table = os.path.join(d, "race.edb")
    run(table, ["add", "shared", ahead("2027-01-08 9:30")])
    run(table, ["sync"], url=direct)
    # The table deletes "shared" and adds one more; the phone renames it in
    # between the listing and the table's delete.
    run(table, ["delete", "shared"])
    run(table, ["add", "mine", ahead("2027-01-09 9:30")])

    def phone_edits():
        for e in cal.events():
            if "SUMMARY:shared" in e.data:
                e.data = e.data.replace("SUMMARY:shared", "SUMMARY:shared (phone)")
                e.save()

    proxy.spoil(None, -1)
    proxy.before_write = phone_edits
    code, out, err = run(table, ["sync"], proxy=proxy, url=spoiled)
    # The delete meets the phone's change (412): the server is read again in
    # the same sync and the phone's version taken, nothing overwritten.
    if code != 0 or "1 received" not in out or "meanwhile" in out:
        fail("the race: %s %s" % (out, err))
    if server_names(cal) != ["mine", "shared (phone)"] or names(table) != ["mine", "shared (phone)"]:
        fail("after the race: server %s, table %s" % (server_names(cal), names(table)))
    code, out, _ = run(table, ["sync"], url=direct)
    if not out.strip().endswith("0 sent, 0 received, 0 deleted here, 0 deleted there, "
                                "0 conflicts kept, 0 left alone"):
        fail("after the race a sync still does: %s" % out)
    # With the server's sync token, a sync with nothing changed asks only
    # what changed since: one sync-collection report, no listing.
    proxy.methods = []
    code, out, _ = run(table, ["sync"], proxy=proxy, url=spoiled)
    if proxy.methods != ["REPORT"]:
        fail("a sync with nothing changed sent %s" % proxy.methods)


def transport_words(d):
    """A server that cannot be reached, and one whose certificate no
    authority this computer trusts vouches for: each said in the program's
    words, the transport's own text after them."""
    table = os.path.join(d, "words.edb")
    run(table, ["add", "x", ahead("2027-01-08 9:30")])
    closed = free_port()
    code, _, err = run(table, ["sync", "--insecure"], url="http://127.0.0.1:%d/cal/" % closed)
    if code != 5 or "the server could not be reached (" not in err:
        fail("a closed port: exit %d, %r" % (code, err))
    key, cert = os.path.join(d, "key.pem"), os.path.join(d, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = http.server.HTTPServer(("127.0.0.1", 0), http.server.BaseHTTPRequestHandler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        code, _, err = run(table, ["sync"],
                           url="https://127.0.0.1:%d/cal/" % server.server_address[1])
    finally:
        server.shutdown()
    # (Wine's WinHTTP tells an untrusted certificate only as a failed
    # secure channel.)
    said = ["the server's certificate is not trusted ("] + (
        ["the secure connection to the server could not be made ("] if WINE else [])
    if code != 5 or not any(s in err for s in said):
        fail("a certificate no authority vouches for: exit %d, %r" % (code, err))
    print("  transport: %s" % err.strip().splitlines()[-1])


def main():
    global CLI, WINE
    args = sys.argv[1:]
    if args[0] == "--wine":
        WINE, args = args[1], args[2:]
    CLI = args[0]
    with tempfile.TemporaryDirectory() as d:
        port = free_port()
        server, principal = start_radicale(d, port)
        try:
            proxy = Proxy(port)
            if not WINE:
                faults(principal, proxy, port, d)
                bad_answers(principal, proxy, port, d)
            # What the transport itself decides, for both transports.
            partial_answers(principal, proxy, port, d)
            slow_and_kept_alive(principal, proxy, port, d)
            outside_hrefs(principal, proxy, port, d)
            weak_etags(principal, proxy, port, d)
            transport_words(d)
            if not WINE:
                race(principal, proxy, port, d)
        finally:
            server.terminate()
            server.wait(timeout=30)
    print("sync_faults: %d failures" % FAILURES)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
