#!/usr/bin/python3
"""The built program driven only through the desktop's accessibility tree (AT-SPI) and the
keyboard, as a screen reader user or a GUI automation tool would: create an account, confirm the
recovery key, approve a web sign-in by its number, and block a second one through its question
dialog, Tab going round the dialog's buttons. The pointer is never used.

Run inside a private session bus with an X server:
    dbus-run-session --config-file=session.conf -- walkthrough.py --app norvi-id --server norvi-server --devctl norvi-devctl
Exits 77 (skipped) without an X display.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HANDLE = "lena"
SKIP = 77


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def wait_until(what, condition, timeout=20.0):
    """Polls `condition` until it returns something true; fails naming `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


class Tree:
    """The program's node in the desktop's accessibility tree, read the way screen readers do."""

    def __init__(self, pyatspi, pid):
        self.pyatspi = pyatspi
        self.pid = pid
        self.app = None

    def find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    # Every read goes to the program: a client-side copy of the tree would show
                    # pages that have gone.
                    app.set_cache_mask(self.pyatspi.cache.NONE)
                    self.app = app
                    return app
            except Exception:  # an application that went away while we looked
                continue
        return None

    def showing(self, node):
        states = node.getState()
        return states.contains(self.pyatspi.STATE_SHOWING) and states.contains(self.pyatspi.STATE_VISIBLE)

    def nodes(self, node=None, only_showing=True):
        """Every node below the application; with only_showing, hidden subtrees are left out."""
        node = node or self.app
        # Read the tree as it is now, not as the client library last cached it.
        self.app.clear_cache()
        found = []
        stack = [node]
        while stack:
            current = stack.pop()
            try:
                if current is None or (only_showing and current is not self.app and not self.showing(current)):
                    continue
                found.append(current)
                stack.extend(current.getChildAtIndex(i) for i in range(current.childCount - 1, -1, -1))
            except Exception:  # a node that died while the tree was walked
                continue
        return found

    def find(self, roles, name, only_showing=True):
        for node in self.nodes(only_showing=only_showing):
            try:
                if node.getRoleName() in roles and node.name == name:
                    return node
            except Exception:
                continue
        return None

    def find_starting(self, roles, prefix):
        for node in self.nodes():
            try:
                if node.getRoleName() in roles and node.name.startswith(prefix):
                    return node
            except Exception:
                continue
        return None

    def focused_nodes(self):
        found = []
        for node in self.nodes():
            try:
                if node is not self.app and node.getState().contains(self.pyatspi.STATE_FOCUSED):
                    found.append(node)
            except Exception:
                continue
        return found

    def focused(self):
        """The one node the keyboard is on. A container that also claims the focus would leave a
        screen reader on a node it cannot name, so that fails at once."""
        nodes = self.focused_nodes()
        if len(nodes) > 1:
            raise Failure("more than one node claims the focus: " +
                          "; ".join(self.chain(node) for node in nodes))
        # A page stack or any other container claiming the focus is a stop the reader cannot name.
        if nodes and not nodes[0].name:
            raise Failure("the focus is on a node without a name: " + self.chain(nodes[0]))
        return nodes[0] if nodes else None

    def chain(self, node):
        """The node and its ancestors up to the application, for a failure message."""
        parts = []
        try:
            while node is not None and node is not self.app and len(parts) < 30:
                parts.append("%s '%s'" % (node.getRoleName(), node.name))
                node = node.parent
        except Exception:
            parts.append("(gone)")
        return " < ".join(parts)

    def describe(self, only_showing=True):
        lines = []
        for node in self.nodes(only_showing=only_showing):
            try:
                if node.name:
                    lines.append("%s '%s'" % (node.getRoleName(), node.name))
            except Exception:
                continue
        return "; ".join(lines)


BUTTON = ("push button", "button")
TEXT = ("static", "label", "text")
HEADING = ("heading",)
ENTRY = ("text", "entry", "editable text")
TAB = ("page tab",)


class Walkthrough:
    def __init__(self, pyatspi, tree, devctl, url):
        self.pyatspi = pyatspi
        self.tree = tree
        self.devctl = devctl
        self.url = url
        self.step = "start"

    def begin(self, step, what):
        self.step = step
        log("%s: %s" % (step, what))

    def wait_node(self, roles, name, timeout=20.0):
        try:
            return wait_until("%s '%s'" % (roles[0], name), lambda: self.tree.find(roles, name), timeout)
        except Failure as failure:
            raise Failure("%s; the tree shows: %s" % (failure, self.tree.describe()))

    def press(self, node):
        """The node's own press action, as a screen reader's activate command runs it."""
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i).lower() == "press":
                action.doAction(i)
                return
        raise Failure("'%s' has no press action" % node.name)

    def key(self, keysym):
        self.pyatspi.Registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)

    def type_into(self, field, text):
        """Types on the keyboard into `field`, which has the focus, until the field shows it all."""
        before = self.text_of(field)
        for ch in text:
            self.key(ord(ch))
        wait_until("'%s' in '%s'" % (text, field.name), lambda: self.text_of(field) == before + text, timeout=10)

    def text_of(self, node):
        self.tree.app.clear_cache()
        content = node.queryText()
        return content.getText(0, content.characterCount)

    def tab(self, backwards=False):
        """One Tab (or Shift+Tab); returns the node the focus moved to."""
        before = self.tree.focused()
        # Shift is held as a locked modifier: that needs no key code of the server's keymap.
        shift = 1  # ShiftMask
        if backwards:
            self.pyatspi.Registry.generateKeyboardEvent(shift, None, self.pyatspi.KEY_LOCKMODIFIERS)
        try:
            self.key(0xFF09)  # Tab
        finally:
            if backwards:
                self.pyatspi.Registry.generateKeyboardEvent(shift, None, self.pyatspi.KEY_UNLOCKMODIFIERS)
        try:
            return wait_until("the focus to move from %s" % (self.tree.chain(before) if before else "nowhere"),
                              lambda: (lambda now: now if now is not None and now != before else None)(
                                  self.tree.focused()), timeout=5)
        except Failure as failure:
            raise Failure("%s; the tree shows: %s" % (failure, self.tree.describe()))

    def tab_to(self, name, limit=40):
        focused = self.tree.focused()
        for _ in range(limit):
            if focused is not None and focused.name == name:
                return focused
            focused = self.tab()
            if not focused.name:
                raise Failure("Tab stopped on a node without a name: %s" % self.tree.chain(focused))
        raise Failure("Tab never reached '%s'; the focus is on %s" % (name, self.tree.chain(focused)))

    def devctl_json(self, *args):
        out = subprocess.run([self.devctl, "--server", self.url, "--json", *args], check=True,
                             capture_output=True, text=True, timeout=30).stdout
        return json.loads(out)

    def run(self):
        self.begin("welcome", "the texts and both ways on are read")
        self.wait_node(BUTTON, "Create Norvi ID")
        self.wait_node(BUTTON, "I already have a Norvi ID")
        self.wait_node(TEXT, "One account for every Norvi product. No password: you confirm each sign-in "
                             "on your own device.")

        self.begin("create account", "pressed through its accessibility action")
        self.press(self.tree.find(BUTTON, "Create Norvi ID"))
        self.wait_node(BUTTON, "Create account")
        self.wait_node(HEADING, "Create Norvi ID")
        # Only the page on top is in the tree: the welcome page under it is gone, not just hidden.
        try:
            wait_until("the welcome page to leave the tree",
                       lambda: self.tree.find(BUTTON, "I already have a Norvi ID", only_showing=False) is None)
        except Failure as failure:
            raise Failure("%s; the whole tree holds: %s" % (failure, self.tree.describe(only_showing=False)))
        field = self.wait_node(ENTRY, "Sign-in name")
        wait_until("the keyboard in the sign-in name",
                   lambda: field.getState().contains(self.pyatspi.STATE_FOCUSED))
        # The field alone is focused: the page stack around it claims nothing.
        if self.tree.focused() != field:
            raise Failure("the focus is not on the sign-in name alone: %s" % self.tree.chain(self.tree.focused()))
        self.type_into(field, HANDLE)
        self.wait_node(TEXT, "The name is available")
        self.type_into(self.tab_to("Display name"), "Lena")
        self.press(self.tree.find(BUTTON, "Create account"))

        self.begin("recovery key", "read group by group, checked by its last four characters")
        panel = wait_until("the recovery key", lambda: self.tree.find_starting(TEXT, "Recovery key: "))
        groups = panel.name[len("Recovery key: "):].split(", ")
        if len(groups) < 2:
            raise Failure("the key is not read group by group: " + panel.name)
        key = "".join(groups)
        self.type_into(self.tab_to("Check: enter the last 4 characters of the key"), key[-4:])
        self.tab_to("I have saved the key")
        self.key(0xFF0D)  # Return
        self.wait_node(TAB, "Overview", timeout=30)
        self.wait_node(TAB, "Aliases")

        self.begin("approval", "a web sign-in, read out and approved by its number from the keyboard")
        request = self.devctl_json("web-signin", "--handle", HANDLE, "--client", "Firefox on Linux",
                                   "--product", "mail")
        request_id = request.get("requestId")
        number = str(request.get("number"))
        if not request_id:
            raise Failure("the service made no sign-in request: %r" % request)
        self.wait_node(HEADING, "Is this you signing in?", timeout=30)
        wait_until("the browser in the request", lambda: self.tree.find_starting(TEXT, "Firefox on Linux"))
        self.wait_node(BUTTON, number)
        self.wait_node(BUTTON, "This is not me — block")
        # The keyboard is not on a number: a stray Return decides nothing.
        self.key(0xFF0D)
        status = self.devctl_json("signin-status", "--request", request_id)
        if status.get("status") != "pending":
            raise Failure("a stray Return decided the request: %r" % status)
        self.tab_to(number)
        self.key(0x20)  # Space
        wait_until("the request to be approved",
                   lambda: self.devctl_json("signin-status", "--request", request_id).get("status") == "approved")

        self.begin("block", "a second sign-in blocked through its question, Tab going round the dialog")
        wait_until("the first request's screen to close",
                   lambda: self.tree.find(HEADING, "Is this you signing in?") is None, timeout=30)
        request = self.devctl_json("web-signin", "--handle", HANDLE, "--client", "Chrome on Windows",
                                   "--product", "mail")
        request_id = request.get("requestId")
        if not request_id:
            raise Failure("the service made no sign-in request: %r" % request)
        self.wait_node(HEADING, "Is this you signing in?", timeout=30)
        self.tab_to("This is not me — block")
        self.key(0x20)  # Space
        dialog = self.wait_dialog()
        # Names, not nodes: the nodes go with the dialog when it closes.
        buttons = [node.name for node in self.tree.nodes(dialog) if node.getRoleName() in BUTTON]
        if len(buttons) != 2 or buttons[0] != "Cancel" or not buttons[1]:
            raise Failure("the question should offer Cancel, then its action: %s" % self.tree.describe())
        action = buttons[1]
        # While the question is up it is all there is: the screen behind it is out of the tree.
        if self.tree.find(BUTTON, "This is not me — block", only_showing=False) is not None:
            raise Failure("the screen behind the question is still in the tree")
        # Tab goes round the question's two buttons, Shift+Tab back, never to the screen behind.
        names = [self.tab().name for _ in range(3)] + [self.tab(backwards=True).name]
        expected = ["Cancel", action, "Cancel", action]
        if names != expected:
            raise Failure("Tab in the question went %s, not %s" % (names, expected))
        self.key(0xFF1B)  # Escape
        wait_until("the question to close", lambda: self.find_dialog() is None)
        status = self.devctl_json("signin-status", "--request", request_id)
        if status.get("status") != "pending":
            raise Failure("Escape on the question decided the request: %r" % status)
        self.tab_to("This is not me — block")
        self.key(0x20)
        self.wait_dialog()
        self.tab_to(action)
        self.key(0x20)
        wait_until("the request to be blocked",
                   lambda: self.devctl_json("signin-status", "--request", request_id).get("status") == "blocked")
        log("done: account created, key confirmed, one sign-in approved and one blocked without the pointer")

    def find_dialog(self):
        for node in self.tree.nodes():
            try:
                if node.getRoleName() == "dialog":
                    return node
            except Exception:
                continue
        return None

    def wait_dialog(self):
        try:
            return wait_until("a dialog", self.find_dialog)
        except Failure as failure:
            raise Failure("%s; the tree shows: %s" % (failure, self.tree.describe()))


def start_server(server):
    process = subprocess.Popen([server, "--port", "0", "--control", "--signin-ttl", "120"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    line = process.stdout.readline().strip()
    match = re.match(r"^listening on (http://127\.0\.0\.1:\d+)$", line)
    if not match:
        process.kill()
        raise Failure("the reference service did not start: " + line)
    return process, match.group(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--devctl", required=True)
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        log("skipped: needs an X server (CTest starts an Xvfb for each test)")
        return SKIP
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        log("needs a private session bus: run under dbus-run-session")
        return 1

    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes = [launcher]
    try:
        import pyatspi  # connects to the accessibility bus, so only once it runs

        server, url = start_server(args.server)
        processes.append(server)

        home = tempfile.TemporaryDirectory(prefix="norvi-atspi-")
        data = os.path.join(home.name, "data")
        config = os.path.join(home.name, "config")
        os.makedirs(os.path.join(data, "NorviID"), mode=0o700)
        os.makedirs(config, mode=0o700)
        with open(os.path.join(data, "NorviID", "settings.json"), "w", encoding="utf-8") as f:
            json.dump({"locale": "en", "server": url}, f)

        env = dict(os.environ)
        env.update({
            "LOCALAPPDATA": data,
            "XDG_CONFIG_HOME": config,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "QSG_RHI_BACKEND": "opengl",
            # The private session bus stands in for the system bus: no polkit answers there, so
            # verification counts as not supported (with no system bus at all it could not be
            # asked right now, and every approval would ask whether to go on without it).
            "DBUS_SYSTEM_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
        })
        app = subprocess.Popen([args.app], env=env)
        processes.append(app)

        tree = Tree(pyatspi, app.pid)
        def found():
            if app.poll() is not None:
                raise Failure("the program ended before it reached the accessibility bus (exit %d)" % app.returncode)
            return tree.find_app()
        wait_until("the program on the accessibility bus", found, timeout=30)
        walk = Walkthrough(pyatspi, tree, args.devctl, url)
        try:
            walk.run()
        except Exception as error:
            raise Failure("step '%s': %s" % (walk.step, error if isinstance(error, Failure)
                                             else "%s: %r" % (type(error).__name__, error)))
        return 0
    except Failure as failure:
        log("FAIL: %s" % failure)
        return 1
    except Exception as error:  # a tool or the bus failed before the walk began
        log("FAIL: %s: %r" % (type(error).__name__, error))
        return 1
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


if __name__ == "__main__":
    sys.exit(main())
