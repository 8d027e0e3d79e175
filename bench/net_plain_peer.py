#!/usr/bin/env python3
"""The plain peer: the yardstick the engine's network is measured beside.

A minimal server that answers the engine's messages the way the engine does, with nothing
else: a 16-bit type, a 16-bit total length (header included) and items, little-endian. Type 5
writes "TEST: " + text to its log, type 6 is answered with type 7 carrying the same 4 bytes,
type 4 (script text) and any other type are counted and dropped; a header announcing more than
1015 bytes is skipped and the bytes after it are read as the next header, as the engine does.
The log is kept in memory, or written to standard error with --echo.

    net_plain_peer.py PORT [--echo]

Runs until SIGTERM or SIGINT.
"""
import io
import selectors
import signal
import socket
import struct
import sys

MAX_LENGTH = 1015
HEADER = struct.Struct("<HH")
TEST, PING, PONG = 5, 6, 7


class Peer:
    def __init__(self, sock, log):
        self.sock = sock
        self.log = log
        self.pending = bytearray()

    def readable(self):
        """Handles what arrived; False once the peer has gone."""
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if data:
            self.pending += data
            self.handle()
            return True
        self.handle()
        return False

    def handle(self):
        at, size = 0, len(self.pending)
        replies = bytearray()
        while size - at >= 4:
            kind, length = HEADER.unpack_from(self.pending, at)
            if length > MAX_LENGTH:
                at += 4
                continue
            length = max(length, 4)
            if size - at < length:
                break
            body = bytes(self.pending[at + 4:at + length])
            at += length
            if kind == TEST:
                self.log.write("TEST: " + body.split(b"\0", 1)[0].decode("latin-1") + "\n")
            elif kind == PING:
                replies += HEADER.pack(PONG, 8) + body[:4].ljust(4, b"\0")
        del self.pending[:at]
        if replies:
            try:
                self.sock.sendall(replies)
            except OSError:
                pass


class MemoryLog:
    """Keeps about as much unread text as the engine's message stream, then starts afresh."""
    LIMIT = 1 << 20

    def __init__(self):
        self.text = io.StringIO()

    def write(self, line):
        if self.text.tell() > self.LIMIT:
            self.text = io.StringIO()
        self.text.write(line)


def main():
    port = int(sys.argv[1])
    log = sys.stderr if "--echo" in sys.argv[2:] else MemoryLog()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", port))
    listener.listen(socket.SOMAXCONN)
    listener.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ, None)
    running = [True]

    def stop(*_):
        running[0] = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    while running[0]:
        for key, _ in selector.select(0.1):
            if key.data is None:
                try:
                    sock, _ = listener.accept()
                except OSError:
                    continue
                sock.setblocking(False)
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                selector.register(sock, selectors.EVENT_READ, Peer(sock, log))
            elif not key.data.readable():
                selector.unregister(key.fileobj)
                key.fileobj.close()
        if log is sys.stderr:
            sys.stderr.flush()


if __name__ == "__main__":
    main()
