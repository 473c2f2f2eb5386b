#!/usr/bin/env python3
"""Writes the menu's settings page (options and the controls panel) into a scene file.

The page is a regular grid of option rows and binding cells; it is made here so every row
has the same shape. The script replaces the entity named obj_Settings in the scene file in
place and leaves everything else of the file as it is. It keeps the ids that the menu
controller and the page animation point at (settings_page, settings_fade, settings_panel,
settings_back, sound_text, sign_in, sign_out).

  tools/menu_pages/make_settings_page.py assets/scenes/MenuScene.json

It also puts a difficulty icon beside the level page's difficulty word.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_menu_pages import (GOLD, TEXT, MUTED, rect, full, image, text, node, binding, dumps, replace)  # noqa: E402

MENU = "@menu_handler"
PAGE = "@settings_page"
ROW = "#24344f"
ROW_H = 42
STEP = 48
COL_W = 360
COLS = (-390, 0, 390)

# Columns of (section title, [(option, label)]) as the page shows them. "Sounds" is the
# game's own sound switch, "Controls" opens the controls panel; the account buttons
# follow the accessibility options.
AIM = [("LookSensitivity", "Look sensitivity"), ("ScopeSensitivity", "Scope sensitivity"),
       ("ScopeFovScaling", "Scale with zoom"), ("InvertVertical", "Invert vertical"),
       ("ViewSmoothing", "View smoothing"), ("AimAssist", "Aim assist")]
SOUND = [("MasterVolume", "Master volume"), ("MusicVolume", "Music"), ("EffectsVolume", "Effects")]
DISPLAY = [("Fullscreen", "Screen"), ("FrameLimit", "Frame limit"), ("Quality", "Quality"),
           ("InterfaceScale", "Interface scale")]
ACCESS = [("Captions", "Captions"), ("LeftHanded", "Left-handed"), ("PauseOnFocusLoss", "Pause when away")]

ACTIONS = [("Fire", "FIRE"), ("ZoomIn", "ZOOM IN"), ("ZoomOut", "ZOOM OUT"), ("Pause", "PAUSE")]
SLOTS = [("Key", "KEYBOARD"), ("Mouse", "MOUSE"), ("Pad", "GAMEPAD")]


def section(title, x, y):
    return node("Section" + title.title().replace(" ", ""), [
        rect((x - COL_W / 2 + 6, y), (COL_W, 30), pivot=(0, 0.5)), text(title, 20, GOLD, bold=True, align="Left")])


def row_frame(name, x, y, label, on_click, value="", keys=None, value_id=None):
    children = [
        node("Label", [rect((16, 0), (COL_W * 0.58, ROW_H), (0, 0.5), pivot=(0, 0.5)),
                       {**text(label, 20, TEXT, align="Left"), "tap_target": False}]),
        node("Value", [rect((-16, 0), (COL_W * 0.4, ROW_H), (1, 0.5), pivot=(1, 0.5)),
                       {**text(value, 20, GOLD, bold=True, align="Right"), "tap_target": False}],
             **({"id": value_id} if value_id else {})),
    ]
    return node(name, [rect((x, y), (COL_W, ROW_H)), image(ROW, "button"),
                       {"type": "UIButton", "on_click": on_click}, {"type": "ButtonClickAnimation"}],
                children, **(keys or {}))


def option_row(option, label, x, y):
    return row_frame("set_" + option, x, y, label, [binding(PAGE, "SettingsPage", "OnSettingClick", option)])


def plain_button(name, x, y, w, label, on_click, color=ROW, label_color=TEXT, icon=None, children=None, font=20):
    kids = list(children or [])
    if icon:
        icon_color = GOLD if label_color == TEXT else label_color
        kids.insert(0, node("Icon", [rect((24, 0), (26, 26), (0, 0.5)), image(icon_color, icon, tap=False)]))
    if label:
        kids.append(node("Label", [rect((14 if icon else 0, 0), (0, 0), (0, 0), (1, 1)),
                                   {**text(label, font, label_color, bold=True), "tap_target": False}]))
    return node(name, [rect((x, y), (w, ROW_H)), image(color, "button"),
                       {"type": "UIButton", "on_click": on_click}, {"type": "ButtonClickAnimation"}], kids)


def settings_panel():
    kids = [
        node("Icon", [rect((-120, 262), (40, 40)), image(GOLD, "icon_gear", tap=False)]),
        node("Header", [rect((30, 262), (300, 56)), text("SETTINGS", 40, GOLD, bold=True)]),
        node("HeaderRule", [rect((0, 228), (1120, 3)), image([1, 1, 1, 0.12], tap=False)]),
    ]
    top = 200
    x = COLS[0]
    kids.append(section("AIM", x, top))
    for i, (opt, label) in enumerate(AIM):
        kids.append(option_row(opt, label, x, top - 40 - i * STEP))
    kids.append(plain_button("btn_Controls", x, top - 40 - len(AIM) * STEP - 18, COL_W, "CONTROLS",
                             [binding(PAGE, "SettingsPage", "OpenControls")], color="#e8b04a",
                             label_color="#1a1208", icon="icon_grid"))

    x = COLS[1]
    kids.append(section("SOUND", x, top))
    # The game's own sound switch, which mutes everything; its caption names what a press does.
    kids.append(node("btn_Sounds", [rect((x, top - 40), (COL_W, ROW_H)), image(ROW, "button"),
                                    {"type": "UIButton", "on_click": [binding(MENU, "MenuHandler", "OnButtonClick", "Sounds")]},
                                    {"type": "ButtonClickAnimation"}], [
        node("Icon", [rect((24, 0), (26, 26), (0, 0.5)), image(GOLD, "icon_sound_on", tap=False)]),
        node("Sound_text", [rect((10, 0), (0, 0), (0, 0), (1, 1)), {**text("Sound Off", 20, TEXT, bold=True), "tap_target": False}],
             id="sound_text"),
    ]))
    for i, (opt, label) in enumerate(SOUND):
        kids.append(option_row(opt, label, x, top - 40 - (i + 1) * STEP))
    y = top - 40 - (len(SOUND) + 1) * STEP - 4
    kids.append(section("DISPLAY", x, y))
    for i, (opt, label) in enumerate(DISPLAY):
        kids.append(option_row(opt, label, x, y - 40 - i * STEP))

    x = COLS[2]
    kids.append(section("ACCESSIBILITY", x, top))
    for i, (opt, label) in enumerate(ACCESS):
        kids.append(option_row(opt, label, x, top - 40 - i * STEP))
    y = top - 40 - len(ACCESS) * STEP - 4
    kids.append(section("ACCOUNT", x, y))
    y -= 40
    sign = [binding(MENU, "MenuHandler", "OnButtonClick", "SignIn")]
    kids.append(node("btn_SignIn", [rect((x, y), (COL_W, ROW_H)), image(ROW, "button"),
                                    {"type": "UIButton", "on_click": sign}, {"type": "ButtonClickAnimation"}], [
        node("spr_SignIn", [full()], [
            node("Icon", [rect((24, 0), (26, 26), (0, 0.5)), image(GOLD, "icon_user", tap=False)]),
            node("Label", [rect((10, 0), (0, 0), (0, 0), (1, 1)), {**text("SIGN IN", 20, TEXT, bold=True), "tap_target": False}]),
        ], id="sign_in", active=False),
        node("spr_SignOut", [full()], [
            node("Icon", [rect((24, 0), (26, 26), (0, 0.5)), image("#7fd08a", "icon_user", tap=False)]),
            node("Label", [rect((10, 0), (0, 0), (0, 0), (1, 1)), {**text("SIGNED IN", 20, TEXT, bold=True), "tap_target": False}]),
        ], id="sign_out"),
    ]))
    y -= STEP
    kids.append(plain_button("btn_MoreGames", x, y, COL_W, "MORE GAMES",
                             [binding(MENU, "MenuHandler", "OnButtonClick", "MoreGames")], icon="icon_play"))
    y -= STEP
    half = COL_W / 2 - 4
    kids.append(plain_button("btn_FreeCoins", x - COL_W / 4 - 2, y, half, "FREE COINS",
                             [binding(MENU, "MenuHandler", "OnButtonClick", "FreeCoins")], icon="icon_coin", font=17))
    kids.append(plain_button("btn_FreeGift", x + COL_W / 4 + 2, y, half, "FREE GIFT",
                             [binding(MENU, "MenuHandler", "OnButtonClick", "FreeGift")], icon="icon_gift", font=17))
    y -= STEP
    kids.append(plain_button("btn_ResetSettings", x, y, COL_W, "RESTORE DEFAULTS",
                             [binding(PAGE, "SettingsPage", "ResetSettings")], icon="icon_retry"))
    return node("SettingsPanel", [rect((0, 40), (1180, 600)), image([0.055, 0.085, 0.14, 0.94], "panel")], kids,
                id="settings_panel")


def controls_panel():
    kids = [
        node("Icon", [rect((-130, 262), (40, 40)), image(GOLD, "icon_grid", tap=False)]),
        node("Header", [rect((30, 262), (320, 56)), text("CONTROLS", 40, GOLD, bold=True)]),
        node("HeaderRule", [rect((0, 228), (1120, 3)), image([1, 1, 1, 0.12], tap=False)]),
    ]
    xs = (-140, 150, 440)
    label_x = -530
    top = 190
    for (slot, title), x in zip(SLOTS, xs):
        kids.append(node("Head" + slot, [rect((x, top), (260, 30)), text(title, 20, GOLD, bold=True)]))
    for i, (action, title) in enumerate(ACTIONS):
        y = top - 56 - i * 62
        kids.append(node("Action" + action, [rect((label_x, y), (260, 40), pivot=(0, 0.5)),
                                             text(title, 22, TEXT, bold=True, align="Left")]))
        for (slot, _), x in zip(SLOTS, xs):
            cell = action + "_" + slot
            kids.append(node("bind_" + cell, [rect((x, y), (260, 50)), image(ROW, "button"),
                                              {"type": "UIButton", "on_click": [binding(PAGE, "SettingsPage", "OnBindClick", cell)]},
                                              {"type": "ButtonClickAnimation"}], [
                node("Value", [full(), {**text("-", 20, TEXT, bold=True), "tap_target": False}])]))
    y = top - 56 - len(ACTIONS) * 62 - 10
    fixed = [
        "LOOK   hold the left mouse button and drag, drag a finger, or the right stick",
        "MENUS   arrow keys or d-pad to move, Return or A to press, B or Escape to go back",
        "Press a cell, then the key, button or trigger to use. Delete clears a key.",
    ]
    for i, line in enumerate(fixed):
        kids.append(node("Hint%d" % (i + 1), [rect((label_x, y - i * 30), (1060, 28), pivot=(0, 0.5)),
                                              text(line, 18, MUTED if i == 2 else TEXT, align="Left")]))
    y -= len(fixed) * 30 + 30
    kids.append(plain_button("btn_ResetControls", -170, y, 300, "RESET TO DEFAULTS",
                             [binding(PAGE, "SettingsPage", "ResetControls")], icon="icon_retry"))
    kids.append(plain_button("btn_Back", 170, y, 300, "DONE", [binding(PAGE, "SettingsPage", "CloseControls")],
                             color="#e8b04a", label_color="#1a1208", icon="icon_back"))
    return node("ControlsPanel", [rect((0, 40), (1180, 600)), image([0.055, 0.085, 0.14, 0.94], "panel")], kids,
                id="controls_panel", active=False)


def settings_page():
    back = node("btn_Back", [rect((0, -305), (240, 64)), image("#e8b04a", "button"),
                             {"type": "UIButton", "on_click": [binding(MENU, "MenuHandler", "OnButtonClick", "Back")]},
                             {"type": "ButtonClickAnimation"}], [
        node("Icon", [rect((-72, 0), (34, 34)), image("#1a1208", "icon_back", tap=False)]),
        node("Label", [rect((18, 0), (150, 56)), text("BACK", 28, "#1a1208", bold=True)]),
    ], id="settings_back")
    fade = node("CenterFade", [full(), {"type": "UIOpacityGroup", "alpha": 0}, image([0.01, 0.02, 0.05, 0.8])],
                id="settings_fade")
    # The panels and the back button are shrunk as one on screens narrower than the page,
    # under the entry animation's own scaling of each.
    fit = node("Fit", [rect((0, 0), (1200, 720)), {"type": "FitToScreen", "margin": 0}],
               [settings_panel(), controls_panel(), back])
    return node("obj_Settings", [
        full(),
        {"type": "PopUpAnimationHandler", "obj_CenterFade": "@settings_fade",
         "ScaleObjs": ["@settings_panel", "@controls_panel", "@settings_back"]},
        {"type": "SettingsPage", "obj_SettingsPanel": "@settings_panel", "obj_ControlsPanel": "@controls_panel",
         "obj_Back": "@settings_back"},
    ], [fade, fit], id="settings_page", active=False)


def find(tree, name):
    for child in tree.get("children", tree.get("entities", [])):
        if child.get("name") == name:
            return tree, child
        found = find(child, name)
        if found:
            return found
    return None


def add_difficulty_icon(scene):
    """A shape beside the level page's difficulty word, so it does not rest on colour."""
    for parent_child in [find(scene, "txt_Difficulty")]:
        if not parent_child:
            return False
        parent, label = parent_child
        if not label.get("id"):
            return False
        siblings = parent["children"]
        siblings[:] = [c for c in siblings if c.get("name") != "DifficultyIcon"]
        r = next(c for c in label["components"] if c["type"] == "UIRect")
        pos = r.get("anchored_position", [0, 0])
        size = r.get("size", [100, 30])
        pivot = r.get("pivot", [0.5, 0.5])
        left = pos[0] - pivot[0] * size[0]
        middle = pos[1] + (0.5 - pivot[1]) * size[1]
        icon = node("DifficultyIcon", [
            {**rect((left - 20, middle), (26, 26), tuple(r.get("anchor_min", (0.5, 0.5))),
                    tuple(r.get("anchor_max", r.get("anchor_min", (0.5, 0.5)))))},
            image(TEXT, "icon_star", tap=False), {"type": "DifficultyIcon", "label": "@" + label["id"]}])
        siblings.insert(siblings.index(label) + 1, icon)
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("scene")
    args = ap.parse_args()
    with open(args.scene) as f:
        scene = json.load(f)
    if not replace(scene, "obj_Settings", settings_page()):
        sys.exit(f"{args.scene}: no entity named obj_Settings to replace")
    if not add_difficulty_icon(scene):
        print(f"{args.scene}: no txt_Difficulty with an id; the difficulty icon was not added", file=sys.stderr)
    with open(args.scene, "w") as f:
        f.write(dumps(scene))


if __name__ == "__main__":
    main()
