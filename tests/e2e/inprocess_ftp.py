"""pyftpdlib in a thread of the test's own process, for what a server in a process of its own
cannot do on demand: hold the opening of one file, a greeting or the reply to "QUIT" back
until the test lets it go, and tell when each connection came and went. Commands are logged
as tests/ftpservers.py logs them."""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.environ["ZUNTA_SOURCE_DIR"], "tests"))
import ftpservers  # noqa: E402


class Server:
    def __init__(self, root, workdir, user, password, hold=None, host="127.0.0.1", port=21,
                 masquerade=None, hold_greeting=None, hold_quit=None):
        """hold(name) runs in the server's thread before the file `name` is opened,
        hold_greeting(connection) before the greeting of that connection (numbered from 1)
        and hold_quit(connection) before its reply to "QUIT"; the server serves no one while
        one runs. masquerade: the address that replies to "PASV" name."""
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.filesystems import AbstractedFS
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.servers import FTPServer

        os.makedirs(workdir, exist_ok=True)
        self.workdir = workdir
        self.events = []  # (time.monotonic(), "connect" | "disconnect", connection number)
        log = ftpservers.CommandLog(workdir)
        events = self.events

        class Holding(AbstractedFS):
            def open(self, filename, mode):
                if hold:
                    hold(os.path.basename(filename))
                return super().open(filename, mode)

        class Handler(FTPHandler):
            abstracted_fs = Holding

            def on_connect(self):
                self.connection_number = log.new_connection()
                events.append((time.monotonic(), "connect", self.connection_number))
                # pyftpdlib greets once this returns.
                if hold_greeting:
                    hold_greeting(self.connection_number)

            def on_disconnect(self):
                events.append((time.monotonic(), "disconnect", self.connection_number))

            def pre_process_command(self, line, cmd, arg):
                log.command(self.connection_number, line)
                return super().pre_process_command(line, cmd, arg)

            def ftp_QUIT(self, line):
                if hold_quit:
                    hold_quit(self.connection_number)
                return super().ftp_QUIT(line)

        authorizer = DummyAuthorizer()
        authorizer.add_user(user, password, root, perm="elr")
        Handler.authorizer = authorizer
        Handler.masquerade_address = masquerade
        self._server = FTPServer((host, port), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"timeout": 0.2, "blocking": True}, daemon=True)
        self._thread.start()

    def connections(self):
        return ftpservers.read_commands(self.workdir)

    def span(self):
        """Seconds from the first connection to the last disconnection."""
        times = [t for t, _, _ in self.events]
        return max(times) - min(times)

    def stop(self):
        self._server.close_all()
        self._thread.join(10)
