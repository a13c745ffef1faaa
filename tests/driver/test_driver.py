"""The driver and the harness against a small window of known layout (testwin.cpp), so that
a fault of the driver shows here and not as a false result about the installer."""
import os

import pytest

from waiting import wait_for

TESTWIN = os.environ["ZUNTA_DRIVER_TESTWIN"]
TITLE = "Proba drajvera"

NOTE, AGREE, NAME, ASK, RUN, QUIT, BAR, PROGRESS = 101, 102, 103, 104, 105, 106, 110, 111
WS_VISIBLE, WS_DISABLED, WS_TABSTOP = 0x10000000, 0x08000000, 0x00010000
ES_MULTILINE, BS_AUTOCHECKBOX, PBS_SMOOTH = 0x0004, 0x0003, 0x01
WS_EX_CLIENTEDGE, WS_EX_TOPMOST = 0x200, 0x8
CLOSE_CODE, QUIT_CODE = 3, 7


@pytest.fixture
def win(start_installer):
    return start_installer(exe=TESTWIN, title=TITLE)


# id, class, text, client rect, style bits that must be set
LAYOUT = [
    (NOTE, "Edit", "prvi red\r\ndrugi red", (10, 10, 200, 80), ES_MULTILINE),
    (AGREE, "Button", "Slažem se", (10, 100, 150, 20), BS_AUTOCHECKBOX | WS_TABSTOP),
    (NAME, "Edit", "Ime", (10, 130, 150, 22), WS_TABSTOP),
    (ASK, "Button", "Pitaj", (10, 170, 80, 26), WS_TABSTOP),
    (QUIT, "Button", "Izlaz", (190, 170, 80, 26), WS_DISABLED),
]


def test_window_geometry_and_title(win):
    w = win.window()
    assert w.title == TITLE
    assert w.outer[:2] == (40, 30) and w.outer[2:] == (400, 300)
    # The client area lies inside the outer rectangle, below the title bar.
    left, top, width, height = w.client
    assert w.outer[0] < left and w.outer[1] + 10 < top
    assert left + width <= w.outer[0] + w.outer[2] and top + height <= w.outer[1] + w.outer[3]
    assert w.screen == (1024, 768)
    assert w.visible and w.enabled


@pytest.mark.parametrize("cid,cls,text,rect,style", LAYOUT)
def test_controls_read_as_created(win, cid, cls, text, rect, style):
    c = win.control(cid)
    assert (c.cls, c.text, c.rect) == (cls, text, rect)
    assert c.style & style == style
    assert c.visible
    assert c.enabled == (not style & WS_DISABLED)


def test_edge_and_check_state_and_focus(win):
    controls = win.controls()
    assert controls[NOTE].exstyle & WS_EX_CLIENTEDGE
    assert controls[AGREE].checked is False and controls[NOTE].checked is None
    assert [cid for cid, c in controls.items() if c.focused] == [AGREE]
    assert win.focused() == AGREE


def test_click_ticks_and_enables(win):
    win.click(AGREE)
    assert win.control(AGREE).checked is True
    assert wait_for(lambda: win.control(QUIT).enabled)
    win.click(AGREE)
    assert win.control(AGREE).checked is False


def test_tab_order_skips_disabled_and_wraps(win):
    seen = []
    for _ in range(5):
        win.press("Tab")
        seen.append(win.focused())
    assert seen == [NAME, ASK, RUN, AGREE, NAME]
    win.press("Shift+Tab")
    assert win.focused() == AGREE


def test_typed_unicode_text_is_cut_at_the_limit(win):
    win.type_text(NAME, "")
    win.press("End")
    win.type_text(None, "ćžš-ĐČ-12345678")
    # At most 12 characters, counted in UTF-16 units as the edit control does.
    assert win.control(NAME).text == "Imećžš-ĐČ-12"


def test_clipboard_round_trip_and_paste(win):
    win.set_clipboard("čaša vode")
    assert win.clipboard() == "čaša vode"
    win.type_text(NAME, "")
    win.press("Home", "Shift+End", "Ctrl+V")
    assert win.control(NAME).text == "čaša vode"


def test_status_parts_and_progress(win):
    s = win.status()
    assert s.texts == [" Početak", "", "treći"]
    assert s.rights == [200, 300, -1]
    # Part rectangles follow the right edges; the last reaches the bar's width.
    assert [r[0] + r[2] for r in s.part_rects[:2]] == [200, 300]
    assert s.part_rects[2][0] + s.part_rects[2][2] == s.width
    assert s.progress_pos == 0 and s.progress_visible is False
    assert s.progress_range == (0, 100)
    assert s.progress_style & PBS_SMOOTH
    assert s.progress_rect[0] == s.part_rects[1][0]


@pytest.mark.parametrize("ticked,icon", [(False, "stop"), (True, "information")])
def test_message_box_is_read_and_dismissed(win, ticked, icon):
    assert win.message_box(timeout=0.5) is None
    if ticked:
        win.click(AGREE)
    win.click(ASK)
    box = win.message_box(timeout=10)
    assert box is not None
    assert (box.title, box.text, box.buttons) == ("Stop", "Pitanje sa čćžšđ", [(1, "OK")])
    assert box.icon == icon
    assert box.owner_is_main
    assert box.exstyle & WS_EX_TOPMOST
    box.ok()
    assert wait_for(lambda: win.message_box(timeout=0.2) is None)
    assert wait_for(lambda: win.status().texts[0] == " Poruka zatvorena")


# How the test window pumps at each step of its run: for 300 ms, or at one point only, where
# it answers once what other threads have sent it. Either way its busy 300 ms follow.
PUMPING = [("for a while", None), ("once", {"ZUNTA_TESTWIN_PUMP_ONCE": "1"})]


@pytest.mark.parametrize("env", [p[1] for p in PUMPING], ids=[p[0] for p in PUMPING])
def test_trace_sees_the_text_of_each_pump_point_exactly(start_installer, env):
    win = start_installer(exe=TESTWIN, title=TITLE, env=env)
    trace = win.trace_status(timeout=20)
    win.click(RUN)
    assert wait_for(lambda: win.status().texts[0] == " Gotovo", timeout=20)
    # The request after the last text is queued before the window goes; the records below
    # tell whether it was.
    wait_for(lambda: trace.asking() == 5)
    win.press("Alt+F4")
    assert win.wait_exit(10) == CLOSE_CODE
    assert trace.collect(timeout=20) == [" Početak", " Korak 1", " Korak 2", " Korak 3", " Gotovo"]
    assert trace.end == "gone"
    # Each text is followed by its marker, numbered by the texts so far.
    assert [r.get("text", r.get("asking")) for r in trace.records()[:-1]] == [
        " Početak", 1, " Korak 1", 2, " Korak 2", 3, " Korak 3", 4, " Gotovo", 5]


def test_trace_of_a_program_that_ends_while_it_is_read_keeps_what_it_read(start_installer):
    # The window answers its second text request, unchanged, and ends at once: however the
    # trace's read of that answer falls, the trace is what it read before and ends "gone".
    win = start_installer(exe=TESTWIN, title=TITLE, env={"ZUNTA_TESTWIN_END_ON_READ": "1"})
    trace = win.trace_status(timeout=20)
    assert trace.collect(timeout=40) == [" Početak"]
    assert trace.end == "gone"
    assert win.wait_exit(10) == CLOSE_CODE


def test_trace_ends_at_its_timeout(win):
    trace = win.trace_status(timeout=1)
    assert trace.collect(timeout=30) == [" Početak"]
    assert trace.end == "timeout"
    assert win.alive()


def test_escape_in_a_multiline_edit_asks_its_window_to_close(win):
    # The dialog keyboard handling turns Escape in a multi-line edit into a close request
    # of the parent: the reason the installer ignores one made while Escape is held.
    win.type_text(NOTE, "")
    assert win.focused() == NOTE
    win.press("Escape")
    assert win.wait_exit(10) == CLOSE_CODE


# How the window is closed, and the exit code that the program gives for it.
CLOSE_PATHS = [
    ("close box", lambda w: w.close_box(), CLOSE_CODE),
    ("system menu", lambda w: w.system_menu_close(), CLOSE_CODE),
    ("Alt+F4", lambda w: w.press("Alt+F4"), CLOSE_CODE),
    ("button", lambda w: (w.click(AGREE), w.click(QUIT)), QUIT_CODE),
]


@pytest.mark.parametrize("how,close,code", CLOSE_PATHS, ids=[p[0] for p in CLOSE_PATHS])
def test_close_paths_report_the_exit_code(win, how, close, code):
    close(win)
    assert win.wait_exit(10) == code
    assert not win.alive()


def test_screenshot_is_a_png(win, prefix):
    path = prefix.work / "screenshots" / "selftest.png"
    win.screenshot(path)
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_prefix_paths_are_real_folders_inside_the_prefix(prefix):
    assert prefix.unix_path("C:\\Programi\\Zunta") == prefix.root / "drive_c" / "Programi" / "Zunta"
    for folder in (prefix.desktop_dir(), prefix.programs_dir()):
        assert folder.is_dir() and not folder.is_symlink()
        assert os.path.realpath(folder).startswith(str(prefix.root) + os.sep)
    assert os.environ["HOME"].startswith(str(prefix.work) + os.sep)


def test_wine_runs_a_program_with_output_in_files(prefix):
    rc, out, _ = prefix.wine(["cmd", "/c", "echo zdravo"])
    assert rc == 0 and out.strip() == "zdravo"
