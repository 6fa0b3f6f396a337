"""Debian's radicale for the sync tests and measurements: started on a free
loopback port in a folder of the caller's, with one htpasswd user (alice,
password secret), and a python3-caldav principal once it answers."""
import os
import socket
import subprocess
import time

import caldav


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
