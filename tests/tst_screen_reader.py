#!/usr/bin/python3
"""The client's main window read through the desktop's accessibility bus, as a screen reader
reads it: the real client against the local service on a private loopback address, on the
test's display and session bus (run under dbus-run-session; xvfb-run gives the display).

Usage: tst_screen_reader.py CLIENT SERVICE

Exits 0 when every check holds, 1 on a failed check and 77 (skipped) when the host lacks the
display, the session bus, the accessibility bus or pyatspi; with CI=true a missing host fails.
"""

import ctypes
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
PLACES = ["冠军", "亚军", "第三名", "第四名", "第五名", "第六名", "第七名", "第八名", "第九名", "第十名"]
failures = []
held_display = None


def check(condition, message):
    print(("PASS  " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)


def host_missing(reason):
    if os.environ.get("CI") == "true":
        print("FAIL  the test host is incomplete under CI: " + reason, flush=True)
        sys.exit(1)
    print("SKIP  " + reason, flush=True)
    sys.exit(SKIPPED)


def free_loopback_address(port):
    """A 127.0.0.N on which `port` is free, so the test shares no port with another run."""
    for _ in range(50):
        address = "127.0.0.%d" % random.randint(2, 250)
        with socket.socket() as probe:
            try:
                probe.bind((address, port))
                return address
            except OSError:
                continue
    raise RuntimeError("no free loopback address for port %d" % port)


def wait_for(predicate, seconds, step=0.2):
    """The predicate's first true value within `seconds`. While the window builds itself, an object
    read a moment ago may be gone when its properties are asked for (the splash closes, a list is
    filled anew): such a look counts as not yet, and the next one comes after `step`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = predicate()
        except Exception as error:  # the bus reports a vanished object as a GLib error
            if time.monotonic() >= deadline:
                raise
            print("note: %s" % error, flush=True)
            value = None
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def hold_display(seconds):
    """Opens a connection to the X server of DISPLAY and keeps it for the whole run: a server
    just started may not take connections yet, and one whose last client leaves starts over,
    refusing connections meanwhile (the accessibility bus's helpers come and go)."""
    try:
        xlib = ctypes.CDLL("libX11.so.6")
    except OSError:
        return True  # the client finds out itself
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    global held_display
    held_display = wait_for(lambda: xlib.XOpenDisplay(None), seconds)
    return bool(held_display)


def walk(node, skip):
    """Every accessible below `node` (itself included) but the subtrees `skip` picks."""
    yield node
    if skip(node):
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, skip)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    client, service = sys.argv[1], sys.argv[2]
    if not os.environ.get("DISPLAY"):
        host_missing("no X display: run under xvfb-run")
    if not hold_display(20):
        host_missing("the X display %s takes no connections" % os.environ["DISPLAY"])
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        host_missing("no session bus: run under dbus-run-session")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        host_missing("the accessibility bus (at-spi2-core) is not installed")
    try:
        import pyatspi
    except ImportError:
        host_missing("pyatspi (python3-pyatspi) is not installed")

    work = tempfile.mkdtemp(prefix="marovane-reader-")
    processes = []
    try:
        address = free_loopback_address(19300)
        service_log = open(os.path.join(work, "service.log"), "w")
        processes.append(subprocess.Popen(
            [service, "--listen", address, "--port", "19300", "--db", os.path.join(work, "draws.sqlite"),
             "--interval", "60"], stdout=service_log, stderr=subprocess.STDOUT))
        client_dir = os.path.join(work, "client")
        os.mkdir(client_dir)
        # The client looks for the service at the bootstrap host of its settings file.
        with open(os.path.join(client_dir, "配置.ini"), "w", encoding="ascii") as settings:
            settings.write("[Protocol]\nbootstrapHost=%s\n" % address)
        # As a screen reader does when it starts: the desktop's accessibility status says one runs,
        # and the client's toolkit turns its bridge on.
        from gi.repository import Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                          GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                          None, Gio.DBusCallFlags.NONE, 10000, None)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        processes.append(subprocess.Popen([client], cwd=client_dir, env=env))

        desktop = pyatspi.Registry.getDesktop(0)

        def find_client():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "Marovane" and app.get_process_id() == processes[1].pid:
                    return app
            return None

        app = wait_for(lambda: find_client() or processes[1].poll() is not None, 60)
        if app is True:
            app = None
            print("the client ended with exit code %s" % processes[1].returncode)
        check(app is not None, "the client is on the accessibility bus")
        if app is None:
            return 1

        def labels():
            return [node for node in walk(app, lambda n: False) if node.getRole() == pyatspi.ROLE_LABEL]

        number = re.compile(r"^(%s) (\d\d)$" % "|".join(PLACES))

        def drawn_numbers():
            found = [number.match(label.name) for label in labels()]
            found = [m for m in found if m]
            return found if len(found) == 10 and all(m.group(2) != "00" for m in found) else None

        numbers = wait_for(drawn_numbers, 60)
        check(numbers is not None, "ten numbers are read with their places once the draw is in")
        if numbers:
            check([m.group(1) for m in numbers] == PLACES, "the places are read in order: " + " ".join(
                m.group(0) for m in numbers))
            check(sorted(m.group(2) for m in numbers) == ["%02d" % n for n in range(1, 11)],
                  "the ten numbers are 01 to 10 once each")

        countdown = re.compile(r"^(开奖剩余时间 \d\d：\d\d|正在开奖)$")
        counting = wait_for(lambda: [label.name for label in labels() if countdown.match(label.name)], 10)
        check(len(counting) == 1, "the countdown is read with what it counts: %s" % counting)

        rows = [node.name for node in walk(app, lambda n: False)
                if re.match(r"^开奖号 冠军 \d\d 亚军 \d\d 第三名 \d\d .* 第十名 \d\d$", node.name)]
        issues = [node.name for node in walk(app, lambda n: False) if re.match(r"^开奖期号 \d+$", node.name)]
        check(len(rows) >= 50 and len(issues) >= 50,
              "the history's rows are read with issue and placed numbers: %d issues, %d number cells, first %s"
              % (len(issues), len(rows), rows[:1]))

        window = next((app.getChildAtIndex(i) for i in range(app.childCount)
                       if app.getChildAtIndex(i).getRole() == pyatspi.ROLE_FRAME
                       and app.getChildAtIndex(i).name == "Marovane"), None)
        check(window is not None, "the main window is on the bus as a frame named Marovane")
        if window is None:
            return 1

        def inside_page(node):
            return node.getRole() in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME) or node.name == "服务页面"

        containers = {pyatspi.ROLE_FRAME, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_SEPARATOR,
                      pyatspi.ROLE_APPLICATION, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_SCROLL_PANE,
                      pyatspi.ROLE_VIEWPORT, pyatspi.ROLE_REDUNDANT_OBJECT, pyatspi.ROLE_GROUPING,
                      pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_WINDOW}
        unnamed = []
        buttons = []
        for node in walk(window, inside_page):
            state = node.getState()
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and state.contains(pyatspi.STATE_SHOWING):
                buttons.append(node)
            if (node.getRole() not in containers and state.contains(pyatspi.STATE_SHOWING)
                    and not node.name.strip()):
                unnamed.append("%s in %s" % (node.getRoleName(), node.parent.name if node.parent else "?"))
        check(not unnamed, "no control on show is without a name: %s" % unnamed)

        names = sorted(button.name for button in buttons)
        check(names == sorted(["最小化", "关闭", "切换", "选择计划", "清理计划并重新获取", "开奖统计", "复制"]),
              "the push buttons are named: %s" % names)
        unreachable = [b.name for b in buttons if not b.getState().contains(pyatspi.STATE_FOCUSABLE)]
        check(not unreachable, "every push button takes the keyboard focus: %s" % unreachable)

        # Tab round the window from where the focus is when it opens, as a keyboard user does.
        def focused():
            return next((n for n in walk(window, inside_page) if n.getState().contains(pyatspi.STATE_FOCUSED)), None)

        start = wait_for(focused, 10)
        check(start is not None, "a control has the focus when the window opens: %s"
              % (start.name if start is not None else None))
        reached = []
        for _ in range(10):
            pyatspi.Registry.generateKeyboardEvent(0xFF09, None, pyatspi.KEY_SYM)  # Tab
            previous = reached[-1] if reached else (start.name if start is not None else None)
            now = wait_for(lambda: (lambda n: n if n is not None and n.name != previous else None)(focused()), 5)
            reached.append(now.name if now is not None else "(none)")
        expected = ["公式期数设置", "切换", "计划详情", "选择计划", "清理计划并重新获取", "开奖统计", "复制", "历史开奖",
                    "最小化", "关闭"]
        missing = [name for name in expected if name not in reached and name != "公式期数设置"]
        check(not missing, "Tab reaches every control (%s); missing: %s" % (" → ".join(reached), missing))
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if failures:
            log = os.path.join(work, "service.log")
            if os.path.exists(log):
                print("service log:\n" + open(log).read())
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
