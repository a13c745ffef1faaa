"""The end-to-end tests' fixtures: the module's prefix, the driver, and the installer
started in it; and the hook that tells a fixture whether its test failed."""

import os
import subprocess

import pytest

from driver_client import Driver, DriverError, hex_text
from installer_window import TITLE, Installer
from wine_prefix import Prefix, kill_process, screenshot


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
            window = driver("find", hex_text(title), int(timeout * 1000), timeout=timeout + 60)
        except DriverError:
            kill_process(proc)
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
