# The fixtures and its failure-report hook, for every end-to-end test module.
from fixtures import driver, prefix, pytest_runtest_makereport, start_installer  # noqa: F401
