#!/usr/bin/env python3
"""Drives the running window program through the accessibility bus, as a
screen reader and a keyboard user would: controls are found by their role and
accessible name, the focus is moved through the bus, and keys are pressed
through the accessibility registry's synthetic keyboard. One scenario per run
(the first argument); exits 1 with the reason at the first failed check.

Called by test_accessibility, which starts the X server, the session bus, the
accessibility bus and the program first."""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

TIMEOUT = 30.0

# X key symbols.
TAB, RETURN, KP_ENTER, ESCAPE, HOME, DOWN, F2, F10 = 0xFF09, 0xFF0D, 0xFF8D, 0xFF1B, 0xFF50, 0xFF54, 0xFFBF, 0xFFC7
SHIFT, CONTROL, ALT = 1, 4, 8  # X modifier masks


class Failed(Exception):
    pass


def wait(what, probe, timeout=TIMEOUT):
    """Polls probe until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # an object that went away while it was looked at
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed("timed out waiting for " + what)
        time.sleep(0.05)


def check(condition, what):
    if not condition:
        raise Failed(what)


def key(sym, modifiers=0):
    if modifiers:
        Atspi.generate_keyboard_event(modifiers, None, Atspi.KeySynthType.LOCKMODIFIERS)
    try:
        Atspi.generate_keyboard_event(sym, None, Atspi.KeySynthType.SYM)
    finally:
        if modifiers:
            Atspi.generate_keyboard_event(modifiers, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    # A table's cells are not searched: only its own name and state matter here.
    if node.getRole() == pyatspi.ROLE_TABLE:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(root, role, name=None, showing=True):
    for node in walk(root):
        try:
            if node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def states(node):
    return node.getState()


def focused(node):
    return states(node).contains(pyatspi.STATE_FOCUSED)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    raise Failed("no press action on " + node.name)


def program():
    desktop = pyatspi.Registry.getDesktop(0)

    def app():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name.lower() == "dravinel":
                return a
        return None

    a = wait("the program on the accessibility bus", app)
    try:
        a.set_cache_mask(Atspi.Cache.NONE)
    except Exception:
        pass
    return a


def main_window(app):
    frame = wait("the main window", lambda: find(app, pyatspi.ROLE_FRAME))
    frame.queryComponent().grabFocus()
    wait("the window to be active", lambda: states(frame).contains(pyatspi.STATE_ACTIVE))
    return frame


def focus(node):
    node.queryComponent().grabFocus()
    wait("the focus on " + node.name, lambda: focused(node))


def scan(frame):
    press(wait("Start", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Start")))
    wait("the end of the scan", lambda: find_label_starting(frame, "Finished"))
    return wait("the results list", lambda: find(frame, pyatspi.ROLE_TABLE, "Results"))


def find_label_starting(root, prefix):
    for node in walk(root):
        try:
            if node.getRole() == pyatspi.ROLE_LABEL and node.name.startswith(prefix):
                return node
        except Exception:
            continue
    return None


def window_titled(app, title, roles=(pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_ALERT)):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        try:
            if w.getRole() in roles and w.name == title and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        except Exception:
            continue
    return None


def gone(app, title):
    return window_titled(app, title) is None


def popup_menu(app):
    for node in walk(app):
        try:
            if node.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU) and states(node).contains(
                    pyatspi.STATE_SHOWING) and find(node, pyatspi.ROLE_MENU_ITEM, "Open"):
                return node
        except Exception:
            continue
    return None


def select_row_of(table, path):
    """Makes the row that shows path the current and only selected row, with the keyboard."""
    t = table.queryTable()

    def row_of():
        for r in range(t.nRows):
            if t.getAccessibleAt(r, 0).name == path:
                return r + 1
        return None

    row = wait("the row of " + path, row_of) - 1
    key(HOME, CONTROL)
    for _ in range(row):
        key(DOWN)
    wait("the row of %s selected" % path,
         lambda: t.isRowSelected(row) and all(not t.isRowSelected(r) for r in range(t.nRows) if r != row))
    return row


# ---------------------------------------------------------------------------
# Scenarios.

def keyboard(folder):
    app = program()
    frame = main_window(app)
    table = scan(frame)
    change = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Change...")
    export = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Export to File...")

    # Tab and Shift+Tab leave the list; the arrow keys move in it.
    focus(table)
    key(DOWN)
    key(DOWN)
    check(focused(table), "the arrow keys moved the focus out of the list")
    key(TAB)
    wait("Tab to move from the list to Change...", lambda: focused(change))
    key(TAB, SHIFT)
    wait("Shift+Tab to move back to the list", lambda: focused(table))
    key(TAB, SHIFT)
    wait("Shift+Tab to move from the list to Export to File...", lambda: focused(export))

    # Shift+F10 opens the list's context menu.
    focus(table)
    key(F10, SHIFT)
    menu = wait("the context menu on Shift+F10", lambda: popup_menu(app))
    x, y, w, h = extents(menu)
    tx, ty, tw, th = extents(table)
    check(tx <= x <= tx + tw and ty <= y <= ty + th, "the context menu opened away from the list")
    key(ESCAPE)
    wait("the context menu to close", lambda: popup_menu(app) is None)

    # Enter and the keypad's Enter press the focused push button.
    focus(change)
    key(RETURN)
    wait("the folder dialog on Enter", lambda: window_titled(app, "Select folder:"))
    key(ESCAPE)
    wait("the folder dialog to close", lambda: gone(app, "Select folder:"))
    focus(export)
    key(KP_ENTER)
    wait("the export dialog on the keypad's Enter", lambda: window_titled(app, "Export to File"))
    key(ESCAPE)
    wait("the export dialog to close", lambda: gone(app, "Export to File"))

    # Ctrl+Q ends the program (the caller sees it exit).
    main_window(app)
    key(ord("q"), CONTROL)


def names(folder):
    app = program()
    frame = main_window(app)
    table = scan(frame)
    for role, name in [(pyatspi.ROLE_PUSH_BUTTON, "Change..."), (pyatspi.ROLE_TEXT, "Filter:"),
                       (pyatspi.ROLE_CHECK_BOX, "Case-Sensitive"), (pyatspi.ROLE_CHECK_BOX, "Include Subfolders"),
                       (pyatspi.ROLE_CHECK_BOX, "Calculate Filesize"), (pyatspi.ROLE_CHECK_BOX, "Show Icons"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Start"), (pyatspi.ROLE_PUSH_BUTTON, "Export to File...")]:
        node = find(frame, role, name)
        check(node is not None, "no %s named %r" % (pyatspi.Role(role).value_nick, name))
        check(states(node).contains(pyatspi.STATE_FOCUSABLE), "%r cannot take the focus" % name)
    check(states(table).contains(pyatspi.STATE_FOCUSABLE), "the results list cannot take the focus")

    # The rename dialog's field.
    focus(table)
    select_row_of(table, folder + "/a.exe")
    key(F2)
    dialog = wait("the rename dialog", lambda: window_titled(app, "Rename File"))
    field = wait("the name field", lambda: find(dialog, pyatspi.ROLE_TEXT, "Filename:"))
    check(text_of(field) == "a.exe", "the name field holds %r" % text_of(field))
    key(ESCAPE)
    wait("the rename dialog to close", lambda: gone(app, "Rename File"))

    # The feedback dialog, from the Help menu by its access keys.
    main_window(app)
    key(ord("h"), ALT)
    key(ord("f"))
    dialog = wait("the feedback dialog", lambda: window_titled(app, "Dravinel feedback"))
    like = wait("I like it!", lambda: find(dialog, pyatspi.ROLE_RADIO_BUTTON, "I like it!"))
    dislike = find(dialog, pyatspi.ROLE_RADIO_BUTTON, "I dislike it!")
    check(dislike is not None, "no radio button named 'I dislike it!'")
    for role, name in [(pyatspi.ROLE_TEXT, "What did you like or dislike?"), (pyatspi.ROLE_TEXT, "Include my e-mail:"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Send")]:
        check(find(dialog, role, name) is not None, "no %s named %r" % (pyatspi.Role(role).value_nick, name))
    focus(dislike)
    key(ord(" "))
    wait("I dislike it! to be chosen by Space", lambda: states(dislike).contains(pyatspi.STATE_CHECKED))
    key(TAB, SHIFT)
    wait("Shift+Tab to reach I like it!", lambda: focused(like))
    key(RETURN)
    wait("I like it! to be chosen by Enter", lambda: states(like).contains(pyatspi.STATE_CHECKED))
    check(not states(dislike).contains(pyatspi.STATE_CHECKED), "both choices are checked")
    key(ESCAPE)
    wait("the feedback dialog to close", lambda: gone(app, "Dravinel feedback"))


def fits(folder):
    """Run at scale 2: every window opens inside the screen, its controls inside it."""
    screen_w, screen_h = (int(v) for v in sys.argv[3].split("x"))
    app = program()
    frame = main_window(app)

    def inside(node, outer, what):
        x, y, w, h = extents(node)
        ox, oy, ow, oh = outer
        check(w > 0 and h > 0, "%s has no size" % what)
        check(x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh,
              "%s at %r lies outside %r" % (what, (x, y, w, h), outer))

    screen = (0, 0, screen_w, screen_h)
    inside(frame, screen, "the main window")
    window = extents(frame)
    check(window[2] * 2 > screen_w // 2, "the main window is not scaled: %r" % (window,))
    for role, name in [(pyatspi.ROLE_LABEL, "Directory:"), (pyatspi.ROLE_LABEL, "Filter:"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Change..."), (pyatspi.ROLE_TEXT, "Filter:"),
                       (pyatspi.ROLE_CHECK_BOX, "Case-Sensitive"), (pyatspi.ROLE_CHECK_BOX, "Include Subfolders"),
                       (pyatspi.ROLE_CHECK_BOX, "Calculate Filesize"), (pyatspi.ROLE_CHECK_BOX, "Show Icons"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Start"), (pyatspi.ROLE_PUSH_BUTTON, "Export to File..."),
                       (pyatspi.ROLE_MENU, "File"), (pyatspi.ROLE_MENU, "Select"), (pyatspi.ROLE_MENU, "Settings"),
                       (pyatspi.ROLE_MENU, "Help")]:
        node = find(frame, role, name)
        check(node is not None, "no %s named %r" % (pyatspi.Role(role).value_nick, name))
        inside(node, window, repr(name))

    table = scan(frame)
    focus(table)
    select_row_of(table, folder + "/a.exe")
    key(F2)
    dialog = wait("the rename dialog", lambda: window_titled(app, "Rename File"))
    inside(dialog, screen, "the rename dialog")
    for role, name in [(pyatspi.ROLE_TEXT, "Filename:"), (pyatspi.ROLE_PUSH_BUTTON, "OK"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Cancel")]:
        node = wait(repr(name), lambda: find(dialog, role, name))
        inside(node, extents(dialog), repr(name))
    key(ESCAPE)
    wait("the rename dialog to close", lambda: gone(app, "Rename File"))


def rename_fails(folder):
    app = program()
    frame = main_window(app)
    table = scan(frame)
    focus(table)
    row = select_row_of(table, folder + "/a.exe")
    key(F2)
    dialog = wait("the rename dialog", lambda: window_titled(app, "Rename File"))
    field = wait("the name field", lambda: find(dialog, pyatspi.ROLE_TEXT, "Filename:"))
    field.queryEditableText().setTextContents("taken.exe")
    wait("the typed name", lambda: text_of(field) == "taken.exe")
    key(RETURN)
    box = wait("the error box", lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                             if w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)
                                             and w.name != "Rename File"
                                             and states(w).contains(pyatspi.STATE_SHOWING)), None))
    reason = sys.argv[3]
    wait("the reason %r in the box" % reason, lambda: find_label_starting(box, reason))
    key(RETURN)
    wait("the error box to close", lambda: not states(box).contains(pyatspi.STATE_SHOWING))
    check(window_titled(app, "Rename File") is not None, "the rename dialog closed after the failure")
    check(text_of(field) == "taken.exe", "the typed name was lost: %r" % text_of(field))
    check(table.queryTable().getAccessibleAt(row, 0).name == folder + "/a.exe", "the row changed")
    key(ESCAPE)
    wait("the rename dialog to close", lambda: gone(app, "Rename File"))


SCENARIOS = {"keyboard": keyboard, "names": names, "fits": fits, "rename-fails": rename_fails}

if __name__ == "__main__":
    try:
        SCENARIOS[sys.argv[1]](sys.argv[2])
    except Failed as e:
        print("FAILED: " + str(e), file=sys.stderr)
        sys.exit(1)
