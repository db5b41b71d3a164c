#!/usr/bin/env python3
"""A randomized race of node messages: another node (tarnhost send) leaves
numbered messages at random moments while callers read node 1's messages,
one caller after another, through tarnhost run on both builds and through
tarnhost serve on both builds. Every message sent must be shown exactly once
over all the callers: none lost, none shown twice (to one caller or to the
next). Bounded: each part sends a fixed number of messages and then drains
the file with a bounded number of further callers; every process has a
timeout.

  node_message_race.py TARNHOST LANGDIR [--messages N] [--seed S] [--parts run-native,...]

Prints one line a part with its counts and a closing line "N passed, N failed";
exits 1 when any part lost or repeated a message.
"""
import argparse
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SETTINGS = """node = 1
[environment]
DOROZ = 'C:\\DOROZ'
TARNWICK = 'C:\\TARNWICK'
[directories]
0 = 'C:\\LANG'
3 = 'C:\\TXT'
[user]
language = "ENGLISH"
screen_length = 24
flags = ["ansi"]
[caller]
keys = '\\r'
"""
MESSAGE = re.compile(rb"race message (\d{6}) end")
PRESS_ENTER = b"to continue"
PROCESS_TIMEOUT = 120
DRAIN_CALLERS = 20


def make_tree(root, language):
    os.makedirs(os.path.join(root, "DOROZ"))
    os.makedirs(os.path.join(root, "TARNWICK"))
    shutil.copytree(language, os.path.join(root, "LANG"))
    with open(os.path.join(root, "tarnhost.toml"), "w") as f:
        f.write(SETTINGS)


def message_file(root):
    return os.path.join(root, "DOROZ", "node1.ra")


class Sender(threading.Thread):
    """Sends count numbered messages, each after a random pause."""

    def __init__(self, tarnhost, root, count, rng, most_pause):
        super().__init__(daemon=True)
        self.tarnhost, self.root, self.count, self.rng = tarnhost, root, count, rng
        self.most_pause = most_pause
        self.sent = []
        self.failed = []

    def run(self):
        for n in range(self.count):
            time.sleep(self.rng.uniform(0, self.most_pause))
            text = "race message %06d end" % n
            done = subprocess.run([self.tarnhost, "send", "--bbs", self.root, text], capture_output=True,
                                  timeout=PROCESS_TIMEOUT)
            (self.sent if done.returncode == 0 else self.failed).append(n)


def call_by_run(tarnhost, root, build):
    done = subprocess.run([tarnhost, "run", "--bbs", root, "--build", build, "--show", "raw", "--keys", "\\r\\r"],
                          capture_output=True, timeout=PROCESS_TIMEOUT)
    return done.stdout


class Server:
    def __init__(self, tarnhost, root, build):
        self.process = subprocess.Popen([tarnhost, "serve", "--bbs", root, "--build", build, "--nodes", "1",
                                         "--listen", "127.0.0.1:0", "--idle", "30"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = self.process.stdout.readline().decode()
        found = re.search(r"127\.0\.0\.1:(\d+)", first)
        if not found:
            self.process.kill()
            raise RuntimeError("tarnhost serve did not start: " + first + self.process.stderr.read().decode())
        self.port = int(found.group(1))
        # The log lines are read as they come, so that the pipe never fills.
        self.lines = []
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
NAWS = 31


def answer_telnet(data, state):
    """The caller's bytes less telnet commands, and what the caller answers:
    yes to every option the server asks for or offers, the window 80 x 25."""
    text = bytearray()
    reply = bytearray()
    for b in data:
        if state["mode"] == "data":
            if b == IAC:
                state["mode"] = "iac"
            else:
                text.append(b)
        elif state["mode"] == "iac":
            if b == IAC:
                text.append(b)
                state["mode"] = "data"
            elif b in (DO, DONT, WILL, WONT):
                state["mode"], state["verb"] = "option", b
            elif b == SB:
                state["mode"] = "sub"
            else:
                state["mode"] = "data"
        elif state["mode"] == "option":
            if state["verb"] == DO:
                reply += bytes([IAC, WILL, b])
                if b == NAWS:
                    reply += bytes([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE])
            elif state["verb"] == WILL:
                reply += bytes([IAC, DO, b])
            state["mode"] = "data"
        elif state["mode"] == "sub":
            if b == IAC:
                state["mode"] = "subiac"
        elif state["mode"] == "subiac":
            state["mode"] = "data" if b == SE else "sub"
    return bytes(text), bytes(reply)


def call_by_serve(server):
    """One caller over telnet: reads until the press-Enter prompt, answers it,
    reads until the server hangs up."""
    deadline = time.monotonic() + PROCESS_TIMEOUT
    while True:
        s = socket.create_connection(("127.0.0.1", server.port), timeout=PROCESS_TIMEOUT)
        received = b""
        answered = False
        state = {"mode": "data", "verb": 0}
        while time.monotonic() < deadline:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            text, reply = answer_telnet(chunk, state)
            received += text
            try:
                if reply:
                    s.sendall(reply)
                if not answered and PRESS_ENTER in received:
                    s.sendall(b"\r")
                    answered = True
            except (BrokenPipeError, ConnectionResetError):
                break
        s.close()
        # The node is still taken by the caller before: call again.
        if b"busy" in received and not MESSAGE.search(received):
            time.sleep(0.05)
            continue
        return received


def race(part, tarnhost, language, messages, rng):
    way, build = part.split("-")
    root = tempfile.mkdtemp(prefix="tarnhost-race-")
    server = None
    try:
        make_tree(root, language)
        if way == "serve":
            server = Server(tarnhost, root, build)
            call = lambda: call_by_serve(server)
        else:
            call = lambda: call_by_run(tarnhost, root, build)
        sender = Sender(tarnhost, root, messages, rng, 0.02)
        sender.start()
        shown = []
        callers = 0
        while sender.is_alive():
            shown += [int(m) for m in MESSAGE.findall(call())]
            callers += 1
        sender.join()
        for _ in range(DRAIN_CALLERS):
            if not os.path.exists(message_file(root)):
                break
            shown += [int(m) for m in MESSAGE.findall(call())]
            callers += 1
        counts = {}
        for n in shown:
            counts[n] = counts.get(n, 0) + 1
        lost = [n for n in sender.sent if n not in counts]
        twice = sorted(n for n, c in counts.items() if c > 1)
        unsent = [n for n in counts if n not in sender.sent]
        left = os.path.exists(message_file(root))
        ok = not lost and not twice and not unsent and not left and not sender.failed
        print("%s: %d messages sent (%d sends failed), %d callers, %d shown once, %d lost, %d shown twice%s%s"
              % (part, len(sender.sent), len(sender.failed), callers, sum(1 for c in counts.values() if c == 1),
                 len(lost), len(twice), ", message file left over" if left else "",
                 (" (lost %s; twice %s)" % (lost[:10], twice[:10])) if lost or twice else ""), flush=True)
        return ok
    finally:
        if server:
            server.stop()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarnhost")
    parser.add_argument("language", help="the built language directory (ENGLISH.TWL and .TLI)")
    parser.add_argument("--messages", type=int, default=1000, help="messages sent in each part")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--parts", default="run-native,run-image,serve-native,serve-image")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    print("seed %d" % seed, flush=True)
    rng = random.Random(seed)
    passed = failed = 0
    for part in args.parts.split(","):
        if race(part, args.tarnhost, args.language, args.messages, rng):
            passed += 1
        else:
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
