"""The installer's desktop and start-menu routines under Wine, in a prefix of their own where
the stand-in "WScript.Shell" is registered; every shortcut file is read back by lnkinfo."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pytest

import shelllink
from failing_members import FAILURES, IDS
from shelllink import DESCRIPTION, TARGET

MAKE_LINKS = os.environ["ZUNTA_MAKE_LINKS"]
WSHELL = os.environ["ZUNTA_WSHELL"]
SOURCE = pathlib.Path(os.environ["ZUNTA_SOURCE_DIR"])

DESTINATION = shelllink.WORKING_DIRECTORY
SHELL_FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"


def run_quietly(args, env, timeout=120):
    """Runs a program with its output in files: Wine's helpers keep inherited pipes open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        rc = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            timeout=timeout).returncode
        out.seek(0)
        err.seek(0)
        return rc, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")


class Prefix:
    def __init__(self, root):
        self.root = root
        self.path = root / "prefix"
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("ZUNTA_WSHELL_")}
        self.env.update(WINEPREFIX=str(self.path), HOME=str(root / "home"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64", LC_ALL="C.UTF-8")
        users = [p.name for p in (self.path / "drive_c" / "users").iterdir() if p.name != "Public"]
        assert len(users) == 1, users
        self.user = users[0]

    def unix(self, windows_path):
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.path / "drive_c" / pathlib.PureWindowsPath(windows_path[3:]).as_posix()

    def wine(self, *args, env=None):
        return run_quietly(["wine", *args], {**self.env, **(env or {})})

    def reg(self, *args):
        rc, out, err = self.wine("reg", *args, "/f")
        assert rc == 0, out + err

    def desktop(self):
        return f"C:\\users\\{self.user}\\Desktop"

    def programs(self):
        return f"C:\\users\\{self.user}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"


@pytest.fixture(scope="module")
def prefix():
    # The project's prefix, made once, is copied: this one's registry and profile change.
    rc, out, err = run_quietly(
        ["bash", "-c", '. "$1/cmake/wine-env" && zunta_wine_prefix_ready && printf %s "$WINEPREFIX"',
         "_", str(SOURCE)], dict(os.environ), timeout=300)
    assert rc == 0, err
    base = pathlib.Path(out)
    root = pathlib.Path(tempfile.mkdtemp(prefix="zunta-links-"))
    try:
        shutil.copytree(base, root / "prefix", symlinks=True)
        (root / "home").mkdir()
        p = Prefix(root)
        # A new prefix links Desktop and the like into the real home: make them real folders.
        for entry in (p.path / "drive_c" / "users" / p.user).iterdir():
            if entry.is_symlink():
                entry.unlink()
                entry.mkdir()
        rc, out, err = run_quietly([str(SOURCE / "tests" / "wshell" / "register-in-prefix"), WSHELL], p.env)
        assert rc == 0, out + err
        # Then a wineserver that lasts the module (the registration waits for the end of its
        # own): one that ends after its last client may refuse the next one as it ends
        # ("recvmsg: Connection reset by peer").
        rc, out, err = run_quietly(["wineserver", "-p"], p.env)
        assert rc == 0, out + err
        yield p
    finally:
        run_quietly(["wineserver", "-k"], {**os.environ, "WINEPREFIX": str(root / "prefix")})
        shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def clean(prefix):
    """Each test starts without shortcuts, start-menu folders or an installed program."""
    def reset():
        for folder in (prefix.desktop(), prefix.programs()):
            prefix.unix(folder).mkdir(parents=True, exist_ok=True)
        prefix.unix(prefix.desktop() + "\\Zunta.lnk").unlink(missing_ok=True)
        shutil.rmtree(prefix.unix(prefix.programs() + "\\Kestrova"), ignore_errors=True)
        shutil.rmtree(prefix.unix("C:\\Programi"), ignore_errors=True)
    reset()
    # The product's program stands where the run has just fetched it.
    program = prefix.unix(TARGET)
    program.parent.mkdir(parents=True)
    shutil.copy(MAKE_LINKS, program)
    yield prefix
    reset()


def make_links(prefix, which, fail=None, log=None, no_folder=None):
    env = {}
    if fail:
        env["ZUNTA_WSHELL_FAIL"] = fail
    if no_folder:
        env["ZUNTA_WSHELL_NO_FOLDER"] = no_folder
    if log:
        env["ZUNTA_WSHELL_LOG"] = str(log)
    rc, out, err = prefix.wine(MAKE_LINKS, which, DESTINATION, env=env)
    return rc, out + err


def read_log(path):
    return [line.split("\t") for line in path.read_text(encoding="utf-8").splitlines()]


def test_both_links_carry_the_run_values_and_the_start_menu_folders_are_made(clean):
    p = clean
    assert not p.unix(p.programs() + "\\Kestrova").exists()
    rc, out = make_links(p, "both")
    assert rc == 0, out
    shelllink.assert_installed(p.unix(p.desktop() + "\\Zunta.lnk"))
    shelllink.assert_installed(p.unix(p.programs() + "\\Kestrova\\Zunta\\Zunta.lnk"))
    assert sorted(os.listdir(p.unix(p.programs() + "\\Kestrova"))) == ["Zunta"]
    assert os.listdir(p.unix(p.programs() + "\\Kestrova\\Zunta")) == ["Zunta.lnk"]


def expected_calls(first, folder_name, folder, link):
    """One routine's conversation with the shell, objects numbered from first."""
    shell, folders, shortcut = (f"Shell#{first}", f"SpecialFolders#{first + 1}", f"Shortcut#{first + 2}")
    return [
        ["create", shell],
        ["call", shell, "SpecialFolders"],
        ["create", folders],
        ["call", folders, "Item", f"BSTR:{folder_name}"],
        ["release", folders],  # the collection goes once the path is read
        ["call", shell, "CreateShortcut", f"BSTR:{link}"],
        ["create", shortcut],
        ["put", shortcut, "TargetPath", f"BSTR:{TARGET}"],
        ["put", shortcut, "Arguments", "BSTR:"],
        ["put", shortcut, "WindowStyle", "I4:1"],
        ["put", shortcut, "IconLocation", f"BSTR:{TARGET}"],
        ["put", shortcut, "Description", f"BSTR:{DESCRIPTION}"],
        ["put", shortcut, "WorkingDirectory", f"BSTR:{DESTINATION}"],
        ["call", shortcut, "Save"],
        ["release", shortcut],
        ["release", shell],  # before the next routine creates its own
    ]


def test_each_routine_has_its_own_shell_and_calls_it_in_order(clean, tmp_path):
    p = clean
    log = tmp_path / "shell.log"
    rc, out = make_links(p, "both", log=log)
    assert rc == 0, out
    assert read_log(log) == (
        expected_calls(1, "Desktop", p.desktop(), p.desktop() + "\\Zunta.lnk")
        + expected_calls(4, "Programs", p.programs(), p.programs() + "\\Kestrova\\Zunta\\Zunta.lnk"))


@pytest.fixture
def profile(clean):
    """The user's folders in a profile whose name holds a blank and letters outside ASCII."""
    p = clean
    # Where Windows XP kept its profiles: blanks in the path above the profile too.
    home = "C:\\Documents and Settings\\Marko \u010ca\u010dak"
    assert not p.unix("C:\\Documents and Settings").exists()  # removed afterwards
    folders = {"Desktop": home + "\\Desktop", "Programs": home + "\\Start Menu\\Programs"}
    for name, folder in folders.items():
        p.unix(folder).mkdir(parents=True, exist_ok=True)
        p.reg("add", SHELL_FOLDERS, "/v", name, "/t", "REG_EXPAND_SZ", "/d", folder)
    yield folders
    for name, default in (("Desktop", "%USERPROFILE%\\Desktop"),
                          ("Programs", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")):
        p.reg("add", SHELL_FOLDERS, "/v", name, "/t", "REG_EXPAND_SZ", "/d", default)
    shutil.rmtree(p.unix("C:\\Documents and Settings"), ignore_errors=True)


def test_a_profile_with_a_blank_and_diacritics_reaches_the_shell_unchanged(clean, profile, tmp_path):
    p = clean
    log = tmp_path / "shell.log"
    rc, out = make_links(p, "both", log=log)
    assert rc == 0, out
    desktop_link = profile["Desktop"] + "\\Zunta.lnk"
    menu_link = profile["Programs"] + "\\Kestrova\\Zunta\\Zunta.lnk"
    shelllink.assert_installed(p.unix(desktop_link))
    shelllink.assert_installed(p.unix(menu_link))
    created = [line[3] for line in read_log(log) if line[0] == "call" and line[2] == "CreateShortcut"]
    assert created == ["BSTR:" + desktop_link, "BSTR:" + menu_link]
    assert not p.unix(p.desktop() + "\\Zunta.lnk").exists()


def test_a_second_run_overwrites_both_links(clean, tmp_path):
    p = clean
    links = [p.unix(p.desktop() + "\\Zunta.lnk"), p.unix(p.programs() + "\\Kestrova\\Zunta\\Zunta.lnk")]
    assert make_links(p, "both")[0] == 0
    first = [link.stat().st_mtime_ns for link in links]
    time.sleep(0.05)
    log = tmp_path / "shell.log"
    rc, out = make_links(p, "both", log=log)
    assert rc == 0, out
    for link, before in zip(links, first):
        assert link.stat().st_mtime_ns > before
        shelllink.assert_installed(link)
    assert len([line for line in read_log(log) if line[0] == "put"]) == 12


@pytest.mark.parametrize("member,hresult,named", FAILURES, ids=IDS)
def test_a_failing_member_is_a_run_time_error_and_nothing_after_it_runs(clean, tmp_path, member, hresult, named):
    p = clean
    log = tmp_path / "shell.log"
    rc, out = make_links(p, "both", fail=f"{member}={hresult}", log=log)
    assert rc == 3, out
    error = out.strip().splitlines()[-1]
    assert error.startswith("error: "), out
    assert named in error
    assert hresult in error
    lines = read_log(log)
    failed = [i for i, line in enumerate(lines) if line[0] == "fail"]
    assert len(failed) == 1, lines
    fail_line = lines[failed[0]]
    assert fail_line[2:4] == [member, hresult]
    if len(fail_line) > 4 and fail_line[4]:
        assert fail_line[4] in error  # the shell's own description
    # After the failure only releases: every object goes, and nothing else is called.
    rest = lines[failed[0] + 1:]
    assert all(line[0] == "release" for line in rest), rest
    created = {line[1] for line in lines if line[0] == "create"}
    released = {line[1] for line in lines if line[0] == "release"}
    assert created == released
    # The failure came in the desktop routine: no file anywhere, no start-menu folder.
    assert not p.unix(p.desktop() + "\\Zunta.lnk").exists()
    assert not p.unix(p.programs() + "\\Kestrova").exists()


def test_a_start_menu_folder_that_cannot_be_made_fails_the_save_and_the_desktop_link_stays(clean):
    p = clean
    # A file where the maker's folder should be: the builder passes over it in silence.
    p.unix(p.programs() + "\\Kestrova").write_bytes(b"")
    rc, out = make_links(p, "both")
    assert rc == 3, out
    error = out.strip().splitlines()[-1]
    assert error.startswith("error: ") and "Save" in error and "HRESULT 0x8007" in error, out
    shelllink.assert_installed(p.unix(p.desktop() + "\\Zunta.lnk"))
    p.unix(p.programs() + "\\Kestrova").unlink()


@pytest.fixture
def roots(clean):
    with shelllink.clean_roots(clean.path) as found:
        yield found


def files_under(folder):
    return {pathlib.Path(top, name) for top, dirs, files in os.walk(folder) for name in dirs + files}


# A special folder that is not available: the shell answers no text for it, and that is the
# shell's failure at the lookup, before any path is composed from it.
UNAVAILABLE = [
    # the folder, how the stand-in is told to answer for it
    ("Desktop", "Desktop"),         # the empty text
    ("Programs", "Programs"),       # ... after the desktop shortcut was made
    ("Desktop", "Desktop=Empty"),   # an Empty variant, as some versions are documented to give
]


@pytest.mark.parametrize("folder,answer", UNAVAILABLE, ids=[u[1] for u in UNAVAILABLE])
def test_a_folder_the_shell_gives_no_path_for_fails_the_lookup_and_makes_nothing(
        clean, roots, tmp_path, folder, answer):
    p = clean
    before = files_under(p.path / "drive_c")
    log = tmp_path / "shell.log"
    rc, out = make_links(p, "both", log=log, no_folder=answer)
    assert rc == 3, out
    error = out.strip().splitlines()[-1]
    # ERROR_PATH_NOT_FOUND as an HRESULT: the shell gave no path for the folder.
    assert error.startswith(f"error: Item({folder}): ") and error.endswith("(HRESULT 0x80070003)"), out
    assert shelllink.strays(roots) == []
    desktop_link = p.unix(p.desktop() + "\\Zunta.lnk")
    made = {desktop_link} if folder == "Programs" else set()
    assert files_under(p.path / "drive_c") - before == made
    lines = read_log(log)
    lookup = next(i for i, line in enumerate(lines)
                  if line[0] == "call" and line[2] == "Item" and line[3] == f"BSTR:{folder}")
    # After the lookup only releases: every object goes, and no shortcut is asked for.
    rest = lines[lookup + 1:]
    assert all(line[0] == "release" for line in rest), rest
    created = {line[1] for line in lines if line[0] == "create"}
    assert created == {line[1] for line in lines if line[0] == "release"}
    saved = [line[1] for line in lines[:lookup] if line[0] == "call" and line[2] == "Save"]
    if folder == "Programs":
        assert saved == ["Shortcut#3"]  # the desktop shortcut, before the start-menu lookup
        shelllink.assert_installed(desktop_link)
    else:
        assert saved == []
