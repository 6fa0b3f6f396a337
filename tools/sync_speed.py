#!/usr/bin/python3
"""How long a sync with radicale on loopback takes, and how many requests.

A table of 1,000 schedules (imported from a calendar this script writes)
makes its first sync with an empty calendar; then a sync with nothing
changed; then 10 changes (5 deleted in the table, 5 renamed on the server
by python3-caldav) and a sync. Each is timed and its HTTP requests are
counted, with the connections they came over, by a proxy in front of the
server.

Run after a native build: /usr/bin/python3 tools/sync_speed.py [SCHEDULES]
"""
import http.client
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "sync"))
from servers import free_port, start_radicale  # noqa: E402
CLI = os.path.join(HERE, "..", "build", "linux", "cli", "tabrino-cli")


class Counter:
    def __init__(self, upstream):
        self.count = 0
        self.connections = 0
        counter = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def setup(self):
                counter.connections += 1
                super().setup()

            def log_message(self, *args):
                pass

            def do_GET(self):
                counter.count += 1
                n = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(n) if n else b""
                conn = http.client.HTTPConnection("127.0.0.1", upstream)
                conn.request(self.command, self.path, body=body,
                             headers={k: v for k, v in self.headers.items() if k.lower() != "host"})
                res = conn.getresponse()
                data = res.read()
                self.send_response(res.status)
                for k, v in res.getheaders():
                    if k.lower() not in ("transfer-encoding", "connection", "content-length"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                conn.close()

            do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_GET

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    with tempfile.TemporaryDirectory() as d:
        port = free_port()
        server, principal = start_radicale(d, port)
        try:
            cal = principal.make_calendar(name="speed", cal_id="speed")
            counter = Counter(port)
            url = str(cal.url).replace(":%d/" % port, ":%d/" % counter.port)
            env = dict(os.environ, TABRINO_SYNC_PASSWORD="secret")
            env.pop("TABRINO_TABLE_PASSWORD", None)
            table = os.path.join(d, "Date.Edb")
            lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//speed//EN"]
            for i in range(n):
                lines += ["BEGIN:VEVENT", "UID:speed-%d@example.org" % i,
                          "DTSTAMP:20261201T000000Z",
                          "DTSTART:2099%02d%02dT0900%02d" % (1 + i % 12, 1 + i % 28, i % 60),
                          "SUMMARY:schedule %d" % i, "END:VEVENT"]
            lines.append("END:VCALENDAR")
            with open(os.path.join(d, "in.ics"), "w") as f:
                f.write("\r\n".join(lines) + "\r\n")
            subprocess.run([CLI, "--table", table, "import", os.path.join(d, "in.ics")], env=env,
                           check=True, capture_output=True)

            def sync(what):
                counter.count = counter.connections = 0
                start = time.perf_counter()
                res = subprocess.run([CLI, "--table", table, "sync", "--url", url, "--user",
                                      "alice"], env=env, capture_output=True, text=True)
                took = time.perf_counter() - start
                print("%-32s %8.2f s %6d requests %4d connections   %s"
                      % (what, took, counter.count, counter.connections,
                         res.stdout.strip().splitlines()[-1]))

            sync("first sync of %d schedules" % n)
            sync("nothing changed")
            for i in range(5):
                subprocess.run([CLI, "--table", table, "delete", "schedule %d" % i], env=env,
                               check=True, capture_output=True)
            renamed = 0
            for e in cal.events():
                if renamed < 5 and "SUMMARY:schedule 1" in e.data:
                    e.data = e.data.replace("SUMMARY:schedule 1", "SUMMARY:renamed 1", 1)
                    e.save()
                    renamed += 1
            sync("10 changes (5 here, 5 there)")
        finally:
            server.terminate()
            server.wait(timeout=30)


if __name__ == "__main__":
    main()
