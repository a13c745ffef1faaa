"""End-to-end harness: the Wine prefix of a test module, the installer started in it, and
the window driver through which a test acts on the installer's window as a user would.

Run under tests/e2e/run-isolated, which sets WINEPREFIX, HOME, DISPLAY and the ZUNTA_*
variables. Wine's helper processes inherit the caller's pipes and keep them open after the
program has ended, so every Windows program here writes its output to files.
"""

import dataclasses
import json
import os
import pathlib
import signal
import subprocess
import tempfile
import time

import pytest

TITLE = "Kestrova installer"

# The GUI layer gives each control of a window the ID 100 + its creation index.
CONTROL_IDS = {
    "eInfo": 101,
    "cbPrihvatam": 102,
    "fFolder": 103,
    "tbFolder": 104,
    "fPrecice": 105,
    "cbDesktop": 106,
    "cbStartMenu": 107,
    "bPreuzmi": 108,
    "bOdustani": 109,
    "StatusBar": 110,
}
STATUS_BAR_ID = CONTROL_IDS["StatusBar"]

THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager"


class DriverError(RuntimeError):
    pass


def _hex(text):
    return text.encode("utf-8").hex()


def _wait_process(proc, timeout):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


class Prefix:
    """The module's Wine prefix and the environment that Windows programs run in."""

    def __init__(self):
        self.root = pathlib.Path(os.environ["WINEPREFIX"])
        self.work = pathlib.Path(os.environ.get("ZUNTA_E2E_DIR", self.root.parent))
        self.env = dict(os.environ)
        self.env.setdefault("WINEDEBUG", "-all")
        self.env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        self._scratch = pathlib.Path(tempfile.mkdtemp(prefix="io-", dir=self.work))
        self._serial = 0
        self._theme = None

    def unix_path(self, win_path):
        """'C:\\Programi\\Zunta' -> the folder under drive_c (drive C only)."""
        drive, _, rest = win_path.partition(":")
        if drive.upper() != "C" or len(drive) != 1:
            raise ValueError(f"not a path on drive C: {win_path!r}")
        parts = [p for p in rest.replace("/", "\\").split("\\") if p]
        return self.root.joinpath("drive_c", *parts)

    def _user_dir(self):
        users = self.root / "drive_c" / "users"
        names = [p for p in users.iterdir() if p.is_dir() and p.name != "Public"]
        if len(names) != 1:
            raise RuntimeError(f"cannot tell the prefix's user from {sorted(n.name for n in names)}")
        return names[0]

    def desktop_dir(self):
        return self._user_dir() / "Desktop"

    def programs_dir(self):
        return self._user_dir() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"

    def scratch_file(self, stem):
        self._serial += 1
        return self._scratch / f"{self._serial:05d}-{stem}"

    def start(self, args, cwd=None, env=None):
        """Starts a Windows program in the prefix; returns (process, stdout path, stderr path)."""
        out, err = self.scratch_file("out"), self.scratch_file("err")
        full_env = dict(self.env)
        full_env.update(env or {})
        with open(out, "wb") as o, open(err, "wb") as e:
            proc = subprocess.Popen(["wine", *map(str, args)], cwd=cwd or self.root / "drive_c",
                                    env=full_env, stdin=subprocess.DEVNULL, stdout=o, stderr=e,
                                    start_new_session=True)
        return proc, out, err

    def wine(self, args, timeout=120, cwd=None, env=None):
        """Runs a Windows program to its end: (exit code, stdout, stderr)."""
        proc, out, err = self.start(args, cwd=cwd, env=env)
        rc = _wait_process(proc, timeout)
        if rc is None:
            _kill(proc)
            raise TimeoutError(f"{args[0]} did not end within {timeout} s")
        return rc, out.read_text(errors="replace"), err.read_text(errors="replace")

    def reg_set(self, key, name, value):
        rc, out, err = self.wine(["reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"])
        if rc != 0:
            raise RuntimeError(f"reg add {key} {name}: {out}{err}")

    def set_theme(self, active):
        """Switches the prefix's visual styles on or off for programs started afterwards."""
        if self._theme is not active:
            self.reg_set(THEME_KEY, "ThemeActive", "1" if active else "0")
            self._theme = active

    def kill_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def _kill(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=30)


class Driver:
    """The Win32 window driver: one command per run, its answer read from a file."""

    def __init__(self, prefix, exe=None):
        self.prefix = prefix
        self.exe = exe or os.environ["ZUNTA_DRIVER"]

    def _out(self, command):
        return self.prefix.scratch_file(f"driver-{command}.json")

    def __call__(self, command, *args, timeout=60):
        out = self._out(command)
        rc, stdout, stderr = self.prefix.wine([self.exe, out, command, *map(str, args)],
                                              timeout=timeout)
        answer = self._read(out)
        if answer is None or not answer.get("ok"):
            reason = answer.get("error") if answer else f"no answer (exit code {rc}) {stdout}{stderr}"
            raise DriverError(f"driver {command}: {reason}")
        return answer

    @staticmethod
    def _read(path):
        try:
            lines = path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return None
        return json.loads(lines[-1]) if lines else None

    def start(self, command, *args):
        """Starts a long-running command (trace); returns (process, answer file)."""
        out = self._out(command)
        proc, _, _ = self.prefix.start([self.exe, out, command, *map(str, args)])
        return proc, out


@dataclasses.dataclass
class Control:
    id: int
    cls: str
    text: str
    style: int
    exstyle: int
    rect: tuple  # left, top, width, height in client coordinates of the window
    visible: bool
    enabled: bool
    checked: object  # True/False for check boxes and radio buttons, else None
    focused: bool
    parent_id: int

    @classmethod
    def from_json(cls, j):
        return cls(id=j["id"], cls=j["class"], text=j["text"], style=j["style"],
                   exstyle=j["exstyle"], rect=tuple(j["rect"]), visible=j["visible"],
                   enabled=j["enabled"], checked=j["checked"], focused=j["focused"],
                   parent_id=j["parent_id"])


@dataclasses.dataclass
class Status:
    texts: list  # the part texts, left to right
    part_rects: list  # (left, top, width, height) per part, in the status bar's client area
    rights: list  # the right edges the parts were given (-1: to the end)
    width: int  # the width of the status bar's client area
    progress_pos: object
    progress_visible: object
    progress_rect: object  # in the status bar's client area
    progress_range: object
    progress_style: object


@dataclasses.dataclass
class WindowInfo:
    title: str
    outer: tuple  # left, top, width, height on the screen
    client: tuple  # left, top (screen position of the client area), width, height
    style: int
    exstyle: int
    screen: tuple  # width, height of the primary screen
    work_area: tuple  # left, top, width, height
    visible: bool
    enabled: bool
    focus_id: object


class MessageBox:
    def __init__(self, installer, j):
        self._installer = installer
        self.hwnd = j["hwnd"]
        self.title = j["title"]
        self.text = j["text"]
        self.style = j["style"]
        self.exstyle = j["exstyle"]
        self.owner = j["owner"]
        self.owner_is_main = j["owner"] == installer.hwnd
        self.buttons = [(b["id"], b["text"]) for b in j["buttons"]]
        # "stop", "exclamation", "information" or "question": the system icon that the
        # box shows, told by its pixels; None without an icon.
        self.icon = j["icon"]

    def ok(self):
        """Clicks the box's OK button (ID 1)."""
        self._installer.driver("press-button", self.hwnd, 1)


class StatusTrace:
    """The Status texts that the window showed at its pump points, in order."""

    def __init__(self, proc, out):
        self._proc = proc
        self._out = out
        self._texts = None
        self.end = None

    def collect(self, timeout=None):
        """Waits for the trace to end (window gone or its time-out) and returns the texts."""
        if self._texts is None:
            if _wait_process(self._proc, timeout) is None:
                _kill(self._proc)
            lines = self._out.read_text(encoding="utf-8").splitlines() if self._out.exists() else []
            records = [json.loads(line) for line in lines]
            if not records or "text" in records[-1] or not records[-1].get("ok"):
                raise DriverError(f"status trace failed: {records[-1] if records else 'no output'}")
            self.end = records[-1]["end"]
            self._texts = [r["text"] for r in records[:-1]]
        return self._texts

    @property
    def texts(self):
        return self.collect()

    def stop(self):
        _kill(self._proc)


class Installer:
    """A started installer (or another program's window) and what a user can do with it."""

    def __init__(self, prefix, proc, driver, window, stdout, stderr):
        self.prefix = prefix
        self.proc = proc
        self.driver = driver
        self.hwnd = window["hwnd"]
        self.pid = window["pid"]
        self.stdout = stdout
        self.stderr = stderr
        self._traces = []

    @staticmethod
    def _id(name):
        return CONTROL_IDS[name] if isinstance(name, str) else int(name)

    def control(self, name):
        return Control.from_json(self.driver("control", self.hwnd, self._id(name)))

    def controls(self):
        """Every child window by control ID, read in one go."""
        return {c["id"]: Control.from_json(c) for c in self.driver("controls", self.hwnd)["controls"]}

    def window(self):
        j = self.driver("window", self.hwnd)
        return WindowInfo(title=j["title"], outer=tuple(j["outer"]), client=tuple(j["client"]),
                          style=j["style"], exstyle=j["exstyle"], screen=tuple(j["screen"]),
                          work_area=tuple(j["work_area"]), visible=j["visible"],
                          enabled=j["enabled"], focus_id=j["focus_id"])

    def focused(self):
        """The control ID that has the keyboard focus, or None."""
        return self.window().focus_id

    def status(self, bar=STATUS_BAR_ID):
        j = self.driver("status", self.hwnd, bar)
        p = j["progress"] or {}
        return Status(texts=j["texts"], part_rects=[tuple(r) for r in j["part_rects"]],
                      rights=j["rights"], width=j["width"], progress_pos=p.get("pos"),
                      progress_visible=p.get("visible"),
                      progress_rect=tuple(p["rect"]) if p else None,
                      progress_range=(p["low"], p["high"]) if p else None,
                      progress_style=p.get("style"))

    def message(self, name, msg, wparam=0, lparam=0):
        """Sends a message that carries no pointer to a control (None: the window) and
        returns its result, e.g. EM_GETLIMITTEXT."""
        cid = 0 if name is None else self._id(name)
        return self.driver("message", self.hwnd, cid, msg, wparam, lparam)["result"]

    def click(self, name):
        """A real left click at the centre of the control."""
        self.driver("click", self.hwnd, self._id(name))

    def click_client(self, x, y):
        self.driver("click-client", self.hwnd, x, y)

    def focus(self, name):
        """Gives the control the keyboard focus by clicking it (not for buttons or boxes)."""
        self.click(name)

    def type_text(self, name, text):
        """Focuses the control (a click into it) and types the text as Unicode key strokes."""
        if name is not None:
            self.focus(name)
        self.driver("type", self.hwnd, _hex(text))

    def press(self, *keys):
        """Presses key chords one after another: "Tab", "Shift+Tab", "Alt+F4", "Ctrl+V"..."""
        if len(keys) == 1 and isinstance(keys[0], (list, tuple)):
            keys = keys[0]
        self.driver("keys", self.hwnd, *keys)

    def close_box(self):
        """Clicks the close box of the title bar."""
        self.driver("close-box", self.hwnd)

    def system_menu_close(self):
        """Opens the system menu with Alt+Space and chooses Close."""
        self.driver("sysmenu-close", self.hwnd)

    def set_clipboard(self, text):
        self.driver("clipboard-set", _hex(text))

    def clipboard(self):
        return self.driver("clipboard-get")["text"]

    def message_box(self, timeout=5):
        j = self.driver("msgbox", self.pid, int(timeout * 1000), timeout=timeout + 60)
        return MessageBox(self, j) if j["found"] else None

    def trace_status(self, timeout):
        """Starts recording the Status text in the background; .collect() returns the texts
        seen at the window's pump points, in order, once the window is gone or after
        `timeout` seconds."""
        proc, out = self.driver.start("trace", self.hwnd, STATUS_BAR_ID, int(timeout * 1000))
        trace = StatusTrace(proc, out)
        self._traces.append(trace)
        # The first answer comes at once while the window waits for input.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            if out.exists() and out.stat().st_size > 0:
                break
            time.sleep(0.05)
        return trace

    def wait_exit(self, timeout=10):
        """The process's exit code, or None when it is still running after `timeout` s."""
        return _wait_process(self.proc, timeout)

    def alive(self):
        return self.proc.poll() is None

    def screenshot(self, path):
        screenshot(path, self.prefix.env)

    def kill(self):
        for trace in self._traces:
            trace.stop()
        _kill(self.proc)


def screenshot(path, env=None):
    """Saves the whole virtual display as a PNG."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", "root", str(path)], env=env or os.environ,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60, check=True)


def wait_for(condition, timeout=10, interval=0.1):
    """Polls until condition() is true; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


@pytest.fixture(scope="module")
def prefix():
    return Prefix()


@pytest.fixture(scope="module")
def driver(prefix):
    return Driver(prefix)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, "rep_" + report.when, report)


@pytest.fixture
def start_installer(request, prefix, driver):
    """start_installer(exe=None, theme=True, env=None, cwd=None, title=TITLE): starts the
    program in the prefix (C:\\ as its current directory unless told otherwise), waits for
    its window and returns an Installer. What is left is killed at the end of the test; a
    screenshot of the display is kept when the test failed."""
    started = []

    def start(exe=None, theme=True, env=None, cwd=None, title=TITLE, timeout=60):
        prefix.set_theme(theme)
        exe = exe or os.environ["ZUNTA_INSTALLER"]
        workdir = prefix.unix_path(cwd) if cwd else prefix.unix_path("C:\\")
        proc, out, err = prefix.start([exe], cwd=workdir, env=env)
        try:
            window = driver("find", _hex(title), int(timeout * 1000), timeout=timeout + 60)
        except DriverError:
            _kill(proc)
            raise
        installer = Installer(prefix, proc, driver, window, out, err)
        started.append(installer)
        return installer

    yield start

    rep = getattr(request.node, "rep_call", None)
    if rep is not None and rep.failed:
        shot = prefix.work / "screenshots" / f"{request.node.name}.png"
        try:
            screenshot(shot, prefix.env)
            print(f"screenshot of the display: {shot}")
        except (subprocess.SubprocessError, OSError) as e:
            print(f"no screenshot: {e}")
    for installer in started:
        installer.kill()
