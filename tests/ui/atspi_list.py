#!/usr/bin/python3
"""The results list of the program that started this script, as a screen
reader reaches it over the accessibility bus (AT-SPI).

    atspi_list.py table            the list's headers and rows, as JSON
    atspi_list.py toggle MENU ITEM activates a menu entry; prints whether it is checked
    atspi_list.py click X Y        clicks with the pointer at a point of the screen
    atspi_list.py press X Y        presses the pointer's button at a point of the screen and moves 3 pixels right
    atspi_list.py move X1 Y1 X2 Y2 moves the pointer from one point of the screen to another
    atspi_list.py release X Y      releases the pointer's button at a point of the screen
    atspi_list.py drop X1 Y1 X2 Y2 moves the pressed pointer from one point of the screen to another and releases it
    atspi_list.py key CODE press|release presses or releases the key with X key code CODE

The program is found by its process id: it is this script's parent.
"""

import json
import os
import sys

import pyatspi


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == os.getppid():
            return app
    sys.exit("the program is not on the accessibility bus")


def find(root, test):
    """Breadth-first search that does not descend into tables (their cells are many)."""
    queue = [root]
    while queue:
        node = queue.pop(0)
        if node is None:
            continue
        if test(node):
            return node
        if node.getRole() != pyatspi.ROLE_TABLE:
            queue.extend(node)
    return None


def the_list(app):
    table = find(app, lambda n: n.getRole() == pyatspi.ROLE_TABLE)
    if table is None:
        sys.exit("no table")
    return table


def has_width(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width > 0


def table_json(app):
    """The table's column count, its column headers (its header children) and
    column descriptions, whether each column is on the screen (read from the
    first row's cells: a column's cells have no width when it is not, while
    every header reports itself as showing), and the rows."""
    table = the_list(app)
    iface = table.queryTable()
    headers = [c.name for c in table if c is not None and c.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER]
    descriptions = [iface.getColumnDescription(c) for c in range(iface.nColumns)]
    rows = []
    shown = []
    for r in range(iface.nRows):
        cells = [iface.getAccessibleAt(r, c) for c in range(iface.nColumns)]
        if r == 0:
            shown = [has_width(cell) for cell in cells]
        rows.append([cell.name for cell in cells])
    return {"columns": iface.nColumns, "headers": headers, "descriptions": descriptions, "shown": shown,
            "rows": rows}


def toggle(app, menu_name, item_name):
    bar = find(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_BAR)
    menu = find(bar, lambda n: n.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM) and n.name == menu_name)
    if menu is None:
        sys.exit("no menu " + menu_name)
    item = find(menu, lambda n: n is not menu and n.name == item_name
                and n.getRole() in (pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU_ITEM))
    if item is None:
        sys.exit("no entry " + item_name)
    action = item.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Toggle", "Press", "click"):
        if wanted in names:
            action.doAction(names.index(wanted))
            break
    else:
        sys.exit("no action among " + ",".join(names))
    return {"checked": item.getState().contains(pyatspi.STATE_CHECKED)}


def click(x, y):
    pyatspi.Registry.generateMouseEvent(x, y, "b1c")
    return {"clicked": [x, y]}


def press(x, y):
    generate = pyatspi.Registry.generateMouseEvent
    generate(x, y, "b1p")
    generate(x + 3, y, "abs")
    return {"pressed": [x, y]}


def move(x1, y1, x2, y2):
    steps = 8
    for i in range(1, steps + 1):
        pyatspi.Registry.generateMouseEvent(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps, "abs")
    return {"moved": [x2, y2]}


def release(x, y):
    pyatspi.Registry.generateMouseEvent(x, y, "b1r")
    return {"released": [x, y]}


def drop(x1, y1, x2, y2):
    move(x1, y1, x2, y2)
    release(x2, y2)
    return {"dropped": [x2, y2]}


def key(code, how):
    kind = {"press": pyatspi.KEY_PRESS, "release": pyatspi.KEY_RELEASE}[how]
    pyatspi.Registry.generateKeyboardEvent(code, None, kind)
    return {"key": code, how: True}


def main():
    app = application()
    command = sys.argv[1]
    if command == "table":
        out = table_json(app)
    elif command == "toggle":
        out = toggle(app, sys.argv[2], sys.argv[3])
    elif command == "click":
        out = click(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "press":
        out = press(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "move":
        out = move(*(int(a) for a in sys.argv[2:6]))
    elif command == "release":
        out = release(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "drop":
        out = drop(*(int(a) for a in sys.argv[2:6]))
    elif command == "key":
        out = key(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit("unknown command " + command)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
