"""tabrino-cli rekey at a terminal: the new password is asked twice and never
shown, two that differ change nothing, and the table then opens with the new
password only.  Usage: rekey_terminal.py TABRINO_CLI"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

cli = sys.argv[1]
folder = tempfile.mkdtemp(prefix="tabrino-rekey-")
table = os.path.join(folder, "Date.Edb")


def run(*args, password=None):
    env = dict(os.environ)
    env.pop("TABRINO_NEW_TABLE_PASSWORD", None)
    if password is not None:
        env["TABRINO_TABLE_PASSWORD"] = password
    return subprocess.run([cli, "--table", table, *args], env=env, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=60)


def at_terminal(answers, password=None):
    """Runs rekey with a terminal of its own, typing each answer at each prompt;
    what the terminal showed and the exit code."""
    env = dict(os.environ)
    env.pop("TABRINO_NEW_TABLE_PASSWORD", None)
    if password is not None:
        env["TABRINO_TABLE_PASSWORD"] = password
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(cli, [cli, "--table", table, "rekey"], env)
    shown = b""
    pending = list(answers)
    deadline = time.monotonic() + 60
    while True:
        # A program that waits for more than it is given fails the test
        # rather than holding it up.
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            raise AssertionError("rekey still waiting after 60 s; the terminal showed: " +
                                 shown.decode("utf-8", "replace"))
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        # An answer for each prompt, once the prompt has been written whole.
        answered = len(answers) - len(pending)
        if pending and shown.count(b"password") > answered and shown.rstrip().endswith(b":"):
            os.write(fd, pending.pop(0).encode() + b"\n")
    _, status = os.waitpid(pid, 0)
    return shown.decode("utf-8", "replace"), os.waitstatus_to_exitcode(status)


try:
    assert run("add", "开会", "2027-01-10 9:30").returncode == 0
    before = open(table, "rb").read()

    shown, code = at_terminal(["secret-one", "secret-two"])
    assert code == 1, (code, shown)
    assert "secret" not in shown, shown
    assert open(table, "rb").read() == before, "two different passwords changed the table"

    shown, code = at_terminal(["s3cret-new", "s3cret-new"])
    assert code == 0, (code, shown)
    assert "s3cret" not in shown, "the password was shown: " + shown
    assert shown.count("password") >= 2, shown

    assert run("list").returncode == 2, "the old password still opens it"
    listed = run("list", password="s3cret-new")
    assert listed.returncode == 0 and "开会" in listed.stdout.decode(), listed
    print("rekey at a terminal: asked twice, never shown; the new password opens the table")
finally:
    shutil.rmtree(folder)
