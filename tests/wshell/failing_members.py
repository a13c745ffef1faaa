"""The members of the stand-in shell that a test makes fail (ZUNTA_WSHELL_FAIL), one table for
the routine tests and the end-to-end tests. A failure of each ends the routine with the
run-time error, which names the member (the program identifier for the creation) and carries
the HRESULT and the shell's own text."""

FAILURES = [
    # member, HRESULT, named in the error as
    ("Create", "0x80040154", "WScript.Shell"),   # class not registered
    ("SpecialFolders", "0x80004005", "SpecialFolders"),
    ("Item", "0x80070002", "Item"),
    ("CreateShortcut", "0x80070005", "CreateShortcut"),
    ("TargetPath", "0x80070057", "TargetPath"),
    ("Arguments", "0x8007000E", "Arguments"),
    ("WindowStyle", "0x80020005", "WindowStyle"),
    ("IconLocation", "0x80070003", "IconLocation"),
    ("Description", "0x8000FFFF", "Description"),
    ("WorkingDirectory", "0x80070020", "WorkingDirectory"),
    ("Save", "0x80070070", "Save"),
]

IDS = [member for member, _, _ in FAILURES]
