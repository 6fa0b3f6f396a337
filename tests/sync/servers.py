"""Debian's radicale for the sync tests and measurements: started on a free
loopback port in a folder of the caller's, with one htpasswd user (alice,
password secret), and a python3-caldav principal once it answers."""
import datetime as dt
import os
import re
import socket
import subprocess
import time

import caldav


# The checks' dates were chosen on 4 January 2027. They move on by whole weeks
# with the real clock, so each stays ahead of the day the check runs (a past
# one would be told as due, or taken out as moved into the past) and keeps
# its weekday.
WRITTEN = dt.date(2027, 1, 4)
WEEKS_ON = max(0, -(-(dt.date.today() - WRITTEN).days // 7))


def ahead(when):
    """A date-time, or a text with dates in it (2027-01-08, 20270111T020000Z),
    moved on by WEEKS_ON weeks."""
    step = dt.timedelta(weeks=WEEKS_ON)
    if isinstance(when, dt.datetime):
        return when + step

    def moved(m, fmt):
        return (dt.datetime.strptime(m.group(0), fmt) + step).strftime(fmt)
    when = re.sub(r"\d{4}-\d{2}-\d{2}", lambda m: moved(m, "%Y-%m-%d"), when)
    return re.sub(r"\d{8}(?=T\d{6})", lambda m: moved(m, "%Y%m%d"), when)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_radicale(d, port):
    """The server process and alice's principal."""
    with open(os.path.join(d, "users"), "w") as f:
        f.write("alice:secret\n")
    with open(os.path.join(d, "config"), "w") as f:
        f.write("[server]\nhosts = 127.0.0.1:%d\n[auth]\ntype = htpasswd\n"
                "htpasswd_filename = %s/users\nhtpasswd_encryption = plain\n"
                "[storage]\nfilesystem_folder = %s/collections\n[rights]\ntype = owner_only\n"
                "[logging]\nlevel = warning\n" % (port, d, d))
    server = subprocess.Popen(["radicale", "--config", os.path.join(d, "config")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(150):
        try:
            client = caldav.DAVClient("http://127.0.0.1:%d/" % port, username="alice",
                                      password="secret")
            return server, client.principal()
        except Exception:
            time.sleep(0.2)
    server.terminate()
    raise RuntimeError("radicale did not start")


def unfolded(text):
    """The content lines of a calendar text, unfolded, in order."""
    out = []
    for line in text.replace("\r\n", "\n").split("\n"):
        if line[:1] in (" ", "\t") and out:
            out[-1] += line[1:]
        elif line:
            out.append(line)
    return out


CYRUS_BIN = "/usr/lib/cyrus/bin"


def start_cyrus(d, http_port, imap_port):
    """Debian's Cyrus (cyrus-imapd with cyrus-caldav) in a folder of its own:
    the master process with an IMAP service (only to make alice's mailbox,
    without which Cyrus has no calendars for her) and its HTTP service, and
    alice's principal once her calendar home answers. Cyrus runs as its own
    user, so the folder is handed to it; this needs root, as CI has."""
    import pwd
    root = os.path.join(d, "cyrus")
    for sub in ("conf/db", "conf/socket", "conf/proc", "conf/lock", "conf/sieve", "spool"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.chmod(d, 0o755)
    conf = os.path.join(root, "imapd.conf")
    with open(conf, "w") as f:
        f.write("configdirectory: {r}/conf\nproc_path: {r}/conf/proc\n"
                "mboxname_lockpath: {r}/conf/lock\ndefaultpartition: default\n"
                "partition-default: {r}/spool\nsievedir: {r}/conf/sieve\n"
                "lmtpsocket: {r}/conf/socket/lmtp\nidlesocket: {r}/conf/socket/idle\n"
                "notifysocket: {r}/conf/socket/notify\nadmins: admin\n"
                "allowplaintext: yes\nsasl_pwcheck_method: auxprop\n"
                "sasl_auxprop_plugin: sasldb\nsasl_sasldb_path: {r}/conf/sasldb2\n"
                "sasl_mech_list: PLAIN\nhttpmodules: caldav\n"
                # No scheduling: a phone's meeting with attendees is stored
                # as it is, not sent to them.
                "caldav_allowscheduling: off\ncaldav_create_sched: no\n"
                # Only the calendars a test makes, as on the other servers.
                "caldav_create_default: no\n"
                "caldav_create_attach: no\nunixhierarchysep: yes\naltnamespace: yes\n"
                "syslog_prefix: tabrino-test\n".format(r=root))
    with open(os.path.join(root, "cyrus.conf"), "w") as f:
        f.write('START {{\n  recover cmd="{b}/ctl_cyrusdb -r -C {c}"\n}}\nSERVICES {{\n'
                '  imap cmd="{b}/imapd -C {c}" listen="127.0.0.1:{i}" prefork=0\n'
                '  http cmd="{b}/httpd -C {c}" listen="127.0.0.1:{h}" prefork=0\n}}\n'
                'EVENTS {{\n}}\n'.format(b=CYRUS_BIN, c=conf, i=imap_port, h=http_port))
    for user in ("alice", "admin"):
        subprocess.run(["saslpasswd2", "-p", "-c", "-f", os.path.join(root, "conf/sasldb2"),
                        user], input=b"secret", check=True)
    cyrus = pwd.getpwnam("cyrus")
    for top, dirs, files in os.walk(root):
        for name in [top] + [os.path.join(top, n) for n in dirs + files]:
            os.chown(name, cyrus.pw_uid, cyrus.pw_gid)
    server = subprocess.Popen(["/usr/sbin/cyrmaster", "-C", conf, "-M",
                               os.path.join(root, "cyrus.conf"), "-p",
                               os.path.join(root, "master.pid"), "-D"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    make = ('use Cyrus::IMAP::Admin; my $c = Cyrus::IMAP::Admin->new("127.0.0.1", %d) or exit 2;'
            '$c->authenticate(-user => "admin", -password => "secret", -mechanism => "PLAIN")'
            ' or exit 3; $c->create("user/alice") or exit 4;' % imap_port)
    for _ in range(150):
        if server.poll() is not None:
            break
        if subprocess.run(["perl", "-e", make], capture_output=True).returncode == 0:
            break
        time.sleep(0.2)
    for _ in range(150):
        try:
            # Cyrus answers /dav/ without asking for a login (as an
            # unauthenticated principal), so the client starts at hers.
            client = caldav.DAVClient("http://127.0.0.1:%d/dav/principals/user/alice/" % http_port,
                                      username="alice", password="secret")
            return server, client.principal()
        except Exception:
            time.sleep(0.2)
    server.terminate()
    raise RuntimeError("cyrus did not start")
