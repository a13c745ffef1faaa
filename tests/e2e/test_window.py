"""The installer's window as a user meets it, driven from outside under Wine: its controls,
their layout, styles and initial state, the status bar, the centring, the keyboard, the
limits of the folder box and every way of closing it."""
import os
import time

import pytest

from installer_window import CONTROL_IDS
from waiting import wait_for

PRODUCT = "Zunta"
WEB = os.environ.get("ZUNTA_WEB_ADDRESS", "www.kestrova.rs")
DEFAULT_FOLDER = "C:\\Programi\\Zunta"
INITIAL_STATUS = f" Instalacija programa {PRODUCT}  [ {WEB} ]"

# Window styles
WS_POPUP, WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x80000000, 0x40000000, 0x10000000, 0x08000000
WS_CAPTION, WS_VSCROLL, WS_HSCROLL, WS_SYSMENU = 0x00C00000, 0x00200000, 0x00100000, 0x00080000
WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_TABSTOP = 0x40000, 0x20000, 0x10000, 0x10000
WS_EX_TOPMOST, WS_EX_WINDOWEDGE, WS_EX_CLIENTEDGE = 0x8, 0x100, 0x200
# Control styles
ES_MULTILINE, ES_AUTOHSCROLL, ES_NOHIDESEL, ES_READONLY, ES_WANTRETURN = 0x4, 0x80, 0x100, 0x800, 0x1000
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX, BS_TYPEMASK = 0x0, 0x1, 0x3, 0x7, 0xF
BS_NOTIFY = 0x4000
SBARS_SIZEGRIP, PBS_SMOOTH = 0x100, 0x1
EM_GETLIMITTEXT = 0x00D5

CHECKBOX = BS_AUTOCHECKBOX | BS_NOTIFY | WS_TABSTOP
PUSH = BS_NOTIFY | WS_TABSTOP

# name, class, caption or value, (left, top, width, height), styles that must be set,
# styles that must not be set, button kind (BS_TYPEMASK) or None, initial state
CONTROLS = [
    ("cbPrihvatam", "Button", "Prihvatam napred navedene uslove korišćenja programa",
     (10, 240, 500, 26), CHECKBOX, 0, BS_AUTOCHECKBOX, dict(checked=False, enabled=True)),
    ("fFolder", "Button", "Radni folder", (10, 265, 270, 55), 0, WS_TABSTOP, BS_GROUPBOX,
     dict(enabled=True)),
    ("tbFolder", "Edit", DEFAULT_FOLDER, (15, 285, 260, 24), ES_AUTOHSCROLL | WS_TABSTOP,
     ES_MULTILINE | ES_READONLY, None, dict(enabled=True)),
    ("fPrecice", "Button", "Precice", (295, 265, 220, 55), 0, WS_TABSTOP, BS_GROUPBOX,
     dict(enabled=True)),
    ("cbDesktop", "Button", "Kreiranje prečice na Desktop-u", (300, 278, 200, 20), CHECKBOX, 0,
     BS_AUTOCHECKBOX, dict(checked=True, enabled=True)),
    ("cbStartMenu", "Button", "Kreiranje START MENI prečice", (300, 297, 200, 20), CHECKBOX, 0,
     BS_AUTOCHECKBOX, dict(checked=True, enabled=True)),
    # Disabled at start-up, which also took its default-button style away.
    ("bPreuzmi", "Button", f"Pokreni preuzmanje i instalaciju programa {PRODUCT}",
     (10, 330, 360, 40), PUSH | WS_DISABLED, 0, BS_PUSHBUTTON, dict(enabled=False)),
    ("bOdustani", "Button", "Odustani", (405, 330, 110, 40), PUSH, WS_DISABLED, BS_PUSHBUTTON,
     dict(enabled=True)),
]

# The fourteen lines of the info text; lines 6, 8, 9 and 10 are the installer's own wording.
INFO_LINES = {
    1: f"Pokrenuli ste instalaciju Kestrova programa {PRODUCT}",
    2: "",
    3: "Program i svi programski podaci se nalaze isključivo na vašem računaru.",
    4: "Kestrova nema pristup vašim podacima niti odgovara za sigurnost vaših podataka.",
    5: "",
    7: "",
    11: "",
    12: "Hvala što se interesujete za Kestrova programe!",
    13: "Ostale Kestrova programe potražite na adresi:",
    14: " " * 22 + WEB,
}


@pytest.fixture
def main(start_installer):
    return start_installer()


@pytest.fixture
def controls(main):
    by_id = main.controls()
    return {name: by_id[cid] for name, cid in CONTROL_IDS.items()}


@pytest.mark.parametrize("name,cls,text,rect,has,lacks,kind,state", CONTROLS,
                         ids=[row[0] for row in CONTROLS])
def test_control_row(controls, name, cls, text, rect, has, lacks, kind, state):
    c = controls[name]
    assert c.cls == cls
    assert c.text == text
    assert c.rect == rect
    assert c.style & (WS_CHILD | WS_VISIBLE | has) == WS_CHILD | WS_VISIBLE | has
    assert c.style & lacks == 0
    if kind is not None:
        assert c.style & BS_TYPEMASK == kind
    assert c.visible
    for attribute, value in state.items():
        assert getattr(c, attribute) == value, attribute


def test_info_box(main, controls):
    e = controls["eInfo"]
    assert e.cls.upper() == "RICHEDIT50W"
    assert e.rect == (10, 5, 505, 230)
    must = ES_MULTILINE | ES_WANTRETURN | ES_NOHIDESEL
    assert e.style & must == must
    assert e.style & (WS_TABSTOP | ES_READONLY) == 0
    assert e.exstyle & WS_EX_CLIENTEDGE
    assert e.visible and e.enabled
    lines = e.text.split("\r\n")
    assert len(lines) == 14
    for number, line in INFO_LINES.items():
        assert lines[number - 1] == line, f"line {number}"
    for number in (6, 8, 9, 10):
        assert lines[number - 1].strip(), f"line {number} is empty"
    assert main.message("eInfo", EM_GETLIMITTEXT) == 64738


def test_folder_box_limit_is_set(main):
    assert main.message("tbFolder", EM_GETLIMITTEXT) == 255


def test_only_the_acceptance_box_has_the_focus(main, controls):
    assert main.focused() == CONTROL_IDS["cbPrihvatam"]
    assert [n for n, c in controls.items() if c.focused] == ["cbPrihvatam"]


def test_window_frame_and_size_with_visual_styles(main):
    w = main.window()
    assert w.title == "Kestrova installer"
    assert w.outer[2:] == (530, 435)
    assert w.style & (WS_POPUP | WS_CAPTION | WS_SYSMENU) == WS_POPUP | WS_CAPTION | WS_SYSMENU
    assert w.style & (WS_CHILD | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX) == 0
    # The system adds the window edge to every captioned window; nothing else is there.
    assert w.exstyle & ~WS_EX_WINDOWEDGE == 0
    assert w.visible and w.enabled


def test_without_visual_styles_the_window_is_8_pixels_lower(start_installer):
    main = start_installer(theme=False)
    w = main.window()
    assert w.outer[2:] == (530, 427)
    c = main.controls()
    for name in ("bPreuzmi", "bOdustani"):
        assert c[CONTROL_IDS[name]].rect[1:4:2] == (330, 40), name
    bar = c[CONTROL_IDS["StatusBar"]]
    client_width, client_height = w.client[2:]
    assert bar.rect[1] + bar.rect[3] == client_height
    assert (bar.rect[0], bar.rect[2]) == (0, client_width)
    assert_centred(w)


def assert_centred(w):
    screen_width = w.screen[0]
    work_height = w.work_area[3]
    assert w.outer[0] == (screen_width - w.outer[2]) // 2
    assert w.outer[1] == (work_height - w.outer[3]) // 2


def test_window_is_centred_on_screen_width_and_work_area_height(main):
    assert_centred(main.window())


def test_status_bar(main, controls):
    w = main.window()
    bar = controls["StatusBar"]
    client_width, client_height = w.client[2:]
    assert bar.cls == "msctls_statusbar32"
    assert bar.rect[0] == 0 and bar.rect[2] == client_width
    assert bar.rect[1] + bar.rect[3] == client_height
    assert bar.style & SBARS_SIZEGRIP == 0
    s = main.status()
    width = s.width
    assert width == client_width
    assert s.texts == [INITIAL_STATUS, "", " "]
    assert s.rights[:2] == [width - 104, width - 12]
    assert s.rights[2] in (width, -1)
    # Each part's rectangle ends at its right edge; part 1 starts at 0.
    assert s.part_rects[0][0] == 0
    assert [r[0] + r[2] for r in s.part_rects] == [width - 104, width - 12, width]
    assert s.progress_pos == 0 and s.progress_visible is False
    assert s.progress_range == (0, 100)
    assert s.progress_style & PBS_SMOOTH
    left, top, pwidth, pheight = s.part_rects[1]
    assert s.progress_rect == (left, top, pwidth, pheight - 1)


TAB_ORDER = ["tbFolder", "cbDesktop", "cbStartMenu", "bOdustani", "cbPrihvatam"]
TAB_ORDER_ENABLED = ["tbFolder", "cbDesktop", "cbStartMenu", "bPreuzmi", "bOdustani",
                     "cbPrihvatam"]


def tab_through(main, key, count):
    seen = []
    for _ in range(count):
        main.press(key)
        seen.append(main.focused())
    names = {cid: name for name, cid in CONTROL_IDS.items()}
    return [names.get(cid, cid) for cid in seen]


def test_tab_skips_the_disabled_start_button_and_never_reaches_info_or_frames(main):
    assert tab_through(main, "Tab", 5) == TAB_ORDER
    assert tab_through(main, "Shift+Tab", 5) == list(reversed(TAB_ORDER[:-1])) + ["cbPrihvatam"]


def test_tab_reaches_the_start_button_once_it_is_enabled(main):
    main.press("Space")  # ticks the acceptance box: the input check enables the button
    assert main.control("cbPrihvatam").checked is True
    assert wait_for(lambda: main.control("bPreuzmi").enabled)
    assert tab_through(main, "Tab", 6) == TAB_ORDER_ENABLED


def test_folder_box_stops_typing_at_255_characters(main):
    main.type_text("tbFolder", "")
    main.press("End")
    main.type_text(None, "a" * 300)
    # Key strokes are still being handled under load; wait until the box stops growing.
    wait_for(lambda: len(main.control("tbFolder").text) >= 255, timeout=20)
    time.sleep(1)
    text = main.control("tbFolder").text
    assert text == DEFAULT_FOLDER + "a" * (255 - len(DEFAULT_FOLDER))


def test_folder_box_cuts_pasted_text_to_255_characters(main):
    pasted = "".join(chr(ord("A") + i % 26) for i in range(300))
    main.set_clipboard(pasted)
    main.type_text("tbFolder", "")
    main.press("Home", "Shift+End", "Ctrl+V")
    assert main.control("tbFolder").text == pasted[:255]


def snapshot(main):
    c = main.controls()
    state = {cid: (x.text, x.checked, x.enabled, x.visible, x.rect) for cid, x in c.items()
             if cid != CONTROL_IDS["eInfo"]}
    return state, main.status().texts


def test_typing_into_the_info_box_changes_nothing_else(main):
    before = snapshot(main)
    original = main.control("eInfo").text
    main.type_text("eInfo", "proba unosa")
    main.press("Enter")
    main.type_text(None, "još")
    wait_for(lambda: "još" in main.control("eInfo").text, timeout=20)
    typed = main.control("eInfo").text
    assert typed != original
    assert "proba unosa" in typed and "još" in typed
    assert snapshot(main) == before


def test_info_box_scrolls_both_ways_when_its_text_outgrows_it(main):
    main.type_text("eInfo", "")
    main.press("Ctrl+End")
    main.type_text(None, "x" * 150)
    for _ in range(15):
        main.press("Enter")
    style = main.control("eInfo").style
    assert style & WS_VSCROLL and style & WS_HSCROLL


def test_escape_in_the_info_box_does_not_close_the_window(main):
    main.type_text("eInfo", "")
    assert main.focused() == CONTROL_IDS["eInfo"]
    main.press("Escape")
    time.sleep(1)
    assert main.alive()
    assert main.window().visible
    # The window still answers: a real close request still ends it.
    main.press("Alt+F4")
    assert main.wait_exit(10) == 0


CLOSE_PATHS = [
    ("bOdustani", lambda m: m.click("bOdustani")),
    ("close box", lambda m: m.close_box()),
    ("system menu", lambda m: m.system_menu_close()),
    ("Alt+F4", lambda m: m.press("Alt+F4")),
]


@pytest.mark.parametrize("close", [p[1] for p in CLOSE_PATHS], ids=[p[0] for p in CLOSE_PATHS])
def test_close_path_ends_the_process_at_once_without_a_question(main, close):
    close(main)
    # A question would keep the process alive: it must be gone within moments.
    assert main.wait_exit(5) == 0
