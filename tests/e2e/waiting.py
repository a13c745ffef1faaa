"""Waiting for a condition or a process, within a time."""

import subprocess
import time


def wait_for(condition, timeout=10, interval=0.1):
    """Polls until condition() is true; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def wait_process(proc, timeout):
    """The process's exit code, or None when it is still running after `timeout` s."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
