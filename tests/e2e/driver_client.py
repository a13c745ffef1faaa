"""The client of the Win32 window driver (tests/driver): one command per run of the driver
in the prefix, its answer read from a file."""

import json
import os
import warnings


class DriverError(RuntimeError):
    pass


def hex_text(text):
    """A text as the driver's command line carries it: hex-encoded UTF-8."""
    return text.encode("utf-8").hex()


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
        if not out.exists():
            # The driver makes its answer file before it does anything else, so without one
            # it never began. On a loaded machine a run now and then ends so, with exit code 1
            # and no output; it is started once more, with a warning.
            warnings.warn(f"driver {command} did not begin (exit code {rc}) {stdout}{stderr}; "
                          "started again")
            out = self._out(command)
            rc, stdout, stderr = self.prefix.wine([self.exe, out, command, *map(str, args)],
                                                  timeout=timeout)
        answer = self._read(out)
        if answer is None or not answer.get("ok"):
            reason = answer.get("error") if answer else (
                f"no answer (exit code {rc}, answer file {'empty' if out.exists() else 'missing'})"
                f" {stdout}{stderr}")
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
