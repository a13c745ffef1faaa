"""The fixtures and wait_for in one import, for scripts outside the test tree (bench/)."""

from fixtures import driver, prefix, start_installer  # noqa: F401
from waiting import wait_for  # noqa: F401
