#!/usr/bin/python3
"""The client's main window read through the desktop's accessibility bus, as a screen reader
reads it: the real client against the local service on a private loopback address, on the
test's display (xvfb-run gives it) and on a session bus of the test's own (the script runs itself
again under dbus-run-session; it never uses the bus of the user's desktop). The client is read
twice: following the default plan alone, then several plans, with their tabs and streak strip.

Usage: tst_screen_reader.py CLIENT SERVICE

Exits 0 when every check holds, 1 on a failed check and 77 (skipped) when the host lacks the
display, the session bus, the accessibility bus or pyatspi. Under CI (CI set to anything but
empty, "false" or "0", as the C++ tests decide it) a missing host fails instead.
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
# Several plans, more than their tabs have room for, so that the tab bar shows its arrows.
SEVERAL_PLANS = ["冠军5胆", "前3名5*5*5注", "4号车位置", "亚军单双", "10号大小", "冠亚和值单双", "前5独胆"]
PLACES = ["冠军", "亚军", "第三名", "第四名", "第五名", "第六名", "第七名", "第八名", "第九名", "第十名"]
failures = []
held_display = None


def check(condition, message):
    print(("PASS  " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)


def under_ci():
    return os.environ.get("CI", "").strip().lower() not in ("", "false", "0")


def host_missing(reason):
    if under_ci():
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


def use_private_bus():
    """Runs this script again under dbus-run-session, on a session bus of its own; without it, no
    session bus at all rather than the desktop's."""
    if os.environ.get("MAROVANE_PRIVATE_BUS") == "1":
        return
    runner = shutil.which("dbus-run-session")
    if runner:
        os.environ["MAROVANE_PRIVATE_BUS"] = "1"
        sys.stdout.flush()
        os.execv(runner, [runner, "--", sys.executable] + sys.argv)
    os.environ["MAROVANE_PRIVATE_BUS"] = "0"
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/marovane-tests-have-no-bus"


def read_client(client, address, folder, plans, pyatspi):
    """Starts the client in `folder` against the service at `address`, following `plans` (None: the
    default plan alone), and reads its window as a screen reader does. Returns the client process,
    still running or ended."""
    several = plans is not None
    label = "several plans: " if several else "default plan: "
    os.mkdir(folder)
    # The client looks for the service at the bootstrap host of its settings file (GBK).
    settings = "[Protocol]\r\nbootstrapHost=%s\r\n" % address
    if several:
        settings += "[Marovane]\r\n跟随计划=%s\r\n" % ",".join("%s:%d" % (name, 1 + i % 3) for i, name in enumerate(plans))
    with open(os.path.join(folder, "配置.ini"), "wb") as file:
        file.write(settings.encode("gbk"))
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    process = subprocess.Popen([client], cwd=folder, env=env)

    desktop = pyatspi.Registry.getDesktop(0)

    def find_client():
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Marovane" and app.get_process_id() == process.pid:
                return app
        return None

    app = wait_for(lambda: find_client() or process.poll() is not None, 60)
    if app is True:
        app = None
        print("the client ended with exit code %s" % process.returncode)
    check(app is not None, label + "the client is on the accessibility bus")
    if app is None:
        return process

    def labels():
        return [node for node in walk(app, lambda n: False) if node.getRole() == pyatspi.ROLE_LABEL]

    number = re.compile(r"^(%s) (\d\d)$" % "|".join(PLACES))

    def drawn_numbers():
        found = [number.match(label.name) for label in labels()]
        found = [m for m in found if m]
        return found if len(found) == 10 and all(m.group(2) != "00" for m in found) else None

    numbers = wait_for(drawn_numbers, 60)
    check(numbers is not None, label + "ten numbers are read with their places once the draw is in")
    if numbers:
        check([m.group(1) for m in numbers] == PLACES, label + "the places are read in order: " + " ".join(
            m.group(0) for m in numbers))
        check(sorted(m.group(2) for m in numbers) == ["%02d" % n for n in range(1, 11)],
              label + "the ten numbers are 01 to 10 once each")

    countdown = re.compile(r"^(开奖剩余时间 \d\d：\d\d|正在开奖)$")
    counting = wait_for(lambda: [label.name for label in labels() if countdown.match(label.name)], 10)
    check(len(counting) == 1, label + "the countdown is read with what it counts: %s" % counting)

    rows = [node.name for node in walk(app, lambda n: False)
            if re.match(r"^开奖号 冠军 \d\d 亚军 \d\d 第三名 \d\d .* 第十名 \d\d$", node.name)]
    issues = [node.name for node in walk(app, lambda n: False) if re.match(r"^开奖期号 \d+$", node.name)]
    check(len(rows) >= 50 and len(issues) >= 50,
          label + "the history's rows are read with issue and placed numbers: %d issues, %d number cells, "
          "first %s" % (len(issues), len(rows), rows[:1]))

    window = next((app.getChildAtIndex(i) for i in range(app.childCount)
                   if app.getChildAtIndex(i).getRole() == pyatspi.ROLE_FRAME
                   and app.getChildAtIndex(i).name == "Marovane"), None)
    check(window is not None, label + "the main window is on the bus as a frame named Marovane")
    if window is None:
        return process

    def inside_page(node):
        return node.getRole() in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME) or node.name == "服务页面"

    def showing(node):
        return node.getState().contains(pyatspi.STATE_SHOWING)

    containers = {pyatspi.ROLE_FRAME, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_SEPARATOR,
                  pyatspi.ROLE_APPLICATION, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_SCROLL_PANE,
                  pyatspi.ROLE_VIEWPORT, pyatspi.ROLE_REDUNDANT_OBJECT, pyatspi.ROLE_GROUPING,
                  pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_WINDOW}
    unnamed = []
    buttons = []
    for node in walk(window, inside_page):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(node):
            buttons.append(node)
        if node.getRole() not in containers and showing(node) and not node.name.strip():
            unnamed.append("%s in %s" % (node.getRoleName(), node.parent.name if node.parent else "?"))
    check(not unnamed, label + "no control on show is without a name: %s" % unnamed)

    own = ["最小化", "关闭", "切换", "选择计划", "清理计划并重新获取", "开奖统计", "复制"]
    arrows = ["向左滚动计划标签", "向右滚动计划标签"]
    names = sorted(button.name for button in buttons)
    check(names == sorted(own + (arrows if several else [])), label + "the push buttons are named: %s" % names)
    # The tab bar's arrows are reached through the tab bar itself (its arrow keys).
    unreachable = [b.name for b in buttons
                   if b.name not in arrows and not b.getState().contains(pyatspi.STATE_FOCUSABLE)]
    check(not unreachable, label + "every push button of the window takes the keyboard focus: %s" % unreachable)

    tab_lists = [node for node in walk(window, inside_page)
                 if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST and showing(node)]
    if several:
        tabs = [tab_lists[0].getChildAtIndex(i) for i in range(tab_lists[0].childCount)] if tab_lists else []
        tab_names = [tab.name for tab in tabs if tab is not None and tab.getRole() == pyatspi.ROLE_PAGE_TAB]
        check(tab_names == plans, label + "each plan's tab is named after its plan: %s" % tab_names)
        # The toolkit reads a tab list by its current tab.
        check(len(tab_lists) == 1 and tab_lists[0].name == plans[0],
              label + "the tab list is read by the plan shown: %s" % [t.name for t in tab_lists])
        strips = [node for node in walk(window, inside_page) if node.name == "连挂统计" and showing(node)]
        check(len(strips) == 1 and re.match(r"^中\d+ 挂\d+ 当前连挂\d+ 最长连挂\d+，近\d+期 [中挂]*$",
                                            strips[0].description),
              label + "the streak strip is named and describes the shown plan: %s"
              % [(s.name, s.description) for s in strips])
    else:
        check(not tab_lists, label + "no plan tabs with the default plan alone")

    # Tab round the window from where the focus is when it opens, as a keyboard user does. The
    # history's current cell and the current tab say they are focused whether or not their list has
    # the focus: the control that has it is what counts.
    items = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM}

    def focused():
        return next((n for n in walk(window, inside_page) if n.getState().contains(pyatspi.STATE_FOCUSED)
                     and n.getRole() not in items | containers), None)

    start = wait_for(focused, 10)
    check(start is not None, label + "a control has the focus when the window opens: %s"
          % (start.name if start is not None else None))
    expected = ["公式期数设置", "切换"] + ([plans[0]] if several else []) + [
        "计划详情", "选择计划", "清理计划并重新获取", "开奖统计", "复制", "历史开奖", "最小化", "关闭"]
    reached = []
    for _ in range(len(expected)):
        pyatspi.Registry.generateKeyboardEvent(0xFF09, None, pyatspi.KEY_SYM)  # Tab
        previous = reached[-1] if reached else (start.name if start is not None else None)
        now = wait_for(lambda: (lambda n: n if n is not None and n.name != previous else None)(focused()), 5)
        reached.append(now.name if now is not None else "(none)")
    missing = [name for name in expected if name not in reached and name != "公式期数设置"]
    check(not missing, label + "Tab reaches every control (%s); missing: %s" % (" → ".join(reached), missing))
    return process


def end(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    client, service = sys.argv[1], sys.argv[2]
    use_private_bus()
    if not os.environ.get("DISPLAY"):
        host_missing("no X display: run under xvfb-run")
    if not hold_display(20):
        host_missing("the X display %s takes no connections" % os.environ["DISPLAY"])
    if os.environ.get("MAROVANE_PRIVATE_BUS") != "1":
        host_missing("no session bus of the test's own (dbus-run-session)")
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
        # As a screen reader does when it starts: the desktop's accessibility status says one runs,
        # and the client's toolkit turns its bridge on. The bus is the test's own.
        from gi.repository import Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                          GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                          None, Gio.DBusCallFlags.NONE, 10000, None)
        for name, plans in (("client", None), ("client-several", SEVERAL_PLANS)):
            processes.append(read_client(client, address, os.path.join(work, name), plans, pyatspi))
            end(processes[-1])
    finally:
        for process in reversed(processes):
            end(process)
        if failures:
            log = os.path.join(work, "service.log")
            if os.path.exists(log):
                print("service log:\n" + open(log).read())
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
