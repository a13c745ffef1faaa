"""The input check in the real installer under Wine, as a user meets it: what is typed,
pasted or deleted in tbFolder and every toggle of cbPrihvatam enables or disables bPreuzmi
at once, with no message of any kind.

The installer starts in C:\\work\\deep, which holds a folder Zu that C:\\ does not: the
relative text "Zu\\x" passes only while the installer's current directory is still the one it
started in, so it shows that no check moved it."""

import shutil

import pytest

from waiting import wait_for

START_DIR = "C:\\work\\deep"
DEFAULT = "C:\\Programi\\Zunta"


@pytest.fixture
def installer(prefix, start_installer):
    deep = prefix.unix_path(START_DIR)
    shutil.rmtree(prefix.unix_path("C:\\work"), ignore_errors=True)
    shutil.rmtree(prefix.unix_path("C:\\Zu"), ignore_errors=True)
    (deep / "Zu").mkdir(parents=True)
    inst = start_installer(cwd=START_DIR)
    yield inst
    shutil.rmtree(prefix.unix_path("C:\\work"), ignore_errors=True)


def enabled(inst):
    return inst.control("bPreuzmi").enabled


def settle(inst, expected):
    """The button's state after the input, given a moment to reach the expected one. The
    check runs inside the change notification, and the driver's reads wait for the window's
    thread, so once the text shows a change its check is done."""
    wait_for(lambda: enabled(inst) == expected, timeout=5)
    return enabled(inst)


def text_becomes(inst, text):
    return wait_for(lambda: inst.control("tbFolder").text == text, timeout=5)


def replace_text(inst, text):
    """Replaces the whole folder text as a user would: select it all, then paste."""
    if text:
        inst.set_clipboard(text)
    inst.focus("tbFolder")
    inst.press("Home", "Shift+End")
    # An empty clipboard pastes nothing: an empty text is the selection deleted.
    inst.press("Ctrl+V" if text else "Delete")
    assert text_becomes(inst, text), \
        f"tbFolder holds {inst.control('tbFolder').text!r}, not {text!r}"


def test_start_button_disabled_until_the_first_change(installer):
    assert installer.control("tbFolder").text == DEFAULT
    assert installer.control("cbPrihvatam").checked is False
    assert enabled(installer) is False
    assert installer.control("bPreuzmi").visible


def test_each_toggle_runs_the_check(installer):
    # The first toggle after start-up ticks the box, and the default folder passes.
    installer.click("cbPrihvatam")
    assert wait_for(lambda: installer.control("cbPrihvatam").checked is True, timeout=5)
    assert settle(installer, True) is True
    installer.click("cbPrihvatam")
    assert settle(installer, False) is False
    # The keyboard toggles it as well: the box has the focus after the click.
    installer.press("Space")
    assert wait_for(lambda: installer.control("cbPrihvatam").checked is True, timeout=5)
    assert settle(installer, True) is True
    assert installer.message_box(timeout=1) is None


# (folder text, start button enabled, why), the box ticked.
ROWS = [
    (DEFAULT, True, "all three conditions are met"),
    ("", False, "empty"),
    ("   ", False, "blanks only"),
    ("c:\\programi\\zunta", True, "case does not matter"),
    ("C:", True, "drive C's current directory"),
    ("C:\\", True, "a drive root"),
    ("  C:\\Zunta  ", True, "blanks around are trimmed"),
    ("\tC:\\Zunta", True, "a pasted tab at the start is trimmed"),
    ("C:\\Zunta\t", False, "a pasted tab at the end is refused"),
    ("C:\\Program Files\\Zunta", False, "a blank inside"),
    ("C:/Zunta", False, "a slash"),
    ("C:\\Programi\\Žurnal", False, "a character outside ASCII"),
    ("c:\\windows\\x", False, "the word WINDOWS"),
    ("C:\\MyDesktopTools", False, "the word DESKTOP inside a name"),
    ("C:\\Zunta:2", False, "a colon after position 2"),
    ("C:\\Zunta(2)", False, "parentheses"),
    ("C:\\Zunta;2", True, "codes 59 to 64 are allowed"),
    ("C:\\Zunta=2", True, "codes 59 to 64 are allowed"),
    ("Q:\\Zunta", False, "no drive Q, and no system error box"),
    ("\\\\server\\share\\Zunta", False, "a network path"),
    ("..\\Zunta", True, "the parent of the current directory"),
    ("\\", True, "the root of the current drive"),
    ("\\Zunta", False, "no folder Zu in the root of drive C"),
    ("Zu\\x", True, "Zu in the current directory, which no check has moved"),
]


def test_folder_texts_decide_while_the_box_is_ticked(installer):
    installer.click("cbPrihvatam")
    assert wait_for(lambda: installer.control("cbPrihvatam").checked is True, timeout=5)
    seen = []
    for text, expected, why in ROWS:
        replace_text(installer, text)
        seen.append((text, settle(installer, expected), expected, why))
    wrong = [row for row in seen if row[1] != row[2]]
    assert not wrong, "\n".join(f"{t!r}: enabled={got}, expected {exp} ({why})"
                                for t, got, exp, why in wrong)
    # No row showed anything: no stop box, no program error.
    assert installer.message_box(timeout=1) is None
    assert installer.alive()


def test_unticked_box_disables_whatever_the_text(installer):
    installer.click("cbPrihvatam")
    assert settle(installer, True) is True
    for text in (DEFAULT, "C:\\", "Zu\\x"):
        replace_text(installer, text)
        assert settle(installer, True) is True, text
    installer.click("cbPrihvatam")
    assert settle(installer, False) is False
    # Every change of the text runs the check again, and it stays disabled.
    for text in (DEFAULT, "C:\\Zunta;2"):
        replace_text(installer, text)
        assert settle(installer, False) is False, text


def test_typing_and_deleting_one_character_runs_the_check_twice(installer):
    installer.click("cbPrihvatam")
    assert settle(installer, True) is True
    # "(" is refused, so the keystroke that types it disables the button and the one that
    # deletes it enables it again: each keystroke ran the check once.
    installer.focus("tbFolder")
    installer.press("End")
    installer.type_text(None, "(")
    assert text_becomes(installer, DEFAULT + "(")
    assert settle(installer, False) is False
    installer.press("BackSpace")
    assert text_becomes(installer, DEFAULT)
    assert settle(installer, True) is True
    # The same with a keystroke that makes the text pass: a backslash, the root of the
    # current drive, typed into the empty box and deleted again.
    replace_text(installer, "")
    assert settle(installer, False) is False
    installer.type_text(None, "\\")
    assert text_becomes(installer, "\\")
    assert settle(installer, True) is True
    installer.press("BackSpace")
    assert text_becomes(installer, "")
    assert settle(installer, False) is False


def test_the_file_system_is_asked_at_every_change(installer, prefix):
    # "\Zunta" depends on a folder Zu in the root of drive C: the verdict follows the file
    # system at the moment of each change, with nothing kept from an earlier check.
    installer.click("cbPrihvatam")
    replace_text(installer, "\\Zunta")
    assert settle(installer, False) is False
    zu = prefix.unix_path("C:\\Zu")
    zu.mkdir()
    try:
        # No change, no check: the button keeps the last verdict.
        assert enabled(installer) is False
        installer.type_text(None, "2")
        assert text_becomes(installer, "\\Zunta2")
        assert settle(installer, True) is True
    finally:
        zu.rmdir()
    installer.press("BackSpace")
    assert text_becomes(installer, "\\Zunta")
    assert settle(installer, False) is False
