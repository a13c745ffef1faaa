"""A whole installation against curl fetching the same four files over four connections.

Both fetch from the same in-process pyftpdlib on 127.0.0.1:21 of an isolated namespace,
alternately, in one run; each time is the server's own: from the first connection to the
last disconnection. Prints the medians and their ratio (installer / curl). Run it through
bench/install, never as part of the tests.
"""

import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests", "e2e"))
from fixtures import driver, prefix, start_installer  # noqa: E402,F401
from waiting import wait_for  # noqa: E402
import inprocess_ftp  # noqa: E402

USER = os.environ["ZUNTA_FTP_USER"]
PASSWORD = os.environ["ZUNTA_FTP_PASSWORD"]
COMPLETE = " Status: Završeno je preuzimanje i instalacija programa Zunta"
# Realistic sizes: the program, a second program, and two small texts (about 40 MB in all).
SIZES = {"Zunta.exe": 24 << 20, "eZunta.exe": 14 << 20, "history.txt": 300 << 10,
         "BezPotpisa.txt": 20 << 10}
RUNS = int(os.environ.get("ZUNTA_BENCH_RUNS", "5"))


def installer_once(start_installer, prefix):
    shutil.rmtree(prefix.unix_path("C:\\Programi"), ignore_errors=True)
    installer = start_installer()
    installer.click("cbDesktop")
    installer.click("cbStartMenu")
    installer.click("cbPrihvatam")
    assert wait_for(lambda: installer.control("bPreuzmi").enabled)
    installer.click("bPreuzmi")
    assert wait_for(lambda: installer.status().texts[0] == COMPLETE, timeout=300)
    installer.click("bOdustani")
    assert installer.wait_exit(30) == 0
    for name, size in SIZES.items():
        assert (prefix.unix_path("C:\\Programi\\Zunta") / name).stat().st_size == size


def curl_once(workdir):
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    for name in SIZES:
        subprocess.run(["curl", "-sS", "--fail", "--ftp-pasv", "-o", os.path.join(workdir, name),
                        "ftp://127.0.0.1/install/zunta/" + name, "--user", USER + ":" + PASSWORD],
                       check=True, timeout=300)
    for name, size in SIZES.items():
        assert os.path.getsize(os.path.join(workdir, name)) == size


def test_installation_against_curl(prefix, start_installer):
    root = prefix.work / "bench-ftp"
    folder = root / "root" / "install" / "zunta"
    folder.mkdir(parents=True, exist_ok=True)
    for name, size in SIZES.items():
        (folder / name).write_bytes(os.urandom(size))
    times = {"installer": [], "curl": []}
    for _ in range(RUNS):
        for who in ("installer", "curl"):
            server = inprocess_ftp.Server(str(root / "root"), str(root / ("log-" + who)), USER,
                                          PASSWORD)
            try:
                if who == "installer":
                    installer_once(start_installer, prefix)
                else:
                    curl_once(str(root / "curl"))
                times[who].append(server.span())
            finally:
                server.stop()
            shutil.rmtree(root / ("log-" + who), ignore_errors=True)
    installer, curl = statistics.median(times["installer"]), statistics.median(times["curl"])
    print("\ninstallation of %.1f MB in four files, %d runs each" %
          (sum(SIZES.values()) / 1e6, RUNS))
    print("installer median %.3f s  (%s)" % (installer, " ".join("%.3f" % t for t in times["installer"])))
    print("curl      median %.3f s  (%s)" % (curl, " ".join("%.3f" % t for t in times["curl"])))
    print("ratio installer / curl: %.2f" % (installer / curl))
