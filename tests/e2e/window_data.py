"""What the driver reads of a window, its controls and its status bar, as plain records."""

import dataclasses


@dataclasses.dataclass
class Control:
    id: int
    cls: str
    text: str
    style: int
    exstyle: int
    rect: tuple  # left, top, width, height in client coordinates of the window
    visible: bool
    enabled: bool
    checked: object  # True/False for check boxes and radio buttons, else None
    focused: bool
    parent_id: int

    @classmethod
    def from_json(cls, j):
        return cls(id=j["id"], cls=j["class"], text=j["text"], style=j["style"],
                   exstyle=j["exstyle"], rect=tuple(j["rect"]), visible=j["visible"],
                   enabled=j["enabled"], checked=j["checked"], focused=j["focused"],
                   parent_id=j["parent_id"])


@dataclasses.dataclass
class Status:
    texts: list  # the part texts, left to right
    part_rects: list  # (left, top, width, height) per part, in the status bar's client area
    rights: list  # the right edges the parts were given (-1: to the end)
    width: int  # the width of the status bar's client area
    progress_pos: object
    progress_visible: object
    progress_rect: object  # in the status bar's client area
    progress_range: object
    progress_style: object

    @classmethod
    def from_json(cls, j):
        p = j["progress"] or {}
        return cls(texts=j["texts"], part_rects=[tuple(r) for r in j["part_rects"]],
                   rights=j["rights"], width=j["width"], progress_pos=p.get("pos"),
                   progress_visible=p.get("visible"),
                   progress_rect=tuple(p["rect"]) if p else None,
                   progress_range=(p["low"], p["high"]) if p else None,
                   progress_style=p.get("style"))


@dataclasses.dataclass
class WindowInfo:
    title: str
    outer: tuple  # left, top, width, height on the screen
    client: tuple  # left, top (screen position of the client area), width, height
    style: int
    exstyle: int
    screen: tuple  # width, height of the primary screen
    work_area: tuple  # left, top, width, height
    visible: bool
    enabled: bool
    focus_id: object

    @classmethod
    def from_json(cls, j):
        return cls(title=j["title"], outer=tuple(j["outer"]), client=tuple(j["client"]),
                   style=j["style"], exstyle=j["exstyle"], screen=tuple(j["screen"]),
                   work_area=tuple(j["work_area"]), visible=j["visible"],
                   enabled=j["enabled"], focus_id=j["focus_id"])
