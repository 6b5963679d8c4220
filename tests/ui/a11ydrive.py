#!/usr/bin/env python3
"""Drives the running window program through the accessibility bus, as a
screen reader and a keyboard user would: controls are found by their role and
accessible name, the focus is moved through the bus, and keys are pressed
through the accessibility registry's synthetic keyboard. One scenario per run
(the first argument); exits 1 with the reason at the first failed check.

Called by test_accessibility, which starts the X server, the session bus, the
accessibility bus and the program first."""

import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

TIMEOUT = 30.0
# The accessibility bus gives places in the program's own (scaled) pixels;
# the synthetic pointer moves in the screen's.
SCALE = float(os.environ.get("QT_SCALE_FACTOR") or 1)

# X key symbols.
TAB, RETURN, KP_ENTER, ESCAPE, UP, DOWN, PAGE_UP, MENU, F2, F10 = (0xFF09, 0xFF0D, 0xFF8D, 0xFF1B, 0xFF52, 0xFF54, 0xFF55,
                                                                  0xFF67, 0xFFBF, 0xFFC7)
SHIFT, CONTROL, ALT = 1, 4, 8  # X modifier masks


class Failed(Exception):
    pass


# Menus that opened, newest last: an open menu is no child of the program on
# the bus, only the source of the event that says it shows.
SHOWN_MENUS = []
# Objects that took the focus, newest last.
FOCUSED = []


def _on_state_change(event):
    try:
        if event.detail1 != 1:
            return
        if event.type.endswith(":showing") and event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
            SHOWN_MENUS.append(event.source)
        elif event.type.endswith(":focused"):
            FOCUSED.append(event.source)
    except Exception:
        pass


LISTENED_EVENTS = ("object:state-changed:showing", "object:state-changed:focused")
pyatspi.Registry.registerEventListener(_on_state_change, *LISTENED_EVENTS)


def wait(what, probe, timeout=TIMEOUT):
    """Polls probe until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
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


def activate(window, label=None):
    """Makes window the active window, as a window manager does for a window
    that opens or is clicked: no window manager runs on the test's X server,
    so a click on one of the window's labels (or its margin) does it."""
    if not states(window).contains(pyatspi.STATE_ACTIVE):
        target = find(window, pyatspi.ROLE_LABEL, label)
        if target is None and label is not None:
            target = wait("a label %r in %s" % (label, window.name), lambda: find(window, pyatspi.ROLE_LABEL, label))
        if target is not None:
            x, y, w, h = extents(target)
            at = (x + w / 2, y + h / 2)
        else:  # no label: the window's margin, just inside its corner
            x, y, w, h = extents(window)
            at = (x + 3, y + 3)
        pyatspi.Registry.generateMouseEvent(int(at[0] * SCALE), int(at[1] * SCALE), "b1c")
        wait("%s to be active" % window.name, lambda: states(window).contains(pyatspi.STATE_ACTIVE))
    return window


def main_window(app):
    frame = wait("the main window", lambda: find(app, pyatspi.ROLE_FRAME))
    activate(frame)
    if not FOCUSED:
        # The program learns of this script's event listener over the bus; it
        # sends events once a focus change is seen to arrive.
        change = wait("Change...", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Change..."))
        start = wait("Start", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Start"))

        def event_seen():
            for button in (change, start):
                button.queryComponent().grabFocus()
                if FOCUSED:
                    return True
                wait("the focus on " + button.name, lambda: focused(button))
            if FOCUSED:
                return True
            # The listener was registered while the program was asking which
            # events are listened to, and it missed the news: register it
            # anew, which the bus announces to the program again.
            pyatspi.Registry.deregisterEventListener(_on_state_change, *LISTENED_EVENTS)
            pyatspi.Registry.registerEventListener(_on_state_change, *LISTENED_EVENTS)
            return False

        wait("focus events from the program", event_seen)
    return frame


def opened(app, title, what, label=None):
    """The window titled title once it shows, made active by a click on label (or any label)."""
    return activate(wait(what, lambda: window_titled(app, title)), label)


def focus(node):
    node.queryComponent().grabFocus()
    wait("the focus on " + node.name, lambda: focused(node))
    return node


def focus_list(frame, table):
    """Tab from Export to File..., the control before the list."""
    focus(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Export to File..."))
    key(TAB)
    wait("Tab to move from Export to File... into the list", lambda: focused(table))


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


def select_row_of(table, path):
    """Makes the row that shows path the current and only selected row, with the keyboard."""
    t = table.queryTable()

    def row_of():
        for r in range(t.nRows):
            if t.getAccessibleAt(r, 0).name == path:
                return r + 1
        return None

    row = wait("the row of " + path, row_of) - 1
    # Down then Page Up selects the first row alone, wherever the current row was.
    key(DOWN)
    key(PAGE_UP)
    for _ in range(row):
        key(DOWN)
    wait("the row of %s selected" % path,
         lambda: t.isRowSelected(row) and all(not t.isRowSelected(r) for r in range(t.nRows) if r != row))
    return row


def column_of(table):
    t = table.queryTable()
    return [t.getAccessibleAt(r, 0).name for r in range(t.nRows)]


def open_sort_menu():
    """Opens View > Sort By with the keyboard (Alt+V, then S); gives the two menus."""
    del SHOWN_MENUS[:]
    key(ord("v"), ALT)
    view = wait("the View menu", lambda: SHOWN_MENUS[0] if SHOWN_MENUS else None)
    key(ord("s"))
    return view, wait("the Sort By menu",
                lambda: next((m for m in SHOWN_MENUS
                              if any(m.getChildAtIndex(i).name == "Ascending" for i in range(m.childCount))), None))


# ---------------------------------------------------------------------------
# Scenarios.

def keyboard(folder):
    app = program()
    frame = main_window(app)
    table = scan(frame)
    change = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Change...")
    export = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Export to File...")

    # "Sort By" in the View menu sorts as a header click does: the first
    # Filename sorts descending; Ascending reverses it. The menu says which.
    focus_list(frame, table)
    paths = [folder + "/taken.exe", folder + "/a.exe"]
    for letter, order, checked in [("f", paths, ("Filename", "Descending")),
                                   ("a", paths[::-1], ("Filename", "Ascending"))]:
        view_menu, sort_menu = open_sort_menu()
        key(ord(letter))
        wait("the menu to close", lambda: not states(sort_menu).contains(pyatspi.STATE_SHOWING))
        wait("the rows in the order %r" % order, lambda: column_of(table) == order)
        wait("the focus back on the list", lambda: focused(table))
        view_menu, sort_menu = open_sort_menu()
        entries = [sort_menu.getChildAtIndex(i) for i in range(sort_menu.childCount)]
        marked = [n.name for n in entries if states(n).contains(pyatspi.STATE_CHECKED)]
        check(marked == list(checked), "the Sort By menu marks %r, not %r" % (marked, checked))
        # Escape closes Sort By, then View, then leaves the menu bar.
        for menu in (sort_menu, view_menu):
            key(ESCAPE)
            wait("Escape to close a menu", lambda: not states(menu).contains(pyatspi.STATE_SHOWING))
        key(ESCAPE)
        wait("Escape to give the focus back to the list", lambda: focused(table))

    # Tab and Shift+Tab leave the list; the arrow keys move in it.
    focus_list(frame, table)
    key(DOWN)
    key(DOWN)
    check(focused(table), "the arrow keys moved the focus out of the list")
    key(TAB)
    wait("Tab to move from the list to Change...", lambda: focused(change))
    key(TAB, SHIFT)
    wait("Shift+Tab to move back to the list", lambda: focused(table))
    key(TAB, SHIFT)
    wait("Shift+Tab to move from the list to Export to File...", lambda: focused(export))

    # Shift+F10 and the Menu key open the list's context menu below the
    # current row, and the keyboard works it: its second entry is "Rename".
    for sym, modifiers in [(F10, SHIFT), (MENU, 0)]:
        focus_list(frame, table)
        del SHOWN_MENUS[:]
        key(sym, modifiers)
        menu = wait("the context menu", lambda: SHOWN_MENUS[-1] if SHOWN_MENUS else None)
        x, y, w, h = extents(menu)
        tx, ty, tw, th = extents(table)
        check(tx <= x <= tx + tw and ty <= y <= ty + th, "the context menu opened away from the list")
        check(find(menu, pyatspi.ROLE_MENU_ITEM, "Open") is not None, "the context menu has no Open")
        key(DOWN)
        key(DOWN)
        key(RETURN)
        opened(app, "Rename File", "the rename dialog from the context menu")
        key(ESCAPE)
        wait("the rename dialog to close", lambda: gone(app, "Rename File"))
        main_window(app)

    # Enter and the keypad's Enter press the focused push button.
    focus(change)
    key(RETURN)
    opened(app, "Select folder:", "the folder dialog on Enter")
    key(ESCAPE)
    wait("the folder dialog to close", lambda: gone(app, "Select folder:"))
    main_window(app)
    focus(export)
    key(KP_ENTER)
    opened(app, "Export to File", "the export dialog on the keypad's Enter")
    key(ESCAPE)
    wait("the export dialog to close", lambda: gone(app, "Export to File"))

    # Ctrl+Q ends the program (the caller sees it exit).
    main_window(app)
    key(ord("q"), CONTROL)


def names(folder):
    app = program()
    frame = main_window(app)
    # The status fields are named before the first scan; "Change..." is
    # labelled by "Directory:" and described by the folder it shows.
    for name in ("Scan status", "Items"):
        check(find(frame, pyatspi.ROLE_LABEL, name) is not None, "no status field named %r before the scan" % name)
    change = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Change...")
    check(change is not None and change.description == folder,
          "Change... is described as %r, not by the folder" % (change.description if change else None))
    labels = [t.name for r in change.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for t in (r.getTarget(i) for i in range(r.getNTargets()))]
    check("Directory:" in labels, "Change... is labelled by %r" % labels)
    table = scan(frame)
    for role, name in [(pyatspi.ROLE_PUSH_BUTTON, "Change..."), (pyatspi.ROLE_TEXT, "Filter:"),
                       (pyatspi.ROLE_CHECK_BOX, "Case-Sensitive"), (pyatspi.ROLE_CHECK_BOX, "Include Subfolders"),
                       (pyatspi.ROLE_CHECK_BOX, "Calculate Filesize"), (pyatspi.ROLE_CHECK_BOX, "Show Icons"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Start"), (pyatspi.ROLE_PUSH_BUTTON, "Export to File...")]:
        node = find(frame, role, name)
        check(node is not None, "no %s named %r" % (role, name))
        check(states(node).contains(pyatspi.STATE_FOCUSABLE), "%r cannot take the focus" % name)
    check(states(table).contains(pyatspi.STATE_FOCUSABLE), "the results list cannot take the focus")

    # The rename dialog's field.
    focus_list(frame, table)
    select_row_of(table, folder + "/a.exe")
    key(F2)
    dialog = opened(app, "Rename File", "the rename dialog")
    field = wait("the name field", lambda: find(dialog, pyatspi.ROLE_TEXT, "Filename:"))
    check(text_of(field) == "a.exe", "the name field holds %r" % text_of(field))
    key(ESCAPE)
    wait("the rename dialog to close", lambda: gone(app, "Rename File"))

    # The feedback dialog, from the Help menu by its access keys.
    main_window(app)
    key(ord("h"), ALT)
    key(ord("f"))
    dialog = opened(app, "Dravinel feedback", "the feedback dialog", "What did you like or dislike?")
    like = wait("I like it!", lambda: find(dialog, pyatspi.ROLE_RADIO_BUTTON, "I like it!"))
    dislike = find(dialog, pyatspi.ROLE_RADIO_BUTTON, "I dislike it!")
    check(dislike is not None, "no radio button named 'I dislike it!'")
    for role, name in [(pyatspi.ROLE_TEXT, "What did you like or dislike?"), (pyatspi.ROLE_TEXT, "Include my e-mail:"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Send")]:
        check(find(dialog, role, name) is not None, "no %s named %r" % (role, name))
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

    # Select and Settings share Alt+S: the key moves the highlight from one to
    # the other and opens neither; Enter opens the one highlighted. The
    # restart confirmation of Reset to Defaults... has No as its default.
    main_window(app)
    del SHOWN_MENUS[:]
    key(ord("s"), ALT)
    key(ord("s"), ALT)
    key(RETURN)
    menu = wait("a menu after Alt+S, Alt+S, Enter", lambda: SHOWN_MENUS[0] if SHOWN_MENUS else None)
    reset = find(menu, pyatspi.ROLE_MENU_ITEM, "Reset to Defaults...")
    check(reset is not None, "Alt+S opened another menu than Settings first")
    # Up reaches the menu's last entry, Reset to Defaults...; Enter chooses it.
    key(UP)
    wait("Reset to Defaults... highlighted",
         lambda: states(reset).contains(pyatspi.STATE_FOCUSED) or states(reset).contains(pyatspi.STATE_SELECTED))
    key(RETURN)
    dialog = opened(app, "Confirmation", "the restart confirmation", "Restart Application?")
    no = wait("the No button", lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, "No"))
    wait("the focus on No, the default", lambda: focused(no))
    key(ESCAPE)
    wait("the confirmation to close", lambda: gone(app, "Confirmation"))
    main_window(app)


def fits(folder):
    """Run at scale 2: the window and the rename dialog open inside the screen, their controls inside them."""
    screen_w, screen_h = (int(v) for v in sys.argv[3].split("x"))
    app = program()
    frame = main_window(app)

    def inside(node, outer, what):
        x, y, w, h = extents(node)
        ox, oy, ow, oh = outer
        check(w > 0 and h > 0, "%s has no size" % what)
        check(x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh,
              "%s at %r lies outside %r" % (what, (x, y, w, h), outer))

    screen = (0, 0, int(screen_w / SCALE), int(screen_h / SCALE))
    inside(frame, screen, "the main window")
    window = extents(frame)
    for role, name in [(pyatspi.ROLE_LABEL, "Directory:"), (pyatspi.ROLE_LABEL, "Filter:"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Change..."), (pyatspi.ROLE_TEXT, "Filter:"),
                       (pyatspi.ROLE_CHECK_BOX, "Case-Sensitive"), (pyatspi.ROLE_CHECK_BOX, "Include Subfolders"),
                       (pyatspi.ROLE_CHECK_BOX, "Calculate Filesize"), (pyatspi.ROLE_CHECK_BOX, "Show Icons"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Start"), (pyatspi.ROLE_PUSH_BUTTON, "Export to File..."),
                       (pyatspi.ROLE_MENU_ITEM, "File"), (pyatspi.ROLE_MENU_ITEM, "Select"),
                       (pyatspi.ROLE_MENU_ITEM, "Settings"), (pyatspi.ROLE_MENU_ITEM, "Help")]:
        node = find(frame, role, name)
        check(node is not None, "no %s named %r" % (role, name))
        inside(node, window, repr(name))

    table = scan(frame)
    focus_list(frame, table)
    select_row_of(table, folder + "/a.exe")
    key(F2)
    dialog = opened(app, "Rename File", "the rename dialog")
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
    focus_list(frame, table)
    row = select_row_of(table, folder + "/a.exe")
    key(F2)
    dialog = opened(app, "Rename File", "the rename dialog")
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
    activate(box)
    key(RETURN)
    wait("the error box to close", lambda: not states(box).contains(pyatspi.STATE_SHOWING))
    check(window_titled(app, "Rename File") is not None, "the rename dialog closed after the failure")
    check(text_of(field) == "taken.exe", "the typed name was lost: %r" % text_of(field))
    check(table.queryTable().getAccessibleAt(row, 0).name == folder + "/a.exe", "the row changed")
    key(ESCAPE)
    wait("the rename dialog to close", lambda: gone(app, "Rename File"))


def type_text(text):
    Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)


def flow(folder):
    """Run at scale 2: the main flow with the keyboard alone. Change... chooses
    the folder above the modules by its typed name, the filter and Enter scan
    it, and the about box's controls are reached by Tab and let it go again."""
    root = os.path.dirname(folder)
    app = program()
    frame = main_window(app)
    change = focus(wait("Change...", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Change...")))
    key(RETURN)
    opened(app, "Select folder:", "the folder dialog")
    type_text(root)
    key(RETURN)
    wait("the folder dialog to close", lambda: gone(app, "Select folder:"))
    wait("the chosen folder shown", lambda: find(frame, pyatspi.ROLE_LABEL, root))
    main_window(app)

    # Tab to the filter; a name typed there and Enter scan the folder.
    focus(change)
    key(TAB)
    field = wait("Tab to reach the filter", lambda: next((n for n in FOCUSED[-1:] if n.name == "Filter:"), None))
    key(ord("a"), CONTROL)
    type_text("a.exe")
    wait("the typed filter", lambda: text_of(field) == "a.exe")
    key(RETURN)
    wait("the end of the scan", lambda: find_label_starting(frame, "Finished"))
    table = wait("the results list", lambda: find(frame, pyatspi.ROLE_TABLE, "Results"))
    wait("the one module found", lambda: column_of(table) == [folder + "/a.exe"])

    # The about box: OK has the focus; Tab goes round OK, Info and the site
    # link and nowhere else; Enter on Info opens its menu; Escape closes.
    key(ord("h"), ALT)
    key(ord("a"))
    about = wait("the about box", lambda: next((app.getChildAtIndex(i) for i in range(app.childCount)
                                               if app.getChildAtIndex(i).name.startswith("About ")
                                               and states(app.getChildAtIndex(i)).contains(pyatspi.STATE_SHOWING)),
                                              None))
    activate(about)
    ok = wait("OK", lambda: find(about, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    info = find(about, pyatspi.ROLE_PUSH_BUTTON, "Info")
    wait("the focus on OK", lambda: focused(ok))
    key(TAB)
    wait("Tab to reach Info", lambda: focused(info))
    del SHOWN_MENUS[:]
    key(RETURN)
    menu = wait("the Info menu", lambda: SHOWN_MENUS[-1] if SHOWN_MENUS else None)
    check(find(menu, pyatspi.ROLE_MENU_ITEM, "License...") is not None, "the Info menu has no License...")
    key(ESCAPE)
    wait("the Info menu to close", lambda: not states(menu).contains(pyatspi.STATE_SHOWING))
    wait("the focus back on Info", lambda: focused(info))
    key(TAB)
    wait("Tab to reach the site link", lambda: FOCUSED and FOCUSED[-1].name not in ("OK", "Info")
         and states(FOCUSED[-1]).contains(pyatspi.STATE_FOCUSED))
    key(TAB)
    wait("Tab to come back to OK", lambda: focused(ok))
    key(ESCAPE)
    wait("the about box to close", lambda: not states(about).contains(pyatspi.STATE_SHOWING))


SCENARIOS = {"flow": flow, "keyboard": keyboard, "names": names, "fits": fits, "rename-fails": rename_fails}

if __name__ == "__main__":
    try:
        SCENARIOS[sys.argv[1]](sys.argv[2])
    except Failed as e:
        print("FAILED: " + str(e), file=sys.stderr)
        sys.exit(1)
