#!/usr/bin/python3
"""Real FTP servers for tests: vsftpd and pyftpdlib from Debian's packages.

Each server runs in a process of its own on a given address and port (0 picks a free one),
serves a root folder and keeps a log of the commands that each connection received.

vsftpd serves anonymous log-ins only ("anonymous", any password): it authenticates other
accounts through PAM against the machine's own users, which a test must not change.
pyftpdlib serves the test account (user name and password given), so it covers the cases
that depend on the account.

From Python:
    server = ftpservers.start("pyftpdlib", "127.0.0.1", 21, root, workdir,
                              user="u", password="p")
    ... server.port, server.connections() -> [[command, ...], ...] in connection order
    server.stop()

From the command line (used by the native tests):
    ftpservers.py serve KIND --host H --port P --root DIR --workdir DIR [--user U]
                  [--password P] [--masquerade ADDRESS]
        runs in the foreground until SIGTERM; writes the port to WORKDIR/ready when serving
    ftpservers.py commands WORKDIR
        prints one line per command: connection number, a tab, the command line
"""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

VSFTPD = "/usr/sbin/vsftpd"
# Debian's own Python, which has pyftpdlib.
PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))


def _free_port(host):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def _write_ready(workdir, port):
    tmp = os.path.join(workdir, "ready.tmp")
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, os.path.join(workdir, "ready"))


class CommandLog:
    """Appends "connection<TAB>command" lines; shared by pyftpdlib and the scripted server."""

    def __init__(self, workdir):
        self._file = open(os.path.join(workdir, "commands.log"), "a", buffering=1)
        self._lock = threading.Lock()
        self._next = 0

    def new_connection(self):
        with self._lock:
            self._next += 1
            return self._next

    def command(self, connection, line):
        with self._lock:
            self._file.write("%d\t%s\n" % (connection, line))
            self._file.flush()


def read_commands(workdir):
    """The commands each connection received, connections in the order they came."""
    connections = {}
    vsftpd_log = os.path.join(workdir, "vsftpd.log")
    if os.path.exists(vsftpd_log):
        # One process per connection (one_process_model), so the pid names the connection.
        pattern = re.compile(r'\[pid (\d+)\] (?:\[[^\]]*\] )?(CONNECT|FTP command): '
                             r'Client "[^"]*"(?:, "(.*)")?$')
        with open(vsftpd_log, errors="replace") as f:
            for line in f:
                m = pattern.search(line.rstrip("\n"))
                if not m:
                    continue
                pid, kind, command = m.groups()
                if kind == "CONNECT":
                    connections[pid] = []
                else:
                    connections.setdefault(pid, []).append(command)
    else:
        path = os.path.join(workdir, "commands.log")
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                for line in f:
                    number, _, command = line.rstrip("\n").partition("\t")
                    connections.setdefault(int(number), []).append(command)
    return list(connections.values())


def _serve_vsftpd(args):
    root = os.path.abspath(args.root)
    workdir = os.path.abspath(args.workdir)
    # vsftpd changes into an empty folder that the ftp user may not write while it waits
    # for a log-in, and into the root folder (as the ftp user) after it.
    empty = os.path.join(workdir, "empty")
    os.makedirs(empty, exist_ok=True)
    os.chmod(empty, 0o555)
    os.chmod(root, 0o755)
    port = args.port
    for _ in range(20):
        port = args.port or _free_port(args.host)
        conf = os.path.join(workdir, "vsftpd.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "listen=YES", "listen_ipv6=NO", "background=NO",
                "listen_address=%s" % args.host, "listen_port=%d" % port,
                "anonymous_enable=YES", "local_enable=NO", "write_enable=NO",
                "no_anon_password=NO", "anon_root=%s" % root, "anon_world_readable_only=NO",
                "secure_chroot_dir=%s" % empty,
                # One process per connection keeps each connection's log lines under one pid.
                "one_process_model=YES",
                # Containers and namespaces refuse some of vsftpd's own sandboxing calls.
                "seccomp_sandbox=NO", "isolate=NO", "isolate_network=NO",
                "pasv_enable=YES", "pasv_address=%s" % args.host, "connect_from_port_20=NO",
                "xferlog_enable=YES", "xferlog_std_format=NO", "log_ftp_protocol=YES",
                "vsftpd_log_file=%s" % os.path.join(workdir, "vsftpd.log"),
                "syslog_enable=NO", "dual_log_enable=NO", "use_localtime=NO",
                "idle_session_timeout=600", "data_connection_timeout=600",
                "max_per_ip=0", "max_clients=0", "",
            ]))
        os.chmod(conf, 0o600)
        proc = subprocess.Popen([VSFTPD, conf], stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(workdir, "vsftpd.err"), "w"))
        deadline = time.monotonic() + 10
        up = False
        while time.monotonic() < deadline and proc.poll() is None:
            try:
                with socket.create_connection((args.host, port), timeout=1) as probe:
                    probe.settimeout(5)
                    up = probe.recv(4).startswith(b"220")
                break
            except OSError:
                time.sleep(0.05)
        if up:
            break
        proc.kill()
        proc.wait()
        if args.port:
            sys.exit("vsftpd did not start on %s:%d" % (args.host, port))
    else:
        sys.exit("vsftpd did not start")
    # The probe above was a connection of its own; the log is cleared of it so that it
    # holds the tests' connections only.
    time.sleep(0.1)
    open(os.path.join(workdir, "vsftpd.log"), "w").close()

    def stop(*_):
        proc.terminate()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    _write_ready(workdir, port)
    proc.wait()


def _serve_pyftpdlib(args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging

    logging.basicConfig(filename=os.path.join(args.workdir, "pyftpdlib.log"), level=logging.INFO)
    log = CommandLog(args.workdir)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elr")

    class Handler(FTPHandler):
        def on_connect(self):
            self.connection_number = log.new_connection()

        def pre_process_command(self, line, cmd, arg):
            log.command(self.connection_number, line)
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.masquerade_address = args.masquerade
    Handler.banner = "pyftpdlib ready."
    server = FTPServer((args.host, args.port), Handler)

    def stop(*_):
        server.close_all()
        os._exit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    _write_ready(args.workdir, server.socket.getsockname()[1])
    server.serve_forever()


class Server:
    def __init__(self, proc, workdir, host, port):
        self.proc, self.workdir, self.host, self.port = proc, workdir, host, port

    def connections(self):
        return read_commands(self.workdir)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def start(kind, host, port, root, workdir, user=None, password=None, masquerade=None,
          timeout=20):
    """Starts a server in a process of its own and returns once it serves."""
    os.makedirs(workdir, exist_ok=True)
    ready = os.path.join(workdir, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    cmd = [PYTHON, os.path.abspath(__file__), "serve", kind, "--host", host, "--port", str(port),
           "--root", root, "--workdir", workdir]
    if user is not None:
        cmd += ["--user", user, "--password", password or ""]
    if masquerade:
        cmd += ["--masquerade", masquerade]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(workdir, "server.err"), "w"))
    deadline = time.monotonic() + timeout
    while not os.path.exists(ready):
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            proc.wait()
            with open(os.path.join(workdir, "server.err")) as f:
                raise RuntimeError("%s did not start: %s" % (kind, f.read()))
        time.sleep(0.05)
    with open(ready) as f:
        return Server(proc, workdir, host, int(f.read()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="action", required=True)
    serve = sub.add_parser("serve")
    serve.add_argument("kind", choices=["vsftpd", "pyftpdlib"])
    serve.add_argument("--host", default="127.0.0.1")
    serve.add_argument("--port", type=int, default=0)
    serve.add_argument("--root", required=True)
    serve.add_argument("--workdir", required=True)
    serve.add_argument("--user", default="")
    serve.add_argument("--password", default="")
    serve.add_argument("--masquerade")
    commands = sub.add_parser("commands")
    commands.add_argument("workdir")
    args = parser.parse_args()
    if args.action == "commands":
        for number, connection in enumerate(read_commands(args.workdir), 1):
            for command in connection:
                print("%d\t%s" % (number, command))
    elif args.kind == "vsftpd":
        _serve_vsftpd(args)
    else:
        _serve_pyftpdlib(args)


if __name__ == "__main__":
    main()
