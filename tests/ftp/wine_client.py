#!/usr/bin/python3
"""The Windows build of the FTP client under Wine, against the scripted server and vsftpd.

    wine_client.py WINE_RUN FETCH_TOOL

WINE_RUN runs a Windows program (the build's emulator); FETCH_TOOL is fetch_tool.exe.
Each case runs the tool in a fresh folder and checks its results and the bytes on disk.
"""

import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import ftpservers  # noqa: E402
import scripted_server  # noqa: E402

TIMEOUT_MS = 2000   # Wine starts slowly; the scripted stalls last longer than this
FULL = scripted_server.FILE_SIZE
SHORT = scripted_server.SHORT
ABSENT = None

# However a server behaves, a conversation ends within a few time-outs.
BOUND_MS = TIMEOUT_MS * 4
# Wine's own start, which the tool's elapsed time leaves out, on a busy machine.
WINE_START_S = 20
# A tool still running after this is in a conversation that never ends: it is killed, and
# the case fails, rather than hold the test until ctest's own time-out.
HANG_S = BOUND_MS // 1000 + WINE_START_S

# scenario: (opens, entered "install", downloads, bytes on disk of file.bin)
CASES = {
    "plain": (True, 1, True, FULL),
    "silent_greeting": (False, 0, False, ABSENT),
    "greeting_127": (False, 0, False, ABSENT),
    "multiline_inner_lines": (True, 1, True, FULL),
    "multiline_greeting_inner_code": (True, 1, True, FULL),
    "retr_multiline_inner_codes": (True, 1, True, FULL),
    "password_refused": (False, 0, False, ABSENT),
    "cwd_refused": (True, 0, True, FULL),
    "pasv_without_numbers": (True, 1, False, ABSENT),
    "pasv_foreign_address": (True, 1, True, FULL),
    "data_refused": (True, 1, False, ABSENT),
    "retr_refused": (True, 1, False, ABSENT),
    "announced_smaller": (True, 1, True, scripted_server.ANNOUNCED_SMALLER),
    # A transfer that fails after the file was made leaves no file.
    "announced_more_than_sent": (True, 1, False, ABSENT),
    "announced_one_more_than_sent": (True, 1, False, ABSENT),
    "empty": (True, 1, True, 0),
    "stall_before_data": (True, 1, False, ABSENT),
    "stall_in_data": (True, 1, False, ABSENT),
    # No "reset_in_data": Wine 8 reports a reset data connection as an orderly close
    # (recv returns 0, SO_ERROR 0), where Windows fails recv with WSAECONNRESET.
    "negative_completion": (True, 1, False, ABSENT),
    "no_completion": (True, 1, False, ABSENT),
    "mark_then_complete": (True, 1, True, FULL),
    "mark_then_negative": (True, 1, False, ABSENT),
    "empty_completion": (True, 1, False, ABSENT),
    "greeting_drip": (False, 0, False, ABSENT),
    "greeting_endless": (False, 0, False, ABSENT),
    "urgent_then_silence": (False, 0, False, ABSENT),
    "quit_endless_slow": (True, 1, True, FULL),
}


class Hung(Exception):
    pass


def stop_group(proc):
    """Ends the tool with the wrapper and Wine's process for it, which share its group."""
    for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, None)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(wait)
            return
        except subprocess.TimeoutExpired:
            pass


def fetch(wine_run, tool, cwd, port, user, password, name, *dirs, what):
    proc = subprocess.Popen([wine_run, tool, "127.0.0.1", str(port), str(TIMEOUT_MS), user,
                             password, name, *dirs], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        stdout, stderr = proc.communicate(timeout=HANG_S)
    except subprocess.TimeoutExpired:
        stop_group(proc)
        proc.communicate()
        raise Hung("%s: the conversation did not end within %d s; the tool was killed" %
                   (what, HANG_S))
    results = {}
    for line in stdout.splitlines():
        key, _, value = line.strip().partition(" ")
        results[key] = value
    if "open" not in results:
        raise RuntimeError("fetch_tool gave no result (%d): %s %s" %
                           (proc.returncode, stdout, stderr))
    return results


def scripted_case(wine_run, tool, scenario):
    opens, entered, downloads, size = CASES[scenario]
    scratch = tempfile.mkdtemp(prefix="zunta-wine-ftp-")
    try:
        workdir = os.path.join(scratch, "server")
        local = os.path.join(scratch, "local")
        os.makedirs(workdir)
        os.makedirs(local)
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "scripted_server.py"),
                                 scenario, "--workdir", workdir])
        try:
            ready = os.path.join(workdir, "ready")
            while not os.path.exists(ready):
                if proc.poll() is not None:
                    return ["%s: the scripted server did not start" % scenario]
                time.sleep(0.02)
            port = int(open(ready).read())
            try:
                r = fetch(wine_run, tool, local, port, "anonymous", "guest", "file.bin",
                          "install", what=scenario)
            except Hung as hung:
                return [str(hung)]
            commands = ftpservers.read_commands(workdir)
        finally:
            proc.terminate()
            proc.wait()
        problems = []
        if int(r["elapsed_ms"]) >= BOUND_MS:
            problems.append("%s: the conversation took %s ms" % (scenario, r["elapsed_ms"]))
        got = (r["open"] == "1", int(r.get("entered", 0)), r.get("download") == "1")
        if got != (opens, entered, downloads):
            problems.append("%s: open, entered, download %s, expected %s (%s)" %
                            (scenario, got, (opens, entered, downloads), r.get("error")))
        path = os.path.join(local, "file.bin")
        if size is ABSENT:
            if os.path.exists(path):
                problems.append("%s: a local file was left" % scenario)
        else:
            data = open(path, "rb").read() if os.path.exists(path) else None
            if data != scripted_server.pattern(size):
                problems.append("%s: %s bytes on disk, expected the file's first %d" %
                                (scenario, "no" if data is None else len(data), size))
        quit_sent = bool(commands) and bool(commands[0]) and commands[0][-1] == "QUIT"
        if quit_sent != opens:
            problems.append("%s: QUIT %s" % (scenario, "sent" if quit_sent else "missing"))
        return problems
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def vsftpd_case(wine_run, tool):
    scratch = tempfile.mkdtemp(prefix="zunta-wine-ftp-")
    try:
        root = os.path.join(scratch, "root")
        local = os.path.join(scratch, "local")
        os.makedirs(os.path.join(root, "install", "zunta"))
        os.makedirs(local)
        content = os.urandom(1 << 20) * 40 + b"tail"
        with open(os.path.join(root, "install", "zunta", "Zunta.exe"), "wb") as f:
            f.write(content)
        with ftpservers.start("vsftpd", "127.0.0.1", 0, root,
                              os.path.join(scratch, "server")) as server:
            try:
                r = fetch(wine_run, tool, local, server.port, "anonymous", "guest", "Zunta.exe",
                          "install", "zunta", what="vsftpd")
            except Hung as hung:
                return [str(hung)]
        with open(os.path.join(local, "Zunta.exe"), "rb") as f:
            same = f.read() == content
        if r.get("download") != "1" or not same:
            return ["vsftpd: download %s, identical %s (%s)" % (r.get("download"), same,
                                                               r.get("error"))]
        return []
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    wine_run, tool = sys.argv[1], sys.argv[2]
    problems = vsftpd_case(wine_run, tool)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for found in pool.map(lambda s: scripted_case(wine_run, tool, s), CASES):
            problems += found
    for p in problems:
        print(p)
    print("%d cases, %d problems" % (len(CASES) + 1, len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
