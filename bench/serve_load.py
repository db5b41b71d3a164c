#!/usr/bin/env python3
"""tarnhost serve under load: every figure of the line and of the sessions in one run.

    bench/serve_load.py [--build-dir build] [--builds native,image] [--nodes 8,32,128,255]

For each build it starts `tarnhost serve` on a scratch copy of the example tree
(loopback only, a free port), leaves a node message for every node with
`tarnhost send`, and prints:

- how long a caller waits from its connection to the first byte
  of the screen (the host's option requests answered at once, as a client does);
- a 15 KB message: from the first byte of the screen to the press-Enter prompt,
  for one caller alone;
- for each board size N: N callers dialling in one burst, how many got their
  own node's message within 40 s, and what each session cost: its CPU time
  (the kernel's schedstat, nanoseconds) and its PSS (smaps_rollup) sampled
  while every caller sits at the press-Enter prompt, so a session's whole run
  but its last key and its close.

Nothing here judges: it prints. Run it as the user that runs serve (it reads the
sessions' /proc entries); it needs the built tree (scripts/build.sh).
"""
import argparse
import asyncio
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
TTYPE, TTYPE_IS, TTYPE_SEND = 24, 0, 1
NAWS = 31
READ_ON = b"read on"          # prompt 234, after the message's first line
PRESS_ENTER = b"to continue"  # the press-Enter prompt at the end
BURST_LIMIT = 40.0            # seconds a caller of a burst waits for its message


def message_text(node, size):
    lines = ["{prompt:69}from node 99: load message TOKEN-%03d." % node]
    n = 0
    while sum(len(l) + 2 for l in lines) < size:
        lines.append("line %04d of a load message, text enough to fill a line of the caller's screen." % n)
        n += 1
    return "\n".join(lines) + "\n"


class Tree:
    """A scratch copy of the example tree with a message of `size` bytes for nodes 1..nodes."""

    def __init__(self, build_dir, tarnhost, nodes, size):
        self.dir = tempfile.mkdtemp(prefix="serve-load-")
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for name in ("tarnhost.toml", "TXT", "DOROZ", "TARNWICK"):
            src = os.path.join(root, "examples", "bbs", name)
            dst = os.path.join(self.dir, name)
            shutil.copytree(src, dst) if os.path.isdir(src) else shutil.copy(src, dst)
        shutil.copytree(os.path.join(build_dir, "examples", "bbs", "LANG"), os.path.join(self.dir, "LANG"))
        for d in ("DOROZ", "TARNWICK"):
            for f in os.listdir(os.path.join(self.dir, d)):
                os.remove(os.path.join(self.dir, d, f))
        for node in range(1, nodes + 1):
            subprocess.run([tarnhost, "send", "--bbs", self.dir, "--node", str(node), "--file", "-"],
                           input=message_text(node, size).encode(), check=True, stdout=subprocess.DEVNULL)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class Server:
    def __init__(self, tarnhost, tree, nodes, build):
        self.args = [tarnhost, "serve", "--bbs", tree.dir, "--listen", "127.0.0.1:0", "--nodes", str(nodes),
                     "--build", build, "--idle", "120"]
        self.lines = []

    async def start(self):
        self.proc = await asyncio.create_subprocess_exec(*self.args, stdout=asyncio.subprocess.PIPE)
        first = (await asyncio.wait_for(self.proc.stdout.readline(), 30)).decode()
        self.port = int(re.search(r"listening on 127\.0\.0\.1:(\d+)", first).group(1))
        self.drain = asyncio.ensure_future(self._drain())

    async def _drain(self):
        async for line in self.proc.stdout:
            self.lines.append(line.decode(errors="replace"))

    def sessions(self):
        """CPU nanoseconds and PSS KiB of each session process now."""
        pid = self.proc.pid
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = [int(c) for c in f.read().split()]
        found = []
        for child in children:
            try:
                with open("/proc/%d/schedstat" % child) as f:
                    cpu = int(f.read().split()[0])
                with open("/proc/%d/smaps_rollup" % child) as f:
                    pss = int(re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M).group(1))
                found.append((cpu, pss))
            except (OSError, AttributeError):
                pass   # a session that ended meanwhile
        return found

    async def stop(self):
        self.proc.terminate()
        await self.proc.wait()
        await self.drain


class Caller:
    """A telnet client that agrees to what the host asks and answers the example's prompts."""

    def __init__(self):
        self.data = bytearray()
        self.carry = b""
        self.connected = self.first = self.at_prompt = None

    def _take(self, chunk, writer):
        buf = self.carry + chunk
        self.carry = b""
        i = 0
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                self.data.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                self.carry = buf[i:]
                break
            verb = buf[i + 1]
            if verb == IAC:
                self.data.append(IAC)
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buf):
                    self.carry = buf[i:]
                    break
                option = buf[i + 2]
                if verb == DO:
                    writer.write(bytes([IAC, WILL, option]))
                    if option == NAWS:
                        writer.write(bytes([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE]))
                elif verb == WILL:
                    writer.write(bytes([IAC, DO, option]))
                i += 3
            elif verb == SB:
                # A caller that said WILL TTYPE tells its type when asked, as
                # terminals do; the server waits for it otherwise.
                end = buf.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    self.carry = buf[i:]
                    break
                if buf[i + 2:i + 4] == bytes([TTYPE, TTYPE_SEND]):
                    writer.write(bytes([IAC, SB, TTYPE, TTYPE_IS]) + b"ANSI" + bytes([IAC, SE]))
                i = end + 2
            else:
                i += 2

    async def call(self, port, limit, at_prompt=None):
        """Runs the call to its end; at_prompt is awaited before the last key."""
        deadline = time.monotonic() + limit
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        self.connected = time.monotonic()
        sent_space = False
        try:
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                chunk = await asyncio.wait_for(reader.read(65536), left)
                if not chunk:
                    return
                self._take(chunk, writer)
                if self.first is None and self.data:
                    self.first = time.monotonic()
                if not sent_space and READ_ON in self.data:
                    writer.write(b" ")
                    sent_space = True
                if self.at_prompt is None and PRESS_ENTER in self.data:
                    self.at_prompt = time.monotonic()
                    if at_prompt is not None:
                        await at_prompt()
                    writer.write(b"\r")
                await writer.drain()
        except (asyncio.TimeoutError, ConnectionError):
            return
        finally:
            writer.close()

    def token(self):
        m = re.search(rb"TOKEN-(\d+)\.", self.data)
        return int(m.group(1)) if m else None


async def one_caller(tarnhost, build_dir, build, size):
    tree = Tree(build_dir, tarnhost, 1, size)
    server = Server(tarnhost, tree, 1, build)
    await server.start()
    caller = Caller()
    await caller.call(server.port, 60)
    await server.stop()
    tree.remove()
    return caller


async def burst(tarnhost, build_dir, build, nodes):
    """nodes callers at once on a board of as many nodes; the sessions sampled at the prompt."""
    tree = Tree(build_dir, tarnhost, nodes, 2048)
    server = Server(tarnhost, tree, nodes, build)
    await server.start()
    arrived = 0
    all_there = asyncio.Event()
    sampled = []

    async def at_prompt():
        nonlocal arrived
        arrived += 1
        if arrived == nodes:
            sampled.extend(server.sessions())
            all_there.set()
        try:
            await asyncio.wait_for(all_there.wait(), BURST_LIMIT)
        except asyncio.TimeoutError:
            pass

    callers = [Caller() for _ in range(nodes)]
    started = time.monotonic()
    await asyncio.gather(*(c.call(server.port, BURST_LIMIT + 20, at_prompt) for c in callers))
    wall = time.monotonic() - started
    await server.stop()
    tree.remove()
    # Each caller has its own node's message: as many different tokens as callers served.
    served = {c.token() for c in callers if c.token() is not None and c.first - c.connected <= BURST_LIMIT}
    return callers, sampled, len(served), wall


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "build"))
    parser.add_argument("--builds", default="native,image")
    parser.add_argument("--nodes", default="8,32,128,255")
    options = parser.parse_args()
    tarnhost = os.path.join(options.build_dir, "tools", "tarnhost")
    if not os.access(tarnhost, os.X_OK):
        sys.exit("serve_load: no %s (build it first: scripts/build.sh)" % tarnhost)
    sizes = [int(n) for n in options.nodes.split(",")]
    print("tarnhost serve under load, %d cores; net.core.somaxconn %s" % (
        os.cpu_count(), open("/proc/sys/net/core/somaxconn").read().strip()))
    table = []
    for build in options.builds.split(","):
        alone = await one_caller(tarnhost, options.build_dir, build, 15 * 1024)
        print("%s build: negotiation %s (connection to the first byte of the screen); a 15 KB message %s "
              "(first byte to the press-Enter prompt)" % (
                  build, ms(alone.first - alone.connected), ms(alone.at_prompt - alone.first)))
        for nodes in sizes:
            callers, sampled, served, wall = await burst(tarnhost, options.build_dir, build, nodes)
            negotiation = [c.first - c.connected for c in callers if c.first is not None]
            cpu = [s[0] / 1e6 for s in sampled]
            pss = [s[1] / 1024 for s in sampled]
            print("%s build, %d nodes: %d of %d callers dialling in one burst got their node's message within "
                  "%d s; all done in %.2f s; connection to the first screen byte, median %s" % (
                      build, nodes, served, nodes, BURST_LIMIT, wall,
                      ms(statistics.median(negotiation)) if negotiation else "-"))
            if sampled:
                table.append((build, nodes, len(sampled), statistics.mean(cpu), max(cpu),
                              statistics.mean(pss), max(pss)))
            else:
                print("  (the sessions were not sampled: not every caller reached the prompt)")
    print()
    print("| build | nodes | sessions sampled | CPU a session, mean / max | PSS a session, mean / max |")
    print("|---|---|---|---|---|")
    for build, nodes, n, cpu_mean, cpu_max, pss_mean, pss_max in table:
        print("| %s | %d | %d | %.1f / %.1f ms | %.2f / %.2f MB |" % (
            build, nodes, n, cpu_mean, cpu_max, pss_mean, pss_max))


if __name__ == "__main__":
    asyncio.run(main())
