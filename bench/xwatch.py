"""A minimal X11 client on the standard library: it learns the moment a program's top-level window
is mapped from the server's own MapNotify events instead of polling the window tree."""

import os
import socket
import struct
import time

SUBSTRUCTURE_NOTIFY = 0x00080000
STRUCTURE_NOTIFY = 0x00020000
CLIENT_MESSAGE = 33
CW_EVENT_MASK = 0x00000800
MAP_NOTIFY = 19


def _pad(n):
    return (4 - n % 4) % 4


def _cookie(display_number):
    path = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
    try:
        data = open(path, "rb").read()
    except OSError:
        return b"", b""
    pos = 0

    def field():
        nonlocal pos
        (length,) = struct.unpack_from(">H", data, pos)
        value = data[pos + 2:pos + 2 + length]
        pos += 2 + length
        return value

    while pos + 2 <= len(data):
        pos += 2  # family
        field()  # address
        number = field()
        name = field()
        secret = field()
        if name == b"MIT-MAGIC-COOKIE-1" and number in (b"", str(display_number).encode()):
            return name, secret
    return b"", b""


class XConnection:
    """One connection to the X server of $DISPLAY (a local one)."""

    def __init__(self, display=None):
        display = display or os.environ.get("DISPLAY", "")
        if not display.startswith(":"):
            raise RuntimeError("only a local X display is supported: %r" % display)
        number = int(display[1:].split(".")[0])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X%d" % number)
        self.buffer = b""
        self.events = []  # (receipt time, raw event)
        name, secret = _cookie(number)
        setup = struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(secret))
        setup += name + b"\0" * _pad(len(name)) + secret + b"\0" * _pad(len(secret))
        self.sock.sendall(setup)
        head = self._read_exact(8)
        (extra,) = struct.unpack_from("<H", head, 6)
        body = self._read_exact(extra * 4)
        if head[0] != 1:
            raise RuntimeError("the X server refused the connection: %r" % body[:head[1]])
        self.id_base, self.id_mask = struct.unpack_from("<II", body, 4)
        self.next_id = 1
        vendor_len, = struct.unpack_from("<H", body, 16)
        formats = body[21]
        screens_at = 32 + vendor_len + _pad(vendor_len) + 8 * formats
        (self.root,) = struct.unpack_from("<I", body, screens_at)
        self.width, self.height = struct.unpack_from("<HH", body, screens_at + 20)
        self.atoms = {}

    def fileno(self):
        return self.sock.fileno()

    def _read_exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _packet(self):
        packet = self._read_exact(32)
        if packet[0] == 1:
            (length,) = struct.unpack_from("<I", packet, 4)
            packet += self._read_exact(4 * length)
        return packet

    def _reply(self):
        """Reads up to the next reply or error; events read on the way are kept."""
        while True:
            packet = self._packet()
            if packet[0] == 1:
                return packet
            if packet[0] == 0:
                return None
            self.events.append((time.time(), packet))

    def read_events(self):
        """Hands out the events that have arrived, without waiting for more."""
        try:
            self.buffer += self.sock.recv(65536, socket.MSG_DONTWAIT)
        except BlockingIOError:
            pass
        while len(self.buffer) >= 32:
            if self.buffer[0] == 1:
                (length,) = struct.unpack_from("<I", self.buffer, 4)
                if len(self.buffer) < 32 + 4 * length:
                    break
            self.events.append((time.time(), self._packet()))
        events, self.events = self.events, []
        return events

    def atom(self, name):
        if name not in self.atoms:
            raw = name.encode()
            self.sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(raw) + _pad(len(raw))) // 4, len(raw))
                              + raw + b"\0" * _pad(len(raw)))
            reply = self._reply()
            self.atoms[name] = struct.unpack_from("<I", reply, 8)[0] if reply else 0
        return self.atoms[name]

    def _client_message(self, destination, window, kind, data, mask):
        event = struct.pack("<BBHII5I", CLIENT_MESSAGE, 32, 0, window, kind, *(list(data) + [0] * 5)[:5])
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, destination, mask) + event)

    def become_tray(self):
        """Owns the system tray selection of screen 0 as a tray host would, so that programs see a
        tray to hide their window to. Nothing is embedded: the icons stay unseen."""
        window = self.id_base | (self.next_id & self.id_mask)
        self.next_id += 1
        # An InputOnly window of 1x1 under the root, never mapped.
        self.sock.sendall(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, window, self.root, 0, 0, 1, 1, 0, 2, 0, 0))
        selection = self.atom("_NET_SYSTEM_TRAY_S0")
        self.sock.sendall(struct.pack("<BxHIII", 22, 4, window, selection, 0))
        self._client_message(self.root, self.root, self.atom("MANAGER"), [0, selection, window],
                             STRUCTURE_NOTIFY)
        return window

    def give_up_tray(self, window):
        self.sock.sendall(struct.pack("<BxHI", 4, 2, window))

    def ask_to_close(self, window):
        """What the close button of a window manager does: WM_DELETE_WINDOW."""
        self._client_message(window, window, self.atom("WM_PROTOCOLS"), [self.atom("WM_DELETE_WINDOW")], 0)

    def watch_maps(self):
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, self.root, CW_EVENT_MASK, SUBSTRUCTURE_NOTIFY))

    def window_pid(self, window):
        pid_atom, cardinal = self.atom("_NET_WM_PID"), 6
        self.sock.sendall(struct.pack("<BBHIIIII", 20, 0, 6, window, pid_atom, cardinal, 0, 1))
        reply = self._reply()
        if not reply or reply[1] != 32 or struct.unpack_from("<I", reply, 16)[0] != 1:
            return None
        return struct.unpack_from("<I", reply, 32)[0]

    def children(self, window):
        self.sock.sendall(struct.pack("<BxHI", 15, 2, window))
        reply = self._reply()
        if not reply:
            return []
        (count,) = struct.unpack_from("<H", reply, 16)
        return list(struct.unpack_from("<%dI" % count, reply, 32))

    def owner_of(self, window):
        """The process that made the window, or, under a window manager's frame, its client."""
        pid = self.window_pid(window)
        if pid is None:
            for child in self.children(window):
                pid = self.window_pid(child)
                if pid is not None:
                    break
        return pid
