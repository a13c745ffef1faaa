"""The whole installation run, driven through the real window as a user would, against
pyftpdlib serving install/zunta on 127.0.0.1 port 21 of the module's own network namespace,
with the stand-in shell object making the shortcuts."""

import os
import pathlib
import shutil
import sys
import threading

import pytest

from installer_window import CONTROL_IDS
from waiting import wait_for

sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests"))
sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests", "wshell"))
import ftpservers  # noqa: E402
import inprocess_ftp  # noqa: E402
import shelllink  # noqa: E402

USER = os.environ["ZUNTA_FTP_USER"]
PASSWORD = os.environ["ZUNTA_FTP_PASSWORD"]
FILES = ["Zunta.exe", "eZunta.exe", "history.txt", "BezPotpisa.txt"]
INPUTS = ["bOdustani", "cbPrihvatam", "tbFolder", "cbDesktop", "cbStartMenu"]

COMPLETE = " Status: Završeno je preuzimanje i instalacija programa Zunta"


def transfer_failed(name):
    return "Nije uspeo prenos fajla (%s) sa FTP servera." % name


def conversation(name):
    """What the server sees of one download, log-in included."""
    return ["USER " + USER, "PASS " + PASSWORD, "TYPE I", "CWD install", "CWD zunta", "PASV",
            "RETR " + name, "QUIT"]


@pytest.fixture
def served(prefix, request):
    """The product files on the server, each of its own size and bytes."""
    root = prefix.work / "ftp" / request.node.name
    shutil.rmtree(root, ignore_errors=True)
    folder = root / "root" / "install" / "zunta"
    folder.mkdir(parents=True)
    for i, name in enumerate(FILES):
        (folder / name).write_bytes(os.urandom(300000 * (4 - i)) + name.encode())
    return folder


@pytest.fixture
def server(served):
    started = ftpservers.start("pyftpdlib", "127.0.0.1", 21, str(served.parent.parent),
                               str(served.parent.parent.parent / "server"), user=USER,
                               password=PASSWORD)
    yield started
    started.stop()


@pytest.fixture(autouse=True)
def clean_prefix(prefix):
    """Each scenario starts without an earlier installation or its shortcuts."""
    for path in (prefix.unix_path("C:\\Programi"), prefix.programs_dir() / "Kestrova"):
        shutil.rmtree(path, ignore_errors=True)
    (prefix.desktop_dir() / "Zunta.lnk").unlink(missing_ok=True)
    yield


def links(prefix):
    """Which shortcuts exist: (desktop, start menu)."""
    return ((prefix.desktop_dir() / "Zunta.lnk").exists(),
            (prefix.programs_dir() / "Kestrova" / "Zunta" / "Zunta.lnk").exists())


def start_run(installer, folder=None, desktop=True, start_menu=True):
    """Sets the folder text and the shortcut boxes, accepts the terms and clicks start."""
    if folder is not None:
        installer.click("tbFolder")
        installer.press("Ctrl+A", "BackSpace")
        installer.type_text(None, folder)
    if not desktop:
        installer.click("cbDesktop")
    if not start_menu:
        installer.click("cbStartMenu")
    installer.click("cbPrihvatam")
    assert wait_for(lambda: installer.control("bPreuzmi").enabled), "start button not enabled"
    installer.click("bPreuzmi")


def assert_restored(installer):
    """The window after a run, success or failure."""
    assert wait_for(lambda: installer.control("bOdustani").enabled, timeout=120)
    controls = installer.controls()
    by_name = {name: controls[CONTROL_IDS[name]] for name in INPUTS + ["bPreuzmi"]}
    assert by_name["bOdustani"].text == "Kraj"
    assert all(by_name[name].enabled for name in INPUTS), \
        {name: by_name[name].enabled for name in INPUTS}
    assert not by_name["bPreuzmi"].visible


def finish(installer):
    installer.click("bOdustani")
    assert installer.wait_exit(30) == 0


def local(prefix, destination="C:\\Programi\\Zunta"):
    return prefix.unix_path(destination)


def test_full_installation_with_both_shortcuts(server, served, prefix, start_installer):
    installer = start_installer()
    start_run(installer)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120), \
        installer.status().texts
    assert_restored(installer)
    status = installer.status()
    assert (status.progress_pos, status.progress_visible) == (100, True)
    # Four connections in order, each with its own log-in.
    assert server.connections() == [conversation(name) for name in FILES]
    for name in FILES:
        assert (local(prefix) / name).read_bytes() == (served / name).read_bytes(), name
    shelllink.assert_installed(prefix.desktop_dir() / "Zunta.lnk")
    shelllink.assert_installed(prefix.programs_dir() / "Kestrova" / "Zunta" / "Zunta.lnk")
    finish(installer)


@pytest.mark.parametrize("failing, progress", [
    (0, 25),   # the first download: no further connection
    (1, 50),
    (2, 75),
    (3, 100),  # "BezPotpisa.txt": the progress is full and still no shortcut, no completion
])
def test_a_failed_download_ends_the_run(failing, progress, server, served, prefix,
                                        start_installer):
    name = FILES[failing]
    (served / name).unlink()
    installer = start_installer()
    start_run(installer)
    box = installer.message_box(timeout=120)
    assert box is not None
    assert (box.title, box.text) == ("Stop", transfer_failed(name))
    assert installer.status().progress_pos == progress
    box.ok()
    assert wait_for(lambda: installer.status().texts[0] == " Greška: " + transfer_failed(name))
    assert_restored(installer)
    status = installer.status()
    assert status.texts[0] == " Greška: " + transfer_failed(name)  # no completion text
    assert status.progress_pos == progress
    assert len(server.connections()) == failing + 1
    assert links(prefix) == (False, False)
    for earlier in FILES[:failing]:
        assert (local(prefix) / earlier).read_bytes() == (served / earlier).read_bytes()
    finish(installer)


def test_always_fetched_files_are_erased_and_fetched_again(server, served, prefix,
                                                           start_installer):
    folder = local(prefix)
    folder.mkdir(parents=True)
    for name in FILES[:3]:
        (folder / name).write_bytes(b"an older copy, longer than nothing" * 100000)
    # Without eZunta.exe on the server its old copy must be gone all the same: erased
    # before the connection, and the refused transfer creates no file.
    (served / "eZunta.exe").unlink()
    installer = start_installer()
    start_run(installer)
    box = installer.message_box(timeout=120)
    assert box is not None and box.text == transfer_failed("eZunta.exe")
    box.ok()
    assert_restored(installer)
    assert (folder / "Zunta.exe").read_bytes() == (served / "Zunta.exe").read_bytes()
    assert not (folder / "eZunta.exe").exists()
    assert (folder / "history.txt").read_bytes().startswith(b"an older copy")  # not reached
    finish(installer)


def test_present_bez_potpisa_is_kept(server, served, prefix, start_installer):
    folder = local(prefix)
    folder.mkdir(parents=True)
    (folder / "BezPotpisa.txt").write_bytes(b"the user's own")
    installer = start_installer()
    start_run(installer)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120)
    assert installer.status().progress_pos == 100
    assert server.connections() == [conversation(name) for name in FILES[:3]]
    assert (folder / "BezPotpisa.txt").read_bytes() == b"the user's own"
    finish(installer)


@pytest.mark.parametrize("kind", ["hidden", "system"])
def test_bez_potpisa_hidden_or_system_counts_as_missing(kind, server, served, prefix,
                                                        start_installer):
    folder = local(prefix)
    folder.mkdir(parents=True)
    (folder / "BezPotpisa.txt").write_bytes(b"marked")
    flag = {"hidden": "+h", "system": "+s"}[kind]
    rc, out, err = prefix.wine(["cmd", "/c", "attrib", flag, "C:\\Programi\\Zunta\\BezPotpisa.txt"])
    assert rc == 0, out + err
    installer = start_installer()
    start_run(installer)
    # The run fetches it, and Windows truncates a hidden or system file only when it is
    # opened with the marks it has: the run succeeds with the served file in its place.
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120), \
        installer.status().texts
    assert installer.message_box(timeout=1) is None
    assert server.connections() == [conversation(name) for name in FILES]
    assert (folder / "BezPotpisa.txt").read_bytes() == (served / "BezPotpisa.txt").read_bytes()
    assert_restored(installer)
    finish(installer)


def test_bez_potpisa_as_a_folder_counts_as_missing(server, served, prefix, start_installer):
    folder = local(prefix)
    (folder / "BezPotpisa.txt").mkdir(parents=True)
    installer = start_installer()
    start_run(installer)
    # Fetched, and the file cannot be created where the folder stands: the download fails.
    box = installer.message_box(timeout=120)
    assert box is not None and box.text == transfer_failed("BezPotpisa.txt")
    box.ok()
    assert_restored(installer)
    assert [c[-2] for c in server.connections()] == ["RETR " + name for name in FILES]
    assert (folder / "BezPotpisa.txt").is_dir()
    assert links(prefix) == (False, False)
    finish(installer)


@pytest.mark.parametrize("desktop, start_menu", [(False, False), (False, True), (True, False)])
def test_only_the_chosen_shortcuts(desktop, start_menu, server, prefix, start_installer):
    installer = start_installer()
    start_run(installer, desktop=desktop, start_menu=start_menu)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120)
    assert links(prefix) == (desktop, start_menu)
    if not start_menu:
        assert not (prefix.programs_dir() / "Kestrova").exists()
    finish(installer)


@pytest.mark.parametrize("folder_text, destination", [
    ("C:\\Programi\\Zunta", "C:\\Programi\\Zunta\\"),   # one backslash appended
    ("C:\\", "C:\\"),                                   # already ends in one
    ("   C:\\Programi\\Zunta   ", "C:\\Programi\\Zunta\\"),  # blanks dropped
])
def test_destination_folder(folder_text, destination, server, served, prefix, start_installer):
    installer = start_installer()
    start_run(installer, folder=folder_text)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120)
    for name in FILES:
        assert (local(prefix, destination) / name).read_bytes() == (served / name).read_bytes()
    fields = shelllink.read(prefix.desktop_dir() / "Zunta.lnk")
    assert fields["Local path"] == destination + "Zunta.exe"
    assert fields["Working directory"] == destination
    finish(installer)
    for name in FILES:
        (local(prefix, destination) / name).unlink()


START = "C:\\Setup"


@pytest.fixture
def start_folder(prefix):
    """C:\\Setup with the folders sub and Z, and no earlier installation near it."""
    made = [prefix.unix_path(START), prefix.unix_path("C:\\Zunta")]
    for path in made:
        shutil.rmtree(path, ignore_errors=True)
    (made[0] / "sub").mkdir(parents=True)
    (made[0] / "Z").mkdir()  # the input check enters "C:Z" for the text "C:Zunta"
    yield START
    for path in made:
        shutil.rmtree(path, ignore_errors=True)


def product_files(prefix):
    """Where drive C holds files of the product's names: {name: its folders, "C:\\...\\"}."""
    drive_c = prefix.root / "drive_c"
    found = {}
    for folder, _, names in os.walk(drive_c):
        parts = pathlib.Path(folder).relative_to(drive_c).parts
        windows = "C:\\" + "".join(part + "\\" for part in parts)
        for name in set(names) & set(FILES):
            found.setdefault(name, []).append(windows)
    return {name: sorted(folders) for name, folders in found.items()}


@pytest.mark.parametrize("folder_text, destination", [
    ("..\\Zunta", "C:\\Zunta\\"),                  # relative to the folder it starts in
    ("sub\\Zunta", "C:\\Setup\\sub\\Zunta\\"),
    ("C:Zunta", "C:\\Setup\\Zunta\\"),             # drive C's current directory is that folder
    ("C:\\Setup\\sub\\Zunta", "C:\\Setup\\sub\\Zunta\\"),  # a full path, as it stands
])
def test_a_folder_text_gives_one_full_destination(folder_text, destination, start_folder, server,
                                                  served, prefix, start_installer):
    installer = start_installer(cwd=start_folder)
    start_run(installer, folder=folder_text)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120), \
        installer.status().texts
    assert product_files(prefix) == {name: [destination] for name in FILES}
    for name in FILES:
        assert (local(prefix, destination) / name).read_bytes() == (served / name).read_bytes()
    for link in (prefix.desktop_dir() / "Zunta.lnk",
                 prefix.programs_dir() / "Kestrova" / "Zunta" / "Zunta.lnk"):
        fields = shelllink.read(link)
        assert (fields["Local path"], fields["Icon location"], fields["Working directory"]) == \
            (destination + "Zunta.exe", destination + "Zunta.exe", destination), link
    finish(installer)


def test_a_destination_that_cannot_be_entered_ends_the_run(server, prefix, start_installer):
    programi = local(prefix, "C:\\Programi")
    programi.parent.mkdir(parents=True, exist_ok=True)
    programi.write_bytes(b"a plain file in the way")
    before = sorted(p.name for p in local(prefix, "C:\\").iterdir())
    installer = start_installer()
    start_run(installer)
    box = installer.message_box(timeout=60)
    assert box is not None
    message = "Nije moguće otvoriti radni folder (C:\\Programi\\Zunta\\)."
    assert (box.title, box.text) == ("Stop", message)
    box.ok()
    assert wait_for(lambda: installer.status().texts[0] == " Greška: " + message)
    assert_restored(installer)
    assert server.connections() == []          # nothing fetched, into no other folder
    assert sorted(p.name for p in local(prefix, "C:\\").iterdir()) == before
    assert programi.read_bytes() == b"a plain file in the way"
    assert links(prefix) == (False, False)
    finish(installer)
    programi.unlink()


def test_start_button_never_comes_back(server, prefix, start_installer):
    installer = start_installer()
    start_run(installer, desktop=False, start_menu=False)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120)
    installer.click("cbPrihvatam")
    installer.click("cbPrihvatam")
    installer.type_text("tbFolder", "x")
    installer.press("BackSpace")
    assert not installer.control("bPreuzmi").visible
    finish(installer)


def test_close_during_the_first_transfer(served, prefix, start_installer):
    """The server holds "Zunta.exe" back until the close request has been posted; the
    request is acted on at the pump point after the transfer."""
    release = threading.Event()
    held = threading.Event()
    def hold(name):
        if name == "Zunta.exe":
            held.set()
            release.wait(60)

    holding = inprocess_ftp.Server(str(served.parent.parent),
                                   str(served.parent.parent.parent / "server"), USER, PASSWORD,
                                   hold=hold)
    try:
        installer = start_installer()
        start_run(installer)
        assert held.wait(60), "the installer never asked for Zunta.exe"
        # The window does not answer during the transfer; keys wait in its input queue.
        installer.press("Alt+F4")
        release.set()
        assert installer.wait_exit(60) == 0
        assert (local(prefix) / "Zunta.exe").read_bytes() == (served / "Zunta.exe").read_bytes()
        assert sorted(p.name for p in local(prefix).iterdir()) == ["Zunta.exe"]
        assert links(prefix) == (False, False)
        # The connection dropped without "QUIT"; no other connection was made.
        assert holding.connections() == [conversation("Zunta.exe")[:-1]]
    finally:
        release.set()
        holding.stop()


@pytest.mark.parametrize("close", ["bOdustani", "close box", "system menu", "Alt+F4"])
def test_every_close_path_after_an_installation(close, server, start_installer):
    installer = start_installer()
    start_run(installer, desktop=False, start_menu=False)
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120)
    assert_restored(installer)
    {"bOdustani": lambda: installer.click("bOdustani"),
     "close box": installer.close_box,
     "system menu": installer.system_menu_close,
     "Alt+F4": lambda: installer.press("Alt+F4")}[close]()
    # At once and without a question: no box comes up, the process is gone.
    assert installer.wait_exit(15) == 0
