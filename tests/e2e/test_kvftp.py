"""KVFTP in the real installer under Wine: what the user sees of each download (the Status
texts at the window's pump points, the stop boxes and their order) and what the FTP server
sees (one connection per file, "QUIT" only after an opened connection), against pyftpdlib
on 127.0.0.1 port 21 of the module's own network namespace."""

import os
import shutil
import subprocess
import sys
import time

import pytest

from waiting import wait_for

TESTS = os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests")
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "ftp"))
import ftpservers  # noqa: E402
import inprocess_ftp  # noqa: E402
import scripted_server  # noqa: E402

USER = os.environ["ZUNTA_FTP_USER"]
PASSWORD = os.environ["ZUNTA_FTP_PASSWORD"]
DESTINATION = "C:\\Programi\\Zunta"
FILES = ["Zunta.exe", "eZunta.exe", "history.txt", "BezPotpisa.txt"]

READY = " Instalacija programa Zunta  [ %s ]" % os.environ["ZUNTA_WEB_ADDRESS"]
RUN = " Status: Prenos sa servera. Molim sačekajte..."
CONNECTING = " Status: Povezivanje na server. Molim sačekajte..."
TRANSFER = " Status: FTP prenos. Molim sačekajte..."
DONE = " Status: FTP prenos je završen."
NO_CONNECTION = "Ne postoji veza sa FTP serverom."
COMPLETE = " Status: Završeno je preuzimanje i instalacija programa Zunta"

# How long a server step waits for the trace in vain (its pump point never came) before it
# goes on: well below the client's 30 s for a reply, so that the run goes its own way.
HOLD = 10


def transfer_failed(name):
    return "Nije uspeo prenos fajla (%s) sa FTP servera." % name


@pytest.fixture
def ftp_root(prefix, request):
    """The server's folder tree: install/zunta with every product file, each its own bytes."""
    root = prefix.work / "ftp" / request.node.name / "root"
    shutil.rmtree(root.parent, ignore_errors=True)
    files = root / "install" / "zunta"
    files.mkdir(parents=True)
    for i, name in enumerate(FILES):
        (files / name).write_bytes(os.urandom(1000 * (i + 1)) + name.encode())
    (files / "empty.txt").write_bytes(b"")
    return root


class Pacing:
    """Holds each server step that follows one of the window's pump points until the trace
    has recorded the text shown there and has its next request queued, so that the trace is
    sure to see every pump point: a greeting follows the run's pump point before each file,
    the reply to "QUIT" follows KVFTP's after the transfer. The window pumps nowhere else
    meanwhile, so the request waits for the next pump point."""

    def __init__(self):
        self.trace = None

    def __call__(self, connection):
        if self.trace is not None:
            self.trace.wait_next(HOLD)


@pytest.fixture
def pacing():
    return Pacing()


@pytest.fixture
def serve(ftp_root, pacing):
    """serve(password=PASSWORD): pyftpdlib with the test account on 127.0.0.1:21, paced by
    the trace. Every reply to "PASV" names 127.0.0.2, where nothing listens: only a client
    that connects to the control connection's server gets the data."""
    started = []

    def start(password=PASSWORD):
        workdir = ftp_root.parent / "server"
        shutil.rmtree(workdir, ignore_errors=True)
        server = inprocess_ftp.Server(str(ftp_root), str(workdir), USER, password,
                                      masquerade="127.0.0.2", hold_greeting=pacing,
                                      hold_quit=pacing)
        started.append(server)
        return server

    yield start
    for server in started:
        server.stop()


def begin_run(start_installer, pacing=None):
    """Starts the installer, accepts the terms, leaves out the shortcuts and starts the
    run; returns the installer and the trace of its Status texts, which paces the server."""
    installer = start_installer()
    installer.click("cbDesktop")
    installer.click("cbStartMenu")
    installer.click("cbPrihvatam")
    assert wait_for(lambda: installer.control("bPreuzmi").enabled)
    trace = installer.trace_status(timeout=300)
    if pacing is not None:
        pacing.trace = trace
    installer.click("bPreuzmi")
    return installer, trace


def await_trace(trace, text, timeout=30):
    """Gives the trace time to record `text` before the window is acted on; the comparison
    of the whole trace tells whether it did."""
    wait_for(lambda: trace.texts_so_far()[-1:] == [text], timeout=timeout)


def expected_conversation(name):
    return ["USER " + USER, "PASS " + PASSWORD, "TYPE I", "CWD install", "CWD zunta", "PASV",
            "RETR " + name, "QUIT"]


def test_each_file_over_a_connection_of_its_own(serve, pacing, ftp_root, prefix,
                                                start_installer):
    server = serve()
    installer, trace = begin_run(start_installer, pacing)
    # Awaited through the trace: a read of the whole status bar takes several pump points,
    # which a run whose pump points went missing passes too seldom.
    await_trace(trace, COMPLETE, timeout=240)
    assert installer.status().texts[0] == COMPLETE
    installer.close_box()
    assert installer.wait_exit(30) == 0
    # A pump point before each file (the run's) and one after each transfer (KVFTP's):
    # "Povezivanje" is never seen, since no pump point lies inside the log-in, and the last
    # "završen" is replaced by the completion text before the window pumps again.
    assert trace.collect(60) == [READY, RUN] + [TRANSFER, DONE] * 3 + [TRANSFER, COMPLETE]
    assert server.connections() == [expected_conversation(name) for name in FILES]
    local = prefix.unix_path(DESTINATION)
    for name in FILES:
        assert (local / name).read_bytes() == (ftp_root / "install" / "zunta" / name).read_bytes()


@pytest.mark.parametrize("wrong", ["password", "no server"])
def test_failed_open_shows_the_box_then_the_status(wrong, serve, pacing, start_installer):
    server = serve(password=PASSWORD + "x") if wrong == "password" else None
    installer, trace = begin_run(start_installer, pacing)
    box = installer.message_box(timeout=60)
    assert box is not None
    assert (box.title, box.text, box.owner_is_main) == ("Stop", NO_CONNECTION, True)
    # The box comes first: the Status text still says that the routine connects.
    assert installer.status().texts[0] == CONNECTING
    await_trace(trace, CONNECTING)
    box.ok()
    assert wait_for(lambda: installer.status().texts[0] == " Greška: " + NO_CONNECTION)
    assert wait_for(lambda: installer.control("bOdustani").enabled)
    assert installer.control("bOdustani").text == "Kraj"
    await_trace(trace, " Greška: " + NO_CONNECTION)
    installer.close_box()
    assert installer.wait_exit(30) == 0
    # The box pumps all along, so the trace sees the text it came up on; the failure's
    # follows the box, and no transfer Status was ever shown. Without a server, the run's
    # pump point before the file has no server step after it to wait for the trace.
    assert trace.collect(60) == [READY, RUN, CONNECTING, " Greška: " + NO_CONNECTION]
    if server:
        # Refused at "PASS": no "TYPE I", no "QUIT", and the run went no further.
        assert server.connections() == [["USER " + USER, "PASS " + PASSWORD]]


def test_refused_retr_quits_then_shows_the_box_then_the_status(serve, pacing, ftp_root, prefix,
                                                              start_installer):
    (ftp_root / "install" / "zunta" / "Zunta.exe").unlink()
    server = serve()
    installer, trace = begin_run(start_installer, pacing)
    box = installer.message_box(timeout=60)
    assert box is not None
    assert (box.title, box.text, box.owner_is_main) == ("Stop", transfer_failed("Zunta.exe"),
                                                         True)
    # The connection was closed with "QUIT" before the box; the Status text is still the
    # transfer's.
    assert server.connections() == [expected_conversation("Zunta.exe")]
    assert installer.status().texts[0] == TRANSFER
    box.ok()
    failed = " Greška: " + transfer_failed("Zunta.exe")
    assert wait_for(lambda: installer.status().texts[0] == failed)
    await_trace(trace, failed)
    installer.close_box()
    assert installer.wait_exit(30) == 0
    assert trace.collect(60) == [READY, RUN, TRANSFER, failed]
    assert not (prefix.unix_path(DESTINATION) / "Zunta.exe").exists()


@pytest.fixture
def scripted(prefix, request):
    """scripted(scenario): the scripted server on 127.0.0.1:21; returns its folder."""
    started = []

    def start(scenario):
        workdir = prefix.work / "ftp" / request.node.name / "server"
        shutil.rmtree(workdir, ignore_errors=True)
        workdir.mkdir(parents=True)
        proc = subprocess.Popen([ftpservers.PYTHON, os.path.join(TESTS, "ftp", "scripted_server.py"),
                                 scenario, "--workdir", str(workdir), "--port", "21"])
        started.append(proc)
        deadline = time.monotonic() + 20
        while not (workdir / "ready").exists():
            assert proc.poll() is None and time.monotonic() < deadline, "no scripted server"
            time.sleep(0.05)
        return workdir

    yield start
    for proc in started:
        proc.terminate()
        proc.wait(10)


# A transfer cut short that a client could take as complete: the routine fails, erases
# what arrived before it says so, and the run fetches nothing more.
@pytest.mark.parametrize("scenario", [
    "negative_completion",        # all bytes, then "451"
    "announced_more_than_sent",   # closed before the size
    "short_without_size",         # closed early, then "426"
    "mark_then_negative",         # closed early, then "110" and "451"
])
def test_transfer_cut_short_fails_the_file(scenario, scripted, prefix, start_installer):
    workdir = scripted(scenario)
    installer, _ = begin_run(start_installer)
    box = installer.message_box(timeout=60)
    assert box is not None
    assert (box.title, box.text) == ("Stop", transfer_failed("Zunta.exe"))
    local = prefix.unix_path(DESTINATION) / "Zunta.exe"
    assert not local.exists()
    box.ok()
    failed = " Greška: " + transfer_failed("Zunta.exe")
    assert wait_for(lambda: installer.status().texts[0] == failed)
    installer.close_box()
    assert installer.wait_exit(30) == 0
    assert not local.exists()
    assert ftpservers.read_commands(str(workdir)) == [expected_conversation("Zunta.exe")]
