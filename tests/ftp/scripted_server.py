#!/usr/bin/python3
"""An FTP server that misbehaves on demand, for faults no real server makes at will.

    scripted_server.py SCENARIO --workdir DIR [--host H] [--port P]

It serves one file, "file.bin" (FILE_SIZE bytes of pattern(), in every directory), and
otherwise a plain conversation; the scenario changes one part of it. Writes the port to
DIR/ready when serving and logs every command to DIR/commands.log (the format that
ftpservers.py reads). Runs until SIGTERM.
"""

import argparse
import os
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import ftpservers  # noqa: E402

FILE_SIZE = 300000
SHORT = 123457     # where a broken transfer stops
ANNOUNCED_SMALLER = 100001
STALL = 5.0        # longer than any client time-out the tests use
DRIP = 0.6         # shorter than any client time-out the tests use


def pattern(n):
    return bytes((i * 7 + 3) % 256 for i in range(n))


CONTENT = pattern(FILE_SIZE)


class Connection:
    def __init__(self, sock, scenario, log):
        self.sock, self.scenario, self.log = sock, scenario, log
        self.number = log.new_connection()
        self.buffer = b""
        self.listener = None

    def send(self, text):
        self.sock.sendall(text if isinstance(text, bytes) else text.encode())

    def reply(self, text):
        self.send(text + "\r\n")

    def read_line(self):
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\r\n")
        return line.decode("utf-8", "replace")

    def idle(self, seconds):
        """Stalls, but still takes and logs commands meanwhile, and answers "QUIT"."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            self.sock.settimeout(left)
            try:
                line = self.read_line()
            except socket.timeout:
                break
            finally:
                self.sock.settimeout(None)
            if line is None:
                return False
            self.log.command(self.number, line)
            if line.upper() == "QUIT":
                self.reply("221 Goodbye.")
                return False
        return True

    def event(self, text):
        """Something other than a command, in brackets, so no command looks like it."""
        self.log.command(self.number, "[%s]" % text)

    def endless(self, code, pause):
        """A multi-line reply that never ends, a line every `pause` seconds."""
        self.reply(code + "-This reply goes on")
        while True:
            time.sleep(pause)
            self.reply(" and on")

    def run(self):
        s = self.scenario
        greeting = s.get("greeting", "220 scripted server ready")
        if greeting is None:
            time.sleep(STALL * 4)
            return
        if s.get("urgent"):
            # Urgent data, which a plain read never returns: it must not wake every wait.
            self.sock.send(b"!", socket.MSG_OOB)
        if "greeting_drip" in s:
            # Every byte well within the client's time-out of the one before; the line not.
            for byte in (s["greeting_drip"] + "\r\n").encode():
                self.send(bytes([byte]))
                time.sleep(DRIP)
        elif s.get("greeting_endless"):
            self.endless("220", 0)
        else:
            self.send(greeting if greeting.endswith("\r\n") else greeting + "\r\n")
        while True:
            line = self.read_line()
            if line is None:
                return
            self.log.command(self.number, line)
            word, _, arg = line.partition(" ")
            word = word.upper()
            if word in s.get("replies", {}):
                self.send(s["replies"][word] + "\r\n")
            elif word == "PASV":
                self.pasv()
            elif word == "RETR":
                if not self.retr(arg):
                    return
            elif word == "QUIT":
                quit_reply = s.get("quit")
                if quit_reply is not None:
                    self.endless("221", quit_reply)
                self.reply("221 Goodbye.")
                return
            else:
                self.reply({"USER": "331 Password please.", "PASS": "230 Logged in.",
                            "TYPE": "200 Type set to I.", "CWD": "250 Directory changed."}
                           .get(word, "502 Not implemented."))

    def pasv(self):
        s = self.scenario
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        port = self.listener.getsockname()[1]
        if s.get("data") == "refused":
            # Nobody listens on the port that the reply names.
            self.listener.close()
            self.listener = None
        address = s.get("pasv_address", "127,0,0,1")
        template = s.get("pasv", "227 Entering Passive Mode ({a},{p1},{p2}).")
        self.reply(template.format(a=address, p1=port // 256, p2=port % 256))

    def retr(self, name):
        s = self.scenario
        if self.listener is None:
            self.reply("425 Use PASV first.")
            return True
        self.listener.settimeout(STALL * 2)
        try:
            data, _ = self.listener.accept()
        except OSError:
            self.reply("425 No data connection.")
            return True
        finally:
            self.listener.close()
            self.listener = None
        with data:
            self.reply(s.get("retr", "150 Opening BINARY mode data connection for %s." % name))
            ending = s.get("data", "whole")
            if ending == "whole":
                data.sendall(CONTENT)
            elif ending == "empty":
                pass
            elif ending == "short":
                data.sendall(CONTENT[:SHORT])
            elif ending == "one_short":
                data.sendall(CONTENT[:-1])
            elif ending == "stall_before":
                if not self.idle(STALL):
                    return False
            elif ending == "stall_after":
                data.sendall(CONTENT[:SHORT])
                if not self.idle(STALL):
                    return False
            elif ending == "reset_after":
                data.sendall(CONTENT[:SHORT])
                time.sleep(0.5)
                data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
            elif ending == "whole_then_wait":
                # The client must close the data connection itself once it has what was
                # announced; the server sends more and waits for that close.
                try:
                    data.sendall(CONTENT)
                except OSError:
                    pass
                data.settimeout(STALL)
                try:
                    while data.recv(65536):
                        pass
                    self.event("data connection closed by the client")
                except OSError:
                    pass
        completion = s.get("completion", "226 Transfer complete.")
        if completion is None:
            return self.idle(STALL)
        self.reply(completion)
        if s.get("then_idle"):
            return self.idle(STALL)
        return True


# name -> what the scenario changes in the plain conversation
SCENARIOS = {
    "plain": {},
    "silent_greeting": {"greeting": None},
    "greeting_126": {"greeting": "220 " + "g" * 122},
    "greeting_127": {"greeting": "220 " + "g" * 123},
    "greeting_refused": {"greeting": "421 Too many users."},
    "multiline_greeting": {"greeting": "220-Welcome\r\n220-to the server\r\n220 Ready."},
    # Inner lines without "-" (RFC 959 allows any inner line); a reader that ended the
    # reply early would take "4 rules follow" as a failed greeting and the rest of the
    # reply to PASS as the replies to the next commands.
    "multiline_inner_lines": {
        "greeting": "220-Welcome\r\n4 rules follow\r\n 500 MB per file\r\n220 Ready.",
        "replies": {"PASS": "230-Logged in.\r\nNote:\r\n 227 (1,2,3,4,5,6) is no reply\r\n"
                            "230 Proceed."}},
    "user_refused": {"replies": {"USER": "530 Not this user."}},
    "password_refused": {"replies": {"PASS": "530 Login incorrect."}},
    "type_refused": {"replies": {"TYPE": "504 Type not supported."}},
    "cwd_refused": {"replies": {"CWD": "550 No such directory."}},
    "pasv_refused": {"replies": {"PASV": "425 Cannot open passive connection."}},
    "pasv_without_numbers": {"pasv": "227 Entering Passive Mode."},
    "pasv_five_numbers": {"pasv": "227 Entering Passive Mode (127,0,0,{p1},{p2})."},
    # 127.0.0.2 is a local address nobody listens on: a client that followed the reply
    # would be refused.
    "pasv_foreign_address": {"pasv_address": "127,0,0,2"},
    "data_refused": {"data": "refused"},
    "retr_refused": {"replies": {"RETR": "550 No such file."}},
    "retr_125": {"retr": "125 Data connection already open; transfer starting."},
    "announced_size": {"retr": "150 Opening BINARY mode data connection (%d bytes)." % FILE_SIZE},
    "announced_smaller": {"retr": "150 Opening data connection (%d bytes)." % ANNOUNCED_SMALLER,
                          "data": "whole_then_wait"},
    "announced_more_than_sent": {"retr": "150 Opening data connection (%d bytes)." % FILE_SIZE,
                                 "data": "short"},
    # The boundary: all but the last byte, then an orderly close and a positive completion.
    "announced_one_more_than_sent": {
        "retr": "150 Opening data connection (%d bytes)." % FILE_SIZE, "data": "one_short"},
    "announced_zero_empty": {"retr": "150 Opening data connection (0 bytes).", "data": "empty"},
    "empty": {"data": "empty"},
    "stall_before_data": {"data": "stall_before"},
    "stall_in_data": {"data": "stall_after"},
    "reset_in_data": {"data": "reset_after"},
    "short_without_size": {"data": "short", "completion": "426 Connection closed; transfer aborted."},
    "negative_completion": {"completion": "451 Local error in processing."},
    "no_completion": {"completion": None},
    "completion_127": {"completion": "226 " + "c" * 123},
    "multiline_completion": {"completion": "226-Transfer complete.\r\n226 Bye for now."},
    # A multi-line reply ends only at its own code and a blank (RFC 959); inner lines of
    # other codes are text.
    "multiline_greeting_inner_code": {"greeting": "220-Welcome\r\n550 MB free each\r\n220 ok"},
    "retr_multiline_inner_codes": {"retr": "150-Opening\r\n226 bytes follow\r\n150 go"},
    # Preliminary replies after the data are read past; only a positive completion counts.
    "mark_then_complete": {"completion": "110 MARK 300000 = 300000\r\n226 Transfer complete."},
    "second_150_then_complete": {"completion": "150 Still sending.\r\n226 Transfer complete."},
    "mark_then_negative": {"data": "short",
                           "completion": "110 MARK %d = %d\r\n451 Local error." % (SHORT, SHORT)},
    "mark_then_silence": {"completion": "110 MARK 300000 = 300000", "then_idle": True},
    "empty_completion": {"completion": ""},
    "completion_without_code": {"completion": "Transfer complete."},
    # Servers that would hold a step for ever.
    "greeting_drip": {"greeting_drip": "220 slow greeting"},
    "greeting_endless": {"greeting_endless": True},
    "urgent_then_silence": {"urgent": True, "greeting": None},
    "quit_endless_fast": {"quit": 0},
    "quit_endless_slow": {"quit": DRIP},
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    scenario = SCENARIOS[args.scenario]
    log = ftpservers.CommandLog(args.workdir)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.host, args.port))
    server.listen(8)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    ftpservers._write_ready(args.workdir, server.getsockname()[1])

    def serve(sock):
        with sock:
            try:
                Connection(sock, scenario, log).run()
            except OSError:
                pass
    while True:
        sock, _ = server.accept()
        threading.Thread(target=serve, args=(sock,), daemon=True).start()


if __name__ == "__main__":
    main()
