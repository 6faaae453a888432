"""Runs a command line (Chronomap) on a session bus with the AT-SPI bus and
writes what a screen reader reads of it to OUT, one tab-separated line each:

    frame    NAME
    menu     TITLE                      (each title of the menu bar, left to right)
    item     TITLE NAME SHORTCUT        (each item of its pop-up)
    list     NAME
    row      TEXT
    text     NAME
    label    DESCRIPTION NAME
    focused  ROLE NAME                  (each node that says it has the focus)
    dialog   NAME
    control  ROLE NAME LABEL            (each control of the dialog)
    done

or a single line "skip REASON" when the AT-SPI bus cannot start. Between the
main window and the dialog it presses Ctrl+A with xdotool; it ends with Escape
and then the program. Every wait is bounded.

With --plan it plans a call instead: it types FIND in the type-ahead box (the
plan dialog's place is the selected row), presses Ctrl+P, types TIME and DAY
and Enter, and writes the planning caption as the frame, then the rows and
labels as above.

usage: read_tree.py OUT [--plan FIND TIME DAY] -- COMMAND...
"""

import os
import signal
import subprocess
import sys
import time

WAIT_SECONDS = 40



def stop(program):
    """Ends the program. A wrapper such as faketime removes what it made (its
    shared memory in /dev/shm) only when what it started ends first: its
    children are asked to end, then it is waited for."""
    try:
        with open(f"/proc/{program.pid}/task/{program.pid}/children") as listed:
            children = [int(pid) for pid in listed.read().split()]
    except OSError:
        children = []
    for pid in children or [program.pid]:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()

def wait_for(what, probe):
    """probe() until it answers something; fails naming what was awaited."""
    end = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        if time.monotonic() >= end:
            raise TimeoutError("no " + what + " within %d s" % WAIT_SECONDS)
        time.sleep(0.05)


def start_accessibility_bus():
    """Starts the AT-SPI bus; None when up, else why not."""
    from gi.repository import Gio, GLib

    for launcher in ("/usr/libexec/at-spi-bus-launcher",
                     "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.access(launcher, os.X_OK):
            subprocess.Popen([launcher, "--launch-immediately"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            break
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    except GLib.Error as error:
        return "no session bus: " + error.message

    def address():
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                  "GetAddress", None, GLib.VariantType("(s)"),
                                  Gio.DBusCallFlags.NONE, 2000, None)
        return reply.unpack()[0]

    try:
        wait_for("AT-SPI bus", address)
    except TimeoutError as error:
        return str(error)
    return None


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def main():
    out_path = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    plan = sys.argv[3:6] if sys.argv[2] == "--plan" else None
    lines = []

    def say(*fields):
        lines.append("\t".join(fields))

    why_not = start_accessibility_bus()
    if why_not is not None:
        with open(out_path, "w") as out:
            out.write("skip\tthe AT-SPI bus did not start: " + why_not + "\n")
        return 0

    import pyatspi

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen(command, env=env)
    try:
        desktop = pyatspi.Registry.getDesktop(0)

        def app_frame(name):
            for app in children(desktop):
                if app is None or app.name != "chronomap":
                    continue
                for frame in children(app):
                    if frame is not None and frame.name == name and frame.childCount > 0:
                        return frame
            return None

        frame = wait_for("Chronomap frame", lambda: app_frame("Chronomap"))
        if plan is not None:
            find, at, day = plan
            subprocess.run(["xdotool", "type", "--delay", "30", find], check=True, timeout=20)
            subprocess.run(["xdotool", "key", "ctrl+p"], check=True, timeout=20)
            wait_for("plan dialog", lambda: app_frame("Plan a Call"))
            for keys in (["type", "--delay", "30", at], ["key", "Tab"], ["key", "ctrl+a"],
                         ["type", "--delay", "30", day], ["key", "Return"]):
                subprocess.run(["xdotool"] + keys, check=True, timeout=20)

            def planning():
                for app in children(desktop):
                    if app is not None and app.name == "chronomap":
                        for f in children(app):
                            if f is not None and f.name.startswith("Chronomap - planning"):
                                return f
                return None
            frame = wait_for("planning caption", planning)
        say("frame", frame.name)
        for node in descendants(frame):
            role = node.getRole()
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                say("focused", node.getRoleName(), node.name)
            if role == pyatspi.ROLE_MENU_BAR:
                for title in children(node):
                    say("menu", title.name, str(title.queryComponent().getExtents(
                        pyatspi.DESKTOP_COORDS).x))
                    for popup in children(title):
                        for item in children(popup):
                            if item.getRole() == pyatspi.ROLE_SEPARATOR:
                                continue
                            action = item.queryAction()
                            shortcut = action.getKeyBinding(0) if action.nActions > 0 else ""
                            say("item", title.name, item.name, shortcut)
            elif role == pyatspi.ROLE_LIST:
                say("list", node.name)
                for row in children(node):
                    say("row", row.name)
            elif role == pyatspi.ROLE_TEXT:
                say("text", node.name)
            elif role == pyatspi.ROLE_LABEL:
                say("label", node.description, node.name)

        if plan is not None:
            say("done")
            return 0
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True, timeout=20)
        dialog = wait_for("Location dialog", lambda: app_frame("Location Time Zone Setup"))
        say("dialog", dialog.name)
        kinds = {pyatspi.ROLE_COMBO_BOX: "combo", pyatspi.ROLE_TEXT: "text",
                 pyatspi.ROLE_CHECK_BOX: "check", pyatspi.ROLE_PUSH_BUTTON: "button"}
        for node in descendants(dialog):
            kind = kinds.get(node.getRole())
            # Only the dialog's own controls: a combo's list and field are its parts.
            if kind is None or node.parent.getRole() != dialog.getRole() and \
                    node.parent.getRole() != pyatspi.ROLE_FILLER and \
                    node.parent.getRole() != pyatspi.ROLE_PANEL:
                continue
            # The text label that names it; the group box around it is a label too.
            label = ""
            for relation in node.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                    for i in range(relation.getNTargets()):
                        target = relation.getTarget(i)
                        if target.getRole() == pyatspi.ROLE_LABEL and not label:
                            label = target.name
            say("control", kind, node.name, label)

        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=20)
        wait_for("closed dialog", lambda: app_frame("Location Time Zone Setup") is None)
        say("done")
    except TimeoutError as error:
        say("timeout", str(error))
    finally:
        stop(program)
        with open(out_path, "w") as out:
            out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
