"""The shortcuts at the end of a real installation run: the installer under Wine, its files
from pyftpdlib on 127.0.0.1 port 21, the stand-in "WScript.Shell" registered in the prefix,
every shortcut file read back by lnkinfo. A failure of the shell object ends the program
through the default error handler."""

import os
import shutil
import sys
import time

import pytest

from waiting import wait_for

sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests"))
import ftpservers  # noqa: E402
from wshell import shelllink  # noqa: E402
from wshell.failing_members import FAILURES, IDS  # noqa: E402

USER = os.environ["ZUNTA_FTP_USER"]
PASSWORD = os.environ["ZUNTA_FTP_PASSWORD"]
FILES = ["Zunta.exe", "eZunta.exe", "history.txt", "BezPotpisa.txt"]
COMPLETE = " Status: Završeno je preuzimanje i instalacija programa Zunta"
SETUP = "C:\\Setup"  # where the installer runs from, and so where its error log goes
SHELL_FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"

pytestmark = pytest.mark.skipif(not os.environ.get("ZUNTA_WSHELL"),
                                reason="the stand-in shell is not built")


@pytest.fixture(scope="module")
def installer_exe(prefix):
    """A copy of the installer in the prefix, so that its error log is this module's own."""
    folder = prefix.unix_path(SETUP)
    folder.mkdir(parents=True, exist_ok=True)
    exe = folder / "ZuntaInstaller.exe"
    shutil.copy(os.environ["ZUNTA_INSTALLER"], exe)
    return exe


@pytest.fixture
def world(prefix, installer_exe, request):
    """A clean prefix (no program, no shortcuts, no error log) and the download server."""
    def reset():
        shutil.rmtree(prefix.unix_path("C:\\Programi"), ignore_errors=True)
        (prefix.desktop_dir() / "Zunta.lnk").unlink(missing_ok=True)
        kestrova = prefix.programs_dir() / "Kestrova"
        if kestrova.is_dir():
            shutil.rmtree(kestrova)
        else:
            kestrova.unlink(missing_ok=True)
        (installer_exe.parent / "ErrorLog.htm").unlink(missing_ok=True)
    reset()
    work = prefix.work / "ftp" / request.node.name
    shutil.rmtree(work, ignore_errors=True)
    files = work / "root" / "install" / "zunta"
    files.mkdir(parents=True)
    for name in FILES:
        (files / name).write_bytes(b"MZ" + name.encode() * 50)
    server = ftpservers.start("pyftpdlib", "127.0.0.1", 21, str(work / "root"), str(work / "server"),
                              user=USER, password=PASSWORD, masquerade="127.0.0.2")
    yield work
    server.stop()
    reset()


def run(start_installer, installer_exe, log, desktop=True, start_menu=True, fail=None, no_folder=None):
    """Starts the installer, sets the shortcut boxes, accepts the terms and starts the run."""
    env = {"ZUNTA_WSHELL_LOG": str(log)}
    if fail:
        env["ZUNTA_WSHELL_FAIL"] = fail
    if no_folder:
        env["ZUNTA_WSHELL_NO_FOLDER"] = no_folder
    installer = start_installer(exe=installer_exe, env=env)
    if not desktop:
        installer.click("cbDesktop")
    if not start_menu:
        installer.click("cbStartMenu")
    installer.click("cbPrihvatam")
    assert wait_for(lambda: installer.control("bPreuzmi").enabled)
    installer.click("bPreuzmi")
    return installer


def finish(installer):
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=120), installer.status().texts
    assert installer.control("bOdustani").text == "Kraj"
    installer.close_box()
    assert installer.wait_exit(30) == 0


def shell_log(path):
    return [line.split("\t") for line in path.read_text(encoding="utf-8").splitlines()] if path.exists() else []


def shells(lines):
    """The shell objects in the order created, each with the index of its creation and release."""
    created = {line[1]: i for i, line in enumerate(lines) if line[0] == "create" and line[1].startswith("Shell#")}
    released = {line[1]: i for i, line in enumerate(lines) if line[0] == "release" and line[1].startswith("Shell#")}
    return [(name, created[name], released.get(name)) for name in sorted(created, key=created.get)]


def desktop_link(prefix):
    return prefix.desktop_dir() / "Zunta.lnk"


def menu_link(prefix):
    return prefix.programs_dir() / "Kestrova" / "Zunta" / "Zunta.lnk"


def test_both_boxes_give_both_shortcuts_one_shell_object_after_the_other(world, prefix, installer_exe,
                                                                          start_installer, tmp_path):
    log = tmp_path / "shell.log"
    finish(run(start_installer, installer_exe, log))
    shelllink.assert_installed(desktop_link(prefix))
    shelllink.assert_installed(menu_link(prefix))
    (first, c1, r1), (second, c2, r2) = shells(shell_log(log))
    assert r1 is not None and r2 is not None
    assert c1 < r1 < c2 < r2, "never two shell objects alive at once"
    assert not (installer_exe.parent / "ErrorLog.htm").exists()


def test_only_the_start_menu_box_gives_no_desktop_shortcut(world, prefix, installer_exe, start_installer,
                                                           tmp_path):
    log = tmp_path / "shell.log"
    finish(run(start_installer, installer_exe, log, desktop=False))
    assert not desktop_link(prefix).exists()
    shelllink.assert_installed(menu_link(prefix))
    assert len(shells(shell_log(log))) == 1
    items = [line[3] for line in shell_log(log) if line[0] == "call" and line[2] == "Item"]
    assert items == ["BSTR:Programs"]


def test_neither_box_creates_no_shell_object_and_writes_nothing(world, prefix, installer_exe,
                                                               start_installer, tmp_path):
    log = tmp_path / "shell.log"
    finish(run(start_installer, installer_exe, log, desktop=False, start_menu=False))
    assert shell_log(log) == []
    assert not desktop_link(prefix).exists()
    assert not (prefix.programs_dir() / "Kestrova").exists()
    # The run itself went through: the program is there.
    assert prefix.unix_path(shelllink.TARGET).is_file()


def test_a_second_installation_overwrites_the_shortcuts(world, prefix, installer_exe, start_installer,
                                                        tmp_path):
    finish(run(start_installer, installer_exe, tmp_path / "first.log"))
    before = [desktop_link(prefix).stat().st_mtime_ns, menu_link(prefix).stat().st_mtime_ns]
    time.sleep(0.05)
    finish(run(start_installer, installer_exe, tmp_path / "second.log"))
    after = [desktop_link(prefix).stat().st_mtime_ns, menu_link(prefix).stat().st_mtime_ns]
    assert after[0] > before[0] and after[1] > before[1]
    shelllink.assert_installed(desktop_link(prefix))
    shelllink.assert_installed(menu_link(prefix))


@pytest.fixture
def profile(prefix):
    """The user's folders in a profile whose name holds a blank and letters outside ASCII."""
    # Where Windows XP kept its profiles: blanks in the path above the profile too.
    home = "C:\\Documents and Settings\\Marko \u010ca\u010dak"
    assert not prefix.unix_path("C:\\Documents and Settings").exists()  # removed afterwards
    folders = {"Desktop": home + "\\Desktop", "Programs": home + "\\Start Menu\\Programs"}
    for name, folder in folders.items():
        prefix.unix_path(folder).mkdir(parents=True, exist_ok=True)
        rc, out, err = prefix.wine(["reg", "add", SHELL_FOLDERS, "/v", name, "/t", "REG_EXPAND_SZ",
                                    "/d", folder, "/f"], env={"LC_ALL": "C.UTF-8"})
        assert rc == 0, out + err
    yield {name: prefix.unix_path(folder) for name, folder in folders.items()}
    for name, default in (("Desktop", "%USERPROFILE%\\Desktop"),
                          ("Programs", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")):
        prefix.wine(["reg", "add", SHELL_FOLDERS, "/v", name, "/t", "REG_EXPAND_SZ", "/d", default, "/f"])
    shutil.rmtree(prefix.unix_path("C:\\Documents and Settings"), ignore_errors=True)


def test_a_profile_with_a_blank_and_diacritics_gets_the_shortcuts(world, prefix, installer_exe,
                                                                  start_installer, profile, tmp_path):
    finish(run(start_installer, installer_exe, tmp_path / "shell.log"))
    shelllink.assert_installed(profile["Desktop"] / "Zunta.lnk")
    shelllink.assert_installed(profile["Programs"] / "Kestrova" / "Zunta" / "Zunta.lnk")
    assert not desktop_link(prefix).exists()


def expect_program_error(installer, log_file, named, hresult):
    """The default error handler's end: the box, the log record, exit code 0, and nothing
    of the run after the failing step."""
    box = installer.message_box(timeout=120)
    assert box is not None
    assert box.title == "Program Error"
    assert named in box.text and hresult in box.text, box.text
    # The run did not go on: no "Kraj", no completion text.
    assert installer.control("bOdustani").text != "Kraj"
    assert installer.status().texts[0] != COMPLETE
    record = log_file.read_text(encoding="utf-8")
    assert record.count("<h2>Program Error</h2>") == 1
    assert named in record and hresult in record
    box.ok()
    assert installer.wait_exit(30) == 0


@pytest.mark.parametrize("member,hresult,named", FAILURES, ids=IDS)
def test_a_failing_shell_member_ends_the_program_through_the_error_handler(
        world, prefix, installer_exe, start_installer, tmp_path, member, hresult, named):
    installer = run(start_installer, installer_exe, tmp_path / "shell.log", fail=f"{member}={hresult}")
    expect_program_error(installer, installer_exe.parent / "ErrorLog.htm", named, hresult)
    # The first routine failed: no shortcut, no start-menu folder; the program files stay.
    assert not desktop_link(prefix).exists()
    assert not (prefix.programs_dir() / "Kestrova").exists()
    assert prefix.unix_path(shelllink.TARGET).is_file()


def test_the_desktop_shortcut_stays_when_the_start_menu_one_fails(world, prefix, installer_exe,
                                                                 start_installer, tmp_path):
    # A file where the maker's start-menu folder belongs: the folders cannot be made, and the
    # shell then refuses to save the shortcut there.
    (prefix.programs_dir() / "Kestrova").write_bytes(b"")
    installer = run(start_installer, installer_exe, tmp_path / "shell.log")
    expect_program_error(installer, installer_exe.parent / "ErrorLog.htm", "Save", "HRESULT 0x8007")
    shelllink.assert_installed(desktop_link(prefix))


@pytest.fixture
def roots(prefix):
    with shelllink.clean_roots(prefix.root) as found:
        yield found


@pytest.mark.parametrize("folder", ["Desktop", "Programs"])
def test_a_folder_the_shell_gives_no_path_for_ends_the_program_and_makes_nothing(
        world, prefix, installer_exe, start_installer, roots, tmp_path, folder):
    # The run leaves the Destination folder current, so a path composed from no folder
    # would land in the root of drive C.
    before = set(os.listdir(roots["C:"]))
    log = tmp_path / "shell.log"
    installer = run(start_installer, installer_exe, log, no_folder=folder)
    expect_program_error(installer, installer_exe.parent / "ErrorLog.htm", f"Item({folder})",
                         "HRESULT 0x80070003")
    assert shelllink.strays(roots) == []
    assert set(os.listdir(roots["C:"])) - before == {"Programi"}  # the run's own folder tree
    assert not (prefix.programs_dir() / "Kestrova").exists()
    lines = shell_log(log)
    lookup = next(i for i, line in enumerate(lines)
                  if line[0] == "call" and line[2] == "Item" and line[3] == f"BSTR:{folder}")
    assert all(line[0] == "release" for line in lines[lookup + 1:]), lines[lookup + 1:]
    saved = [line[1] for line in lines[:lookup] if line[0] == "call" and line[2] == "Save"]
    if folder == "Programs":
        assert saved == ["Shortcut#3"]  # the desktop shortcut, before the start-menu lookup
        shelllink.assert_installed(desktop_link(prefix))
    else:
        assert saved == []
        assert not desktop_link(prefix).exists()
