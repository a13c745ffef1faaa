"""The headless demo: a whole installation through the window, as a user would click it,
from a local FTP server. Run by scripts/demo through tests/e2e/run-isolated (its own network
namespace, Wine prefix with the stand-in shell object, and virtual display)."""

import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests", "e2e"))
sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests"))
from fixtures import driver, prefix, start_installer  # noqa: E402,F401
from waiting import wait_for  # noqa: E402
import ftpservers  # noqa: E402

COMPLETE = " Status: Završeno je preuzimanje i instalacija programa Zunta"
PRODUCT = pathlib.Path(os.environ["ZUNTA_DEMO_PRODUCT"])
SHOTS = pathlib.Path(os.environ["ZUNTA_DEMO_SHOTS"])


def shot(installer, name):
    """A screenshot of the installer's window alone."""
    x, y, w, h = installer.window().outer
    whole = SHOTS / (name + ".full.png")
    installer.screenshot(whole)
    subprocess.run(["convert", str(whole), "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                    str(SHOTS / (name + ".png"))], check=True, timeout=60)
    whole.unlink()
    print("screenshot: %s" % (SHOTS / (name + ".png")))


def test_demo_installation(prefix, start_installer):
    server = ftpservers.start("pyftpdlib", "127.0.0.1", 21, str(PRODUCT),
                              str(prefix.work / "demo-server"),
                              user=os.environ["ZUNTA_FTP_USER"],
                              password=os.environ["ZUNTA_FTP_PASSWORD"])
    try:
        installer = start_installer()
        installer.click("cbPrihvatam")
        assert wait_for(lambda: installer.control("bPreuzmi").enabled)
        shot(installer, "installer-window")
        installer.click("bPreuzmi")
        assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=300), \
            installer.status().texts
        shot(installer, "installer-finished")
        print("status: %r" % installer.status().texts[0])
        installed = prefix.unix_path("C:\\Programi\\Zunta")
        print("installed into C:\\Programi\\Zunta\\:")
        for f in sorted(installed.iterdir()):
            print("  %-16s %9d bytes" % (f.name, f.stat().st_size))
        print("connections seen by the server: %d" % len(server.connections()))
        for link in (prefix.desktop_dir() / "Zunta.lnk",
                     prefix.programs_dir() / "Kestrova" / "Zunta" / "Zunta.lnk"):
            print("shortcut %s, read back by lnkinfo:" % link.relative_to(prefix.root))
            out = subprocess.run(["lnkinfo", str(link)], capture_output=True, text=True,
                                 timeout=60).stdout
            for line in out.splitlines():
                if any(k in line for k in ("Local path", "Working directory", "Description",
                                           "Icon location", "Command line")):
                    print("   " + line.strip())
        installer.click("bOdustani")
        assert installer.wait_exit(30) == 0
    finally:
        server.stop()
