"""A started installer (or another program's window) and what a user can do with it,
through the window driver."""

import json
import time

from driver_client import DriverError, hex_text
from waiting import wait_process
from window_data import Control, Status, WindowInfo
from wine_prefix import kill_process, screenshot

TITLE = "Kestrova installer"

# The GUI layer gives each control of a window the ID 101 + its creation index from 0
# (gui::kFirstControlId).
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
    """The Status texts that the window showed at its pump points, in order. The driver
    writes a record {"text": ...} for each new text and, once its next request is queued (the
    window's next pump point answers it), a marker {"asking": n}, n being the number of texts
    so far; its answer ends the records."""

    def __init__(self, proc, out):
        self._proc = proc
        self._out = out
        self._records = None
        self._paced = 0  # the number of texts at the last wait_next()
        self.end = None

    def records(self):
        """The records written so far; a line still being written is left for later."""
        if self._records is not None:
            return self._records
        try:
            data = self._out.read_bytes()
        except FileNotFoundError:
            return []
        whole = data[:data.rfind(b"\n") + 1].decode("utf-8")
        return [json.loads(line) for line in whole.splitlines()]

    def texts_so_far(self):
        return [r["text"] for r in self.records() if "text" in r]

    def asking(self):
        """The number of texts, when the trace's request after the last of them is queued;
        None while it is not."""
        records = self.records()
        return records[-1]["asking"] if records and "asking" in records[-1] else None

    def wait_next(self, timeout):
        """Waits until the trace has recorded a text beyond those it had at the last wait and
        has its next request queued; whether that came within `timeout` seconds. Either way
        the next wait counts from the texts recorded by then."""
        deadline = time.monotonic() + timeout
        while True:
            asking = self.asking()
            if asking is not None and asking > self._paced:
                self._paced = asking
                return True
            if time.monotonic() >= deadline or self._proc.poll() is not None:
                self._paced = len(self.texts_so_far())
                return False
            time.sleep(0.01)

    def collect(self, timeout=None):
        """Waits for the trace to end (window gone or its time-out) and returns the texts."""
        if self._records is None:
            if wait_process(self._proc, timeout) is None:
                kill_process(self._proc)
            records = self.records()
            if not records or "end" not in records[-1] or not records[-1].get("ok"):
                raise DriverError(f"status trace failed: {records[-1] if records else 'no output'}")
            self._records = records
            self.end = records[-1]["end"]
        return self.texts_so_far()

    @property
    def texts(self):
        return self.collect()

    def stop(self):
        kill_process(self._proc)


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
        return WindowInfo.from_json(self.driver("window", self.hwnd))

    def focused(self):
        """The control ID that has the keyboard focus, or None."""
        return self.window().focus_id

    def status(self, bar=STATUS_BAR_ID):
        return Status.from_json(self.driver("status", self.hwnd, bar))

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
        self.driver("type", self.hwnd, hex_text(text))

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
        self.driver("clipboard-set", hex_text(text))

    def clipboard(self):
        return self.driver("clipboard-get")["text"]

    def message_box(self, timeout=5):
        j = self.driver("msgbox", self.pid, int(timeout * 1000), timeout=timeout + 60)
        return MessageBox(self, j) if j["found"] else None

    def trace_status(self, timeout):
        """Starts recording the Status text in the background; .collect() returns the texts
        seen at the window's pump points, in order, once the window is gone or after
        `timeout` seconds. Returns once the first text is recorded and the next request is
        queued."""
        proc, out = self.driver.start("trace", self.hwnd, STATUS_BAR_ID, int(timeout * 1000))
        trace = StatusTrace(proc, out)
        self._traces.append(trace)
        # The first answer comes at once while the window waits for input.
        trace.wait_next(30)
        return trace

    def wait_exit(self, timeout=10):
        """The process's exit code, or None when it is still running after `timeout` s."""
        return wait_process(self.proc, timeout)

    def alive(self):
        return self.proc.poll() is None

    def screenshot(self, path):
        screenshot(path, self.prefix.env)

    def kill(self):
        for trace in self._traces:
            trace.stop()
        kill_process(self.proc)
