"""The Wine prefix of a test module and the Windows programs run in it.

Run under tests/e2e/run-isolated, which sets WINEPREFIX, HOME, DISPLAY and the ZUNTA_*
variables. Wine's helper processes inherit the caller's pipes and keep them open after the
program has ended, so every Windows program here writes its output to files.
"""

import os
import pathlib
import signal
import subprocess
import tempfile

from waiting import wait_process

THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager"


def kill_process(proc):
    """Kills a program started by Prefix.start, with what it started in its session."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=30)


def screenshot(path, env=None):
    """Saves the whole virtual display as a PNG."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", "root", str(path)], env=env or os.environ,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60, check=True)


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
        rc = wait_process(proc, timeout)
        if rc is None:
            kill_process(proc)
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
