#!/usr/bin/env python3
"""Figures of the desktop program beside a well-known desktop program: start-up to the first frame,
proportional memory shown and hidden, idle CPU in the tray, and how soon a sign-in request is on
screen after the service sent it. The figures are printed, never judged by a pass or a fail.

Runs on an X display of its own (scripts/bench starts one) with the reference service on loopback.
"""

import argparse
import calendar
import json
import os
import re
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from where import pss_by_mapping  # noqa: E402
from xwatch import MAP_NOTIFY, XConnection  # noqa: E402

CLOCK_TICK = os.sysconf("SC_CLK_TCK")
FRAME_RE = re.compile(r"(\w+) first frame at (\d+)")
STAMP = r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})"
SENT_RE = re.compile("^" + STAMP + r" .*\"approval\.new\" sent to (\d+) sockets")
INBOX_RE = re.compile("^" + STAMP + r" norvi\.api: GET /approvals -> ")
# Both the service and the program write their log lines with the UTC wall time.
LOG_PATTERN = "%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category}: %{message}"
CONNECTED_RE = re.compile(r"device connected:")
RELEASED = "the hidden window was let go"
# Without a window for the same wait, the program gives back the memory it does not use.
TRIMMED = "idle: memory not in use given back"
# How long a hidden window waits before it is let go, for the runs that measure that state; the
# program's own wait is minutes.
RELEASE_SECONDS = 2
# After a request is decided elsewhere its view says so and closes itself (after 2.2 s at most).
CLOSE_WAIT = 3.0
# The distribution's python, where python3-dbusmock and its D-Bus binding are installed.
SYSTEM_PYTHON = "/usr/bin/python3"
# Speaks for logind on the bench's own bus: one line "sleep" or "wake" on its input emits
# PrepareForSleep(true) or (false) and answers with the wall time in ms just before it did.
LOGIND_VOICE = r"""
import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
mock = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
for line in sys.stdin:
    start = dbus.Boolean(line.strip() == "sleep")
    at = time.time() * 1000.0
    mock.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", [start],
                    dbus_interface="org.freedesktop.DBus.Mock")
    print("emitted %.1f" % at, flush=True)
"""


def stamp_ms(text):
    """Milliseconds since the epoch of a log stamp in UTC."""
    return calendar.timegm(time.strptime(text[:19], "%Y-%m-%dT%H:%M:%S")) * 1000.0 + int(text[20:23])


def now_ms():
    return time.time() * 1000.0


def log(text):
    print(text, file=sys.stderr, flush=True)


class Process:
    """A started program whose output is read line by line as it comes."""

    def __init__(self, name, argv, env, capture="stderr", cwd=None):
        self.name = name
        self.started_ms = now_ms()
        self.popen = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE if capture == "stdout" else subprocess.DEVNULL,
                                      stderr=subprocess.STDOUT if capture == "stdout" else subprocess.PIPE,
                                      start_new_session=True)
        self.pid = self.popen.pid
        self.stream = self.popen.stdout if capture == "stdout" else self.popen.stderr
        os.set_blocking(self.stream.fileno(), False)
        self.partial = b""
        self.lines = []  # (receipt ms, text)

    def feed(self):
        try:
            data = self.stream.read()
        except (BlockingIOError, ValueError):
            return
        if not data:
            return
        received = now_ms()
        self.partial += data
        *complete, self.partial = self.partial.split(b"\n")
        for line in complete:
            self.lines.append((received, line.decode("utf-8", "replace")))

    def stop(self):
        if self.popen.poll() is None:
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        self.stream.close()


class Bench:
    def __init__(self, args):
        self.args = args
        self.x = XConnection()
        self.x.watch_maps()
        self.maps = []  # (ms, pid, window) of each top-level window mapped
        self.processes = []
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.x.fileno(), selectors.EVENT_READ, None)
        self.work = tempfile.mkdtemp(prefix="norvi-bench-")

    # The event loop: X events and program output, for a while or until something is seen.
    def pump(self, seconds, until=None):
        deadline = time.monotonic() + seconds
        while True:
            self._take_x_events()
            for process in self.processes:
                process.feed()
            if until and until():
                return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.selector.select(min(left, 0.05))

    def _take_x_events(self):
        for received, event in self.x.read_events():
            if event[0] & 0x7F == MAP_NOTIFY and not event[12]:
                window = int.from_bytes(event[8:12], "little")
                self.maps.append((received * 1000.0, self.x.owner_of(window), window))

    def start(self, name, argv, env, capture="stderr"):
        process = Process(name, argv, env, capture)
        self.processes.append(process)
        self.selector.register(process.stream.fileno(), selectors.EVENT_READ, process)
        return process

    def finish(self, process):
        self.selector.unregister(process.stream.fileno())
        process.feed()
        process.stop()
        self.processes.remove(process)

    def mapped(self, process):
        """(ms, window) of the first top-level window the process or a child of it mapped."""
        maps = [(when, pid, window) for when, pid, window in self.maps if when >= process.started_ms]
        # The process tree is read only when some window is not the process's own, so waiting
        # costs next to nothing while the measured program starts.
        pids = {process.pid} if all(pid == process.pid for _, pid, _ in maps) else family(process.pid)
        return next(((when, window) for when, pid, window in maps if pid in pids), None)

    # The reference service and its control API.
    def start_server(self):
        env = dict(os.environ, TZ="UTC", QT_LOGGING_RULES="norvi.server.events.debug=true",
                   QT_MESSAGE_PATTERN=LOG_PATTERN)
        self.server = self.start(
            "server", [self.args.server, "--port", "0", "--control", "--signin-ttl", "600"], env, "stdout")
        if not self.pump(20, lambda: any("listening on" in line for _, line in self.server.lines)):
            raise RuntimeError("the reference service did not start")
        line = next(line for _, line in self.server.lines if "listening on" in line)
        self.url = line.split("listening on", 1)[1].strip()

    def control(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + "/control/v1" + path, data=data, method=method,
                                         headers={"Content-Type": "application/json", "Accept": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read() or b"null")

    # Norvi ID's own data and settings, one set per scenario.
    def norvi_home(self, name):
        home = os.path.join(self.work, name)
        for sub in ("local/NorviID", "config", "home"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        with open(os.path.join(home, "local/NorviID/settings.json"), "w") as f:
            json.dump({"locale": "en", "server": self.url}, f, indent=2)
        env = dict(os.environ, LOCALAPPDATA=os.path.join(home, "local"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   HOME=os.path.join(home, "home"), DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent",
                   QT_LOGGING_RULES="norvi.app.timing.debug=true", QT_MESSAGE_PATTERN=LOG_PATTERN, TZ="UTC")
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def enroll(self, env, handle):
        result = subprocess.run([self.args.enroll, "--handle", handle, "--name", "Bench " + handle],
                                env=env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError("enrolling failed: " + (result.stderr or result.stdout).strip())

    def keepass_home(self, name, hidden):
        home = os.path.join(self.work, name)
        for sub in ("config", "cache", "data", "home", "runtime"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "runtime"), 0o700)
        config = os.path.join(home, "keepassxc.ini")
        with open(config, "w") as f:
            if hidden:
                f.write("[GUI]\nMinimizeOnStartup=true\nShowTrayIcon=true\nMinimizeToTray=true\n")
        env = dict(os.environ, HOME=os.path.join(home, "home"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=os.path.join(home, "runtime"), DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
        env.pop("QT_QPA_PLATFORM", None)
        argv = [self.args.keepassxc, "--config", config, "--localconfig", os.path.join(home, "local.ini")]
        return argv, env

    def frame_mark(self, process, what, after=0.0):
        for received, line in process.lines:
            match = FRAME_RE.search(line)
            if match and match.group(1) == what and int(match.group(2)) >= after:
                return int(match.group(2))
        return None

    # 1. Start-up: from the process start to the window mapped and to its first frame.
    def startup(self, label, make, runs):
        frames, maps = [], []
        for _ in range(runs):
            argv, env = make()
            process = self.start(label, argv, env)
            seen = self.pump(30, lambda: self.mapped(process) and (
                "Norvi" not in label or self.frame_mark(process, "window") is not None))
            if seen:
                maps.append(self.mapped(process)[0] - process.started_ms)
                frame = self.frame_mark(process, "window")
                if frame is not None:
                    frames.append(frame - process.started_ms)
            else:
                log("%s: no window within 30 s" % label)
            self.finish(process)
            self.pump(0.5)
        return frames, maps

    # 2. Proportional memory a while after start-up.
    def memory(self, label, argv, env, ready, settle=3.0):
        process = self.start(label, argv, env)
        try:
            if not self.pump(30, lambda: ready(process)):
                log("%s: not ready within 30 s" % label)
                return None
            self.pump(settle)
            self.show_where(label, process.pid)
            return pss_kib(process.pid)
        finally:
            self.finish(process)
            self.pump(0.5)

    def show_where(self, label, pid, top=14):
        if not self.args.where:
            return
        totals = pss_by_mapping(pid)
        log("where the memory is: %s (PSS %.1f MiB)" % (label, sum(totals.values()) / 1024))
        for name, kib in totals.most_common(top):
            log("  %-44s %8.1f MiB" % (name[:44], kib / 1024))
        # The largest anonymous mappings one by one: an allocator arena of a thread shows as a
        # large reserved mapping with little of it in use.
        anonymous = []
        with open("/proc/%d/smaps" % pid) as f:
            current = None
            for line in f:
                fields = line.split()
                if fields and "-" in fields[0] and not fields[0].endswith(":"):
                    current = [fields[0], len(fields) <= 5, 0, 0]
                    anonymous.append(current)
                elif current and fields and fields[0] == "Size:":
                    current[2] = int(fields[1])
                elif current and fields and fields[0] == "Pss:":
                    current[3] = int(fields[1])
        for range_, anon, size, pss in sorted((m for m in anonymous if m[1]), key=lambda m: -m[3])[:6]:
            log("    anonymous %s: %.1f MiB of %.1f MiB" % (range_, pss / 1024, size / 1024))

    def connected_count(self):
        return sum(1 for _, line in self.server.lines if CONNECTED_RE.search(line))

    # 3. CPU time while hidden in the tray with the realtime channel connected.
    def idle_cpu(self, env, seconds=10.0):
        before = self.connected_count()
        process = self.start("norvi-idle", [self.args.program, "--minimized"], env)
        try:
            if not self.pump(30, lambda: self.connected_count() > before):
                log("idle: the realtime channel did not connect within 30 s")
                return None
            self.pump(3.0)
            start = cpu_ticks(process.pid)
            self.pump(seconds)
            return (cpu_ticks(process.pid) - start) * 1000.0 / CLOCK_TICK
        finally:
            self.finish(process)
            self.pump(0.5)

    # The program started into its shell, connected to the service and settled on its view.
    def _start_connected(self, name, env, handle):
        before = self.connected_count()
        process = self.start(name, [self.args.program], env)
        try:
            if not self.pump(30, lambda: self.frame_mark(process, "window") and self.connected_count() > before):
                raise RuntimeError("the shell did not come up connected within 30 s")
            self.pump(2.0)
            self._settle_view(process, handle)
        except BaseException:
            self.finish(process)
            raise
        return process

    # 4. From "approval.new" leaving the service to the request's view on screen.
    def approvals(self, env, handle, count):
        process = self._start_connected("norvi-approvals", env, handle)
        try:
            samples = []
            for i in range(count):
                latency = self._one_approval(process, handle)
                if latency is None:
                    log("approvals: request %d never showed; stopping" % (i + 1))
                    break
                samples.append(latency)
            return samples
        finally:
            self.finish(process)
            self.pump(0.5)

    def _released(self, process):
        return sum(1 for _, line in process.lines if RELEASED in line)

    def trimmed(self, process):
        return sum(1 for _, line in process.lines if TRIMMED in line)

    def _close_to_tray(self, process, since):
        """Closes the program's latest main window as a user would and waits until it is let go."""
        mapped = [window for when, pid, window in self.maps if pid == process.pid and when >= since]
        if not mapped:
            return False
        released = self._released(process)
        self.x.ask_to_close(mapped[-1])
        return self.pump(RELEASE_SECONDS + 10, lambda: self._released(process) > released)

    # 2b. Shown, closed to the tray and left there until the window is let go.
    def memory_after_hide(self, env):
        tray = self.x.become_tray()
        before = self.connected_count()
        process = self.start("norvi-hide", [self.args.program],
                             dict(env, NORVI_WINDOW_RELEASE_SECONDS=str(RELEASE_SECONDS)))
        try:
            if not self.pump(30, lambda: self.frame_mark(process, "window") and self.connected_count() > before):
                log("shown then hidden: the shell did not come up connected within 30 s")
                return None
            self.pump(2.0)
            trimmed = self.trimmed(process)
            if not self._close_to_tray(process, process.started_ms):
                log("shown then hidden: the window was not let go")
                return None
            if not self.pump(10, lambda: self.trimmed(process) > trimmed):
                log("shown then hidden: the program did not give back its unused memory")
            self.pump(3.0)
            self.show_where("Norvi ID, window let go", process.pid)
            return pss_kib(process.pid)
        finally:
            self.finish(process)
            self.x.give_up_tray(tray)
            self.pump(0.5)

    # 4b. The same from the lightest hidden state: started in the tray, no window until the request
    # makes one, and back to no window after each.
    def hidden_approvals(self, env, handle, count):
        tray = self.x.become_tray()
        before = self.connected_count()
        process = self.start("norvi-hidden-approvals", [self.args.program, "--minimized"],
                             dict(env, NORVI_WINDOW_RELEASE_SECONDS=str(RELEASE_SECONDS)))
        try:
            if not self.pump(30, lambda: self.connected_count() > before):
                raise RuntimeError("the hidden program did not connect within 30 s")
            self.pump(2.0)
            samples = []
            for i in range(count):
                asked = now_ms()
                latency = self._one_approval(process, handle)
                if latency is None:
                    log("hidden approvals: request %d never showed; stopping" % (i + 1))
                    break
                samples.append(latency)
                if not self._close_to_tray(process, asked):
                    log("hidden approvals: the window was not let go after request %d; stopping" % (i + 1))
                    break
                self.pump(0.5)
            return samples
        finally:
            self.finish(process)
            self.x.give_up_tray(tray)
            self.pump(0.5)

    # 6. A request made while the computer sleeps (its connection silent on the service's side),
    # from the wake (logind's PrepareForSleep(false) on a bus of the bench's own) to its view.
    def asleep_approvals(self, env, handle, count):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        bus_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        mock = subprocess.Popen([SYSTEM_PYTHON, "-m", "dbusmock", "--session", "--template", "logind"],
                                env=bus_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        voice = None
        process = None
        try:
            deadline = time.monotonic() + 30
            while subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                                  "string:org.freedesktop.login1"], capture_output=True).returncode != 0:
                if time.monotonic() > deadline:
                    raise RuntimeError("logind's stand-in did not come up")
                time.sleep(0.1)
            voice = subprocess.Popen([SYSTEM_PYTHON, "-c", LOGIND_VOICE, address], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
            process = self._start_connected("norvi-asleep", dict(env, DBUS_SYSTEM_BUS_ADDRESS=address), handle)
            samples = []
            for i in range(count):
                self.control("POST", "/websockets/silence")
                self._say(voice, "sleep")
                self.pump(1.0)
                marks_before = sum(1 for _, line in process.lines if "approval first frame" in line)
                request = self.control("POST", "/accounts/%s/signin" % handle,
                                       {"clientName": "Bench browser"})["requestId"]
                self.pump(1.0)
                woke = self._say(voice, "wake")

                def marks():
                    return [m for m in (FRAME_RE.search(line) for _, line in process.lines)
                            if m and m.group(1) == "approval"]
                self.pump(10, lambda: len(marks()) > marks_before)
                shown = marks()
                if len(shown) <= marks_before:
                    log("asleep approvals: request %d never showed; stopping" % (i + 1))
                    break
                samples.append(int(shown[marks_before].group(2)) - woke)
                self._deny(request)
                self.pump(CLOSE_WAIT)
            return samples
        finally:
            if process:
                self.finish(process)
            for helper in (voice, mock, bus):
                if helper and helper.poll() is None:
                    helper.terminate()
                    helper.wait(5)
            self.pump(0.5)

    def _say(self, voice, word):
        voice.stdin.write(word + "\n")
        voice.stdin.flush()
        line = voice.stdout.readline()
        if not line.startswith("emitted "):
            raise RuntimeError("logind's stand-in did not emit PrepareForSleep")
        return float(line.split()[1])

    def _sent_lines(self):
        return [line for _, line in self.server.lines if SENT_RE.search(line)]

    def _request(self, process, handle, timeout=10.0):
        """Makes one web sign-in; returns the request id and the wall times in ms of the event
        leaving the service, of the program's inbox answer after it and of the view's first frame."""
        sent_before = len(self._sent_lines())
        marks_before = sum(1 for _, line in process.lines if "approval first frame" in line)
        reply = self.control("POST", "/accounts/%s/signin" % handle, {"clientName": "Bench browser"})
        request = reply["requestId"]
        if not self.pump(5, lambda: len(self._sent_lines()) > sent_before):
            raise RuntimeError("the service sent no approval.new to the client")
        sent = stamp_ms(SENT_RE.search(self._sent_lines()[sent_before]).group(1))

        def marks():
            return [m for m in (FRAME_RE.search(line) for _, line in process.lines if "approval first frame" in line)]

        self.pump(timeout, lambda: len(marks()) > marks_before)
        shown = marks()
        shown = int(shown[marks_before].group(2)) if len(shown) > marks_before else None
        inbox = [stamp_ms(m.group(1)) for m in (INBOX_RE.search(line) for _, line in process.lines) if m]
        fetched = next((t for t in inbox if t >= sent), None)
        return request, sent, fetched, shown

    def _deny(self, request):
        self.control("POST", "/signin/%s/decide" % request, {"decision": "deny"})

    def _settle_view(self, process, handle):
        """Checks, with two requests that are not counted, that the view closes by itself once the
        request was decided elsewhere, so each measured request finds the shell free."""
        first, _, _, shown = self._request(process, handle)
        if shown is None:
            raise RuntimeError("the first sign-in request never showed")
        self._deny(first)
        self.pump(CLOSE_WAIT)
        second, _, _, shown = self._request(process, handle, timeout=CLOSE_WAIT)
        if shown is None:
            raise RuntimeError("the approval view stayed open after its request was decided elsewhere")
        self._deny(second)
        self.pump(CLOSE_WAIT)

    def _one_approval(self, process, handle):
        request, sent, fetched, shown = self._request(process, handle)
        if shown is None:
            return None
        self._deny(request)
        self.pump(CLOSE_WAIT)
        return shown - sent, None if fetched is None else fetched - sent

    def close(self):
        for process in list(self.processes):
            self.finish(process)
        shutil.rmtree(self.work, ignore_errors=True)


def family(pid):
    """The process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = set(), [pid]
    while todo:
        current = todo.pop()
        found.add(current)
        todo.extend(children.get(current, []))
    return found


def pss_kib(pid):
    total = 0
    for member in family(pid):
        try:
            with open("/proc/%d/smaps_rollup" % member) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def median(values):
    return statistics.median(values) if values else None


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return None
    rank = max(0, min(len(ordered) - 1, int(-(-p * len(ordered) // 100)) - 1))
    return ordered[rank]


def fmt(value, unit, digits=0):
    return "n/a" if value is None else ("%.*f %s" % (digits, value, unit))


def asleep_rows(asleep):
    return [("Request made while asleep -> approval screen after resume, median (n=%d)" % len(asleep),
             fmt(median(asleep), "ms"), "<= 1500 ms"),
            ("Request made while asleep -> approval screen after resume, p90", fmt(percentile(asleep, 90), "ms"),
             "")]


def report_asleep(asleep):
    for name, value, target in asleep_rows(asleep):
        print("%s  %s  %s" % (name, value, target))
    print("Asleep: the service's socket silenced, PrepareForSleep(true), the request, then PrepareForSleep(false)")
    print("from python-dbusmock's logind on the bench's own bus; timed from that signal to the view's first frame.")
    print("Load: %s" % open("/proc/loadavg").read().strip())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(os.path.dirname(here), "build-bench")
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", default=os.path.join(build, "src/main/norvi-id"))
    parser.add_argument("--server", default=os.path.join(build, "server/norvi-server"))
    parser.add_argument("--enroll", default=os.path.join(build, "bench/norvi-bench-enroll"))
    parser.add_argument("--keepassxc", default=shutil.which("keepassxc") or "keepassxc")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--requests", type=int, default=20)
    parser.add_argument("--hidden-requests", type=int, default=8)
    parser.add_argument("--asleep-requests", type=int, default=10)
    parser.add_argument("--only-asleep", action="store_true",
                        help="measure only the request made while asleep (with the service it needs)")
    parser.add_argument("--where", action="store_true",
                        help="also print where the memory of each measured state goes, by mapping")
    args = parser.parse_args()

    bench = Bench(args)
    rows = []
    results = {}

    def section(name, action, fallback=None):
        log(name + " ...")
        try:
            results[name] = action()
        except Exception as error:  # one failed measurement must not lose the others
            log("%s failed: %s" % (name, error))
            results[name] = fallback

    try:
        bench.start_server()
        welcome_env = bench.norvi_home("welcome")
        shell_env = bench.norvi_home("shell")
        bench.enroll(shell_env, "bench")
        has_keepass = shutil.which(args.keepassxc) is not None
        norvi_ready = lambda p: bench.frame_mark(p, "window") is not None  # noqa: E731
        counter = iter(range(1000))
        if args.only_asleep:
            section("asleep_approvals", lambda: bench.asleep_approvals(shell_env, "bench", args.asleep_requests), [])
            return report_asleep(results.get("asleep_approvals") or [])

        section("welcome", lambda: bench.startup("Norvi ID welcome", lambda: ([args.program], welcome_env),
                                                 args.runs), ([], []))
        section("shell", lambda: bench.startup("Norvi ID shell", lambda: ([args.program], shell_env), args.runs),
                ([], []))
        if has_keepass:
            section("keepass", lambda: bench.startup(
                "KeePassXC", lambda: bench.keepass_home("kp%d" % next(counter), False), args.runs), ([], []))
        section("mem_shell", lambda: bench.memory("Norvi ID shell", [args.program], shell_env, norvi_ready))
        # Under Xvfb the scene graph draws through Mesa's software OpenGL, whose LLVM and buffers
        # count here; the software scene graph shows how much of the figure that is.
        section("mem_shell_sw", lambda: bench.memory("Norvi ID shell, software scene graph", [args.program],
                                                     dict(shell_env, QT_QUICK_BACKEND="software"), norvi_ready))
        before = bench.connected_count()
        section("mem_hidden_early", lambda: bench.memory(
            "Norvi ID hidden, before its idle wait ends", [args.program, "--minimized"], shell_env,
            lambda p: bench.connected_count() > before))
        before_idle = bench.connected_count()
        section("mem_hidden", lambda: bench.memory(
            "Norvi ID hidden", [args.program, "--minimized"],
            dict(shell_env, NORVI_WINDOW_RELEASE_SECONDS=str(RELEASE_SECONDS)),
            lambda p: bench.connected_count() > before_idle and bench.trimmed(p) > 0))
        if has_keepass:
            section("mem_kp", lambda: bench.memory("KeePassXC", *bench.keepass_home("kp-mem", False),
                                                   lambda p: bench.mapped(p) is not None))
            # Minimised with no tray to go to it may map no window at all; then 2 s after the
            # start stand for its start-up, and the same 3 s follow.
            section("mem_kp_hidden", lambda: bench.memory(
                "KeePassXC hidden", *bench.keepass_home("kp-hidden", True),
                lambda p: bench.mapped(p) is not None or now_ms() - p.started_ms > 2000))
        section("mem_after_hide", lambda: bench.memory_after_hide(shell_env))
        section("idle", lambda: bench.idle_cpu(shell_env))
        section("approvals", lambda: bench.approvals(shell_env, "bench", args.requests), [])
        section("hidden_approvals", lambda: bench.hidden_approvals(shell_env, "bench", args.hidden_requests), [])
        section("asleep_approvals", lambda: bench.asleep_approvals(shell_env, "bench", args.asleep_requests), [])
    finally:
        bench.close()

    welcome, shell = results.get("welcome", ([], [])), results.get("shell", ([], []))
    keepass = results.get("keepass", ([], []))
    mem_shell, mem_hidden = results.get("mem_shell"), results.get("mem_hidden")
    mem_hidden_early = results.get("mem_hidden_early")
    mem_shell_sw = results.get("mem_shell_sw")
    mem_after_hide = results.get("mem_after_hide")
    hidden_latencies = [total for total, _ in results.get("hidden_approvals") or []]
    mem_kp, mem_kp_hidden = results.get("mem_kp"), results.get("mem_kp_hidden")
    idle = results.get("idle")
    samples = results.get("approvals") or []
    latencies = [total for total, _ in samples]
    fetches = [fetch for _, fetch in samples if fetch is not None]

    kp_frame = median(keepass[1])

    def times(factor, value):
        return None if value is None else factor * value
    rows.append(("Start to window mapped, welcome (median of %d)" % len(welcome[1]),
                 fmt(median(welcome[1]), "ms"), "<= KeePassXC (%s)" % fmt(kp_frame, "ms")))
    rows.append(("Start to first frame, welcome (median of %d)" % len(welcome[0]),
                 fmt(median(welcome[0]), "ms"), "<= 0.8 x KeePassXC (%s)" % fmt(times(0.8, kp_frame), "ms")))
    rows.append(("Start to window mapped, shell (median of %d)" % len(shell[1]),
                 fmt(median(shell[1]), "ms"), "<= KeePassXC (%s)" % fmt(kp_frame, "ms")))
    rows.append(("Start to first frame, shell (median of %d)" % len(shell[0]),
                 fmt(median(shell[0]), "ms"), "<= 0.8 x KeePassXC (%s)" % fmt(times(0.8, kp_frame), "ms")))
    rows.append(("KeePassXC start to main window mapped (median of %d)" % len(keepass[1]),
                 fmt(kp_frame, "ms"), "reference"))
    mib = lambda kib: None if kib is None else kib / 1024.0  # noqa: E731
    rows.append(("PSS 3 s after first frame, shell shown", fmt(mib(mem_shell), "MiB", 1),
                 "<= KeePassXC (%s)" % fmt(mib(mem_kp), "MiB", 1)))
    rows.append(("  same with QT_QUICK_BACKEND=software (diagnostic)", fmt(mib(mem_shell_sw), "MiB", 1), ""))
    hidden_target = "<= 0.6 x KeePassXC hidden (%s)" % fmt(times(0.6, mib(mem_kp_hidden)), "MiB", 1)
    rows.append(("PSS 3 s after settling in the tray, --minimized", fmt(mib(mem_hidden), "MiB", 1), hidden_target))
    rows.append(("  same 3 s after connecting, before the idle wait ends (diagnostic)",
                 fmt(mib(mem_hidden_early), "MiB", 1), ""))
    rows.append(("PSS 3 s after the window was let go, shown then closed to the tray",
                 fmt(mib(mem_after_hide), "MiB", 1), hidden_target))
    rows.append(("KeePassXC PSS 3 s after window mapped", fmt(mib(mem_kp), "MiB", 1), "reference"))
    rows.append(("KeePassXC PSS 3 s after start, MinimizeOnStartup", fmt(mib(mem_kp_hidden), "MiB", 1), "reference"))
    rows.append(("CPU time over 10 s idle in the tray, connected", fmt(idle, "ms"),
                 "~0, only the 25 s keep-alive ping (resolution %.0f ms)" % (1000.0 / CLOCK_TICK)))
    rows.append(("Approval latency median (n=%d)" % len(latencies), fmt(median(latencies), "ms"), "< 50 ms"))
    rows.append(("Approval latency p90", fmt(percentile(latencies, 90), "ms"), ""))
    rows.append(("Approval latency max", fmt(max(latencies) if latencies else None, "ms"), ""))
    rows.append(("Approval latency from no window, median (n=%d)" % len(hidden_latencies),
                 fmt(median(hidden_latencies), "ms"), "<= 250 ms"))
    rows.append(("Approval latency from no window, p90", fmt(percentile(hidden_latencies, 90), "ms"), ""))
    rows.append(("  of which event sent to GET /approvals answered (median)", fmt(median(fetches), "ms"), ""))
    rows.append(("  of which that answer to first frame (median)",
                 fmt(median([t - f for t, f in samples if f is not None]), "ms"), ""))
    rows.extend(asleep_rows(results.get("asleep_approvals") or []))

    width = max(len(r[0]) for r in rows)
    value_width = max(len(r[1]) for r in rows)
    print("%-*s  %*s  %s" % (width, "Figure", value_width, "Value", "Target"))
    print("-" * (width + value_width + 40))
    for name, value, target in rows:
        print("%-*s  %*s  %s" % (width, name, value_width, value, target))
    print()
    print("Approval view: each request denied through the control API after its first frame; the view")
    print("closes by itself (\"already handled\") and %.0f s pass before the next request." % CLOSE_WAIT)
    print("Let go: the window closed to a stand-in tray host; the program lets it go after %d s here"
          % RELEASE_SECONDS)
    print("(NORVI_WINDOW_RELEASE_SECONDS), after minutes in use. Settled: the program started in the tray")
    print("has been without a window for that wait too and has given back the memory it does not use.")
    print("KeePassXC hidden: [GUI] MinimizeOnStartup, ShowTrayIcon and MinimizeToTray set in a fresh --config file.")
    print("Asleep: the service's socket silenced, PrepareForSleep(true), the request, then PrepareForSleep(false)")
    print("from python-dbusmock's logind on the bench's own bus; timed from that signal to the view's first frame.")
    print("Load: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
