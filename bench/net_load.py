#!/usr/bin/env python3
"""Loads a server with network messages and prints what it measured.

    net_load.py CASE SERVER [COUNT] [--qen PATH]

SERVER is "engine" (the engine host `qen --server`, listening) or "plain" (the plain peer,
net_plain_peer.py beside this file, which answers the same messages). CASE is one of:

  ping     COUNT ping/pong round trips one after another: the median round trip
  small    COUNT type-5 messages of 3 letters sent at once, then a ping: messages a second
  large    the same with 1000-letter texts (1 KB messages)
  flood    two peers flood the server for 3 s, one with text that has no message framing
           (reconnecting whenever it is let go), one with type-5 messages; meanwhile a third
           pings every 5 ms: the slowest and the 99th percentile round trip, and how long
           SIGTERM takes to end the server at the end
  burst    COUNT peers (300 by default) each connect, send one type-5 message and close, as
           fast as they can: how many of the messages the server logged
  engines  two engine hosts bounce a script message between them (a macro on each side sends
           "%bounce" back); round trips a second over 2 s (SERVER must be "engine")

Run it beside itself for the two servers (farm-bench --vs, or by hand) to compare.
"""
import multiprocessing
import os
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = struct.Struct("<HH")
SCRIPT, TEST, PING, PONG = 4, 5, 6, 7
ANSWER = 100  # the type the engine's script answers a count with
PATIENCE = 10  # seconds a ping may take under a flood before the server counts as stuck


def message(kind, payload=b""):
    return HEADER.pack(kind, len(payload) + 4) + payload


def text(value):
    return value.encode() + b"\0"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    """Whether something listens on the TCP port, read from the system's table without
    connecting (a connection would take a place in the server)."""
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port and fields[3] == "0A":
                return True
    return False


class Server:
    """A server process listening on a port of its own, in a directory of its own."""

    def __init__(self, kind, qen, script="", echo=False, connect=""):
        self.port = free_port()
        self.folder = tempfile.TemporaryDirectory()
        self.errors = open(os.path.join(self.folder.name, "stderr.txt"), "w+")
        if kind == "engine":
            # The network's object is made at start-up, after the scripts: they give it whole.
            setup = "%s qen(network) = {(port, %d), (listening, true)%s};" % (script, self.port, connect)
            command = [qen, "--server"] + (["--echo"] if echo else []) + ["-e", setup]
        else:
            command = [sys.executable, os.path.join(HERE, "net_plain_peer.py"), str(self.port)]
            command += ["--echo"] if echo else []
        self.process = subprocess.Popen(command, cwd=self.folder.name, stdout=subprocess.DEVNULL,
                                        stderr=self.errors)
        deadline = time.monotonic() + 20
        while not listening(self.port):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.process.kill()  # one that never listened is not left running
                self.process.wait()
                raise SystemExit("the server did not start listening:\n" + self.log())
            time.sleep(0.005)

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port))
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return sock

    def stop(self):
        """Sends SIGTERM; the seconds the server took to end."""
        start = time.monotonic()
        self.process.terminate()
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return time.monotonic() - start

    def log(self):
        self.errors.flush()
        self.errors.seek(0)
        return self.errors.read()


def receive(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise SystemExit("the server closed the connection")
        data += chunk
    return data


def await_message(sock, kind):
    """The payload of the next message of that type (others are skipped)."""
    while True:
        got, length = HEADER.unpack(receive(sock, 4))
        payload = receive(sock, max(length, 4) - 4)
        if got == kind:
            return payload


def round_trip(sock, stamp=1.5):
    start = time.perf_counter()
    sock.sendall(message(PING, struct.pack("<f", stamp)))
    await_message(sock, PONG)
    return time.perf_counter() - start


def case_ping(server, count):
    sock = server.connect()
    for _ in range(min(count, 100)):  # warm up
        round_trip(sock)
    times = [round_trip(sock) for _ in range(count)]
    return "ping round trip: median %.1f us, mean %.1f us over %d" % (
        statistics.median(times) * 1e6, statistics.mean(times) * 1e6, count)


def case_one_way(server, count, letters):
    sock = server.connect()
    round_trip(sock)
    burst = message(TEST, text("q" * letters)) * count
    start = time.perf_counter()
    sock.sendall(burst + message(PING, struct.pack("<f", 0)))
    await_message(sock, PONG)
    took = time.perf_counter() - start
    return "one-way %d-byte messages: %.0f a second (%d in %.3f s)" % (
        len(burst) // count, count / took, count, took)


def flood_text(port, stop):
    line = b"hello world\n" * 8192
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port)) as sock:
                while not stop.is_set():
                    sock.sendall(line)
        except OSError:
            time.sleep(0.001)


def flood_messages(port, stop):
    burst = message(TEST, text("flood")) * 8192
    try:
        with socket.create_connection(("127.0.0.1", port)) as sock:
            while not stop.is_set():
                sock.sendall(burst)
    except OSError:
        pass


def case_flood(server, seconds=3.0):
    sock = server.connect()
    round_trip(sock)
    stop = multiprocessing.Event()
    flooders = [multiprocessing.Process(target=f, args=(server.port, stop)) for f in (flood_text, flood_messages)]
    for f in flooders:
        f.start()
    time.sleep(0.2)  # the floods are under way
    times = []
    end = time.monotonic() + seconds
    sock.settimeout(PATIENCE)
    while time.monotonic() < end:
        try:
            times.append(round_trip(sock))
        except (socket.timeout, SystemExit):
            times.append(float("inf"))  # no answer: the server is stuck or let us go
            break
        time.sleep(0.005)
    stopped = server.stop()
    stop.set()
    for f in flooders:
        f.join(10)
        if f.is_alive():
            f.terminate()
    times.sort()
    return "pings under a flood: slowest %.2f ms, 99th percentile %.2f ms, median %.3f ms over %d; " \
           "SIGTERM ended the server in %.3f s" % (times[-1] * 1e3, times[int(len(times) * 0.99)] * 1e3,
                                                  statistics.median(times) * 1e3, len(times), stopped)


def case_burst(server, count):
    start = time.monotonic()
    for i in range(count):
        with socket.create_connection(("127.0.0.1", server.port)) as sock:
            sock.sendall(message(TEST, text("burst %d" % i)))
    took = time.monotonic() - start
    deadline = time.monotonic() + 5
    while server.log().count("TEST: burst ") < count and time.monotonic() < deadline:
        time.sleep(0.05)
    server.stop()
    delivered = server.log().count("TEST: burst ")
    return "burst of %d send-and-close peers in %.0f ms: %d delivered" % (count, took * 1e3, delivered)


BOUNCE = '%define bounce { qen(n) = qen[n] + (1); ' \
         'qen(network)(connections)(0)(message) = {(type, 4), (0, "%bounce")}; }'


def case_engines(qen):
    """B listens and answers; A connects to B at start-up, and the load's own connection to A
    (place 1) starts the bouncing and asks A for its count."""
    b = Server("engine", qen, BOUNCE)
    a = None
    try:
        a = Server("engine", qen, "qen(n) = 0 + (0); " + BOUNCE,
                   connect=', (connect, {(address, "127.0.0.1"), (port, %d)})' % b.port)
        sock = a.connect()
        time.sleep(0.2)  # A's connection to B is made

        def count():
            sock.sendall(message(SCRIPT, text("qen(network)(connections)(1)(message) = {(type, %d), (0, qen[n])};"
                                              % ANSWER)))
            return struct.unpack("<f", await_message(sock, ANSWER)[:4])[0], time.perf_counter()

        sock.sendall(message(SCRIPT, text("%bounce")))
        time.sleep(0.2)
        first, start = count()
        time.sleep(2)
        last, end = count()
    finally:
        for server in (a, b):
            if server and server.process.poll() is None:
                server.stop()
    return "two engines: %.0f script round trips a second (%d in %.2f s)" % (
        (last - first) / (end - start), last - first, end - start)


def main():
    args = [a for a in sys.argv[1:]]
    qen = os.path.join(HERE, "..", "build", "tools", "qen", "qen")
    if "--qen" in args:
        at = args.index("--qen")
        qen = args[at + 1]
        del args[at:at + 2]
    if len(args) < 2 or args[1] not in ("engine", "plain"):
        raise SystemExit(__doc__)
    case, kind = args[0], args[1]
    count = int(args[2]) if len(args) > 2 else None
    if case == "engines":
        print(case_engines(qen))
        return
    cases = {
        "ping": lambda s: case_ping(s, count or 2000),
        "small": lambda s: case_one_way(s, count or 100000, 3),
        "large": lambda s: case_one_way(s, count or 20000, 1000),
        "flood": lambda s: case_flood(s),
        "burst": lambda s: case_burst(s, count or 300),
    }
    if case not in cases:
        raise SystemExit(__doc__)
    server = Server(kind, qen, echo=case == "burst")
    try:
        print("%s: %s" % (kind, cases[case](server)), flush=True)
    finally:
        if server.process.poll() is None:
            server.stop()


if __name__ == "__main__":
    main()
