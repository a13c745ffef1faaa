"""Shell link files read back by lnkinfo (Debian's liblnk-utils), an independent reader of
the format, and what every shortcut of an installation holds."""
import contextlib
import os
import pathlib
import re
import shutil
import subprocess

TARGET = "C:\\Programi\\Zunta\\Zunta.exe"
WORKING_DIRECTORY = "C:\\Programi\\Zunta\\"
DESCRIPTION = "Program: Zunta [ www.kestrova.rs ]"


def read(path):
    """The link's fields as lnkinfo prints them, and the header's ShowCommand."""
    path = pathlib.Path(path)
    assert path.is_file(), path
    data = path.read_bytes()
    assert data[:4] == b"L\0\0\0", data[:4]
    done = subprocess.run(["lnkinfo", str(path)], capture_output=True, timeout=60,
                          env={**os.environ, "LC_ALL": "C.UTF-8"})
    assert done.returncode == 0, done.stderr
    fields = {}
    for line in done.stdout.decode("utf-8").splitlines():
        # "\tKey\t\t: value" at the first level; deeper levels describe the item list.
        if line.startswith("\t") and not line.startswith("\t\t") and ":" in line:
            key, _, value = line.strip("\t").partition(":")
            fields.setdefault(key.strip(), value[1:] if value.startswith(" ") else value)
    # lnkinfo's "Show Window value" misreads; the header holds it at offset 0x3C.
    fields["ShowCommand"] = int.from_bytes(data[0x3C:0x40], "little")
    return fields


def assert_installed(path):
    """The shortcut of an installation into the default folder."""
    fields = read(path)
    assert fields["Local path"] == TARGET
    assert fields["Icon location"] == TARGET
    assert fields["Icon index"] == "0"
    assert fields.get("Command line arguments", "") == ""
    assert fields["ShowCommand"] == 1  # a normal window
    assert fields["Description"] == DESCRIPTION
    assert fields["Working directory"] == WORKING_DIRECTORY
    return fields


# What a link path composed from a special folder without a path would make in the root of
# the current drive: the desktop shortcut, or the start-menu folders and their shortcut.
STRAYS = ("Zunta.lnk", "Kestrova")


def drive_roots(prefix_path):
    """The root of every drive of a Wine prefix: C: is its drive_c, Z: the Linux root."""
    devices = pathlib.Path(prefix_path) / "dosdevices"
    return {entry.name.upper(): entry.resolve() for entry in devices.iterdir()
            if re.fullmatch(r"[a-z]:", entry.name)}


def strays(roots):
    """The shortcuts and maker's folders that stand in any of the roots."""
    return [root / name for root in roots.values() for name in STRAYS if (root / name).exists()]


def remove_strays(roots):
    for stray in strays(roots):
        if stray.is_dir() and not stray.is_symlink():
            shutil.rmtree(stray, ignore_errors=True)
        else:
            stray.unlink()


@contextlib.contextmanager
def clean_roots(prefix_path):
    """The drive roots, which hold no shortcut and no maker's folder before the test; what a
    failing test leaves there is removed, so that it never stays in the Linux root."""
    found = drive_roots(prefix_path)
    assert {"C:", "Z:"} <= found.keys(), found
    assert strays(found) == []
    try:
        yield found
    finally:
        remove_strays(found)
