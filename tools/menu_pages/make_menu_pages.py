#!/usr/bin/env python3
"""Writes the menu's rifle page and level page into a scene file.

The two pages are long, regular trees (20 display rifles, 25 level buttons, five rating
rows); they are made here so that every button and row has the same shape. The script
replaces the entities named obj_Upgrades and obj_LevelSelection in the scene file in
place (anywhere in its tree) and leaves everything else of the file as it is.

  tools/menu_pages/make_menu_pages.py assets/scenes/MenuScene.json [--menu @menu_handler]

It also points the menu controller (the entity --menu names) at the level page's buttons,
scroll view and labels.
"""
import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from format_json import dumps  # noqa: E402  the one JSON style of assets/

GOLD = "#e8b04a"
TEXT = "#f2f4f8"
MUTED = "#9fb3c8"
DARK = "#1a1208"
BUTTON = "#2f3b4d"
PANEL = [0.06, 0.09, 0.14, 0.94]
BAR_BACK = [0.16, 0.2, 0.27, 1]
GUNS = 20
MENU = "@menu_handler"  # the menu controller's entity; set from the command line
SHOWROOM_LAYER = 8  # the layer the rifles of play are made on
LEVELS = 25


def rect(pos=(0, 0), size=(100, 100), amin=(0.5, 0.5), amax=None, pivot=(0.5, 0.5)):
    return {"type": "UIRect", "anchor_min": list(amin), "anchor_max": list(amax or amin),
            "anchored_position": list(pos), "size": list(size), "pivot": list(pivot)}


def full():
    return rect((0, 0), (0, 0), (0, 0), (1, 1))


def image(color, sprite="", tap=True, **more):
    c = {"type": "UIImage", "color": color}
    if sprite:
        c["sprite"] = sprite
    if not tap:
        c["tap_target"] = False
    c.update(more)
    return c


def text(t, size, color=TEXT, bold=False, align=None):
    c = {"type": "UIText", "text": t, "font_size": size, "color": color}
    if bold:
        c["bold"] = True
    if align:
        c["align"] = align
    return c


def node(name, components, children=None, **keys):
    e = {"name": name}
    e.update(keys)
    e["components"] = components
    if children:
        e["children"] = children
    return e


def binding(target, component, method, arg=None):
    b = {"target": target, "component": component, "method": method}
    if arg is not None:
        b["arg"] = arg
    return b


def button(name, pos, size, label, on_click, color=GOLD, label_color=DARK, icon=None,
           amin=(0.5, 0.5), font=30, **keys):
    children = []
    if icon:
        children.append(node(name + "Icon", [rect((size[1] * 0.55, 0), (size[1] * 0.5, size[1] * 0.5), (0, 0.5)),
                                             image(label_color, icon, tap=False)]))
    if label:
        shift = size[1] * 0.3 if icon else 0
        children.append(node(name + "Label", [rect((shift, 0), (0, 0), (0, 0), (1, 1)),
                                              {**text(label, font, label_color, bold=True), "tap_target": False}]))
    return node(name, [rect(pos, size, amin), image(color, "button"),
                       {"type": "UIButton", "on_click": on_click}, {"type": "ButtonClickAnimation"}], children, **keys)


def back_button(on_click):
    """The round back button of every menu page, top left."""
    return node("btn_Back", [rect((70, -60), (96, 96), (0, 1)), image([0.06, 0.09, 0.15, 0.78], "circle"),
                             {"type": "UIButton", "on_click": on_click}, {"type": "ButtonClickAnimation"}], [
        node("Ring", [rect((0, 0), (96, 96)), image([1, 1, 1, 0.22], "ring", tap=False)]),
        node("Icon", [rect((0, 0), (50, 50)), image(TEXT, "icon_back", tap=False)]),
    ])


def coin_counter():
    """The player's coins, top right, kept up to date."""
    return node("Coins", [rect((-40, -60), (230, 62), (1, 1), pivot=(1, 0.5)), image([0.06, 0.09, 0.15, 0.78], "bar", tap=False)], [
        node("Icon", [rect((-82, 0), (54, 54)), image(TEXT, "icon_coin", tap=False)]),
        node("Value", [rect((22, 0), (140, 48)), text("0", 30, TEXT, bold=True, align="Left"),
                       {"type": "UpdateCoinCount", "isDiamond": False}]),
    ])


# ---------------------------------------------------------------- rifle page

RATINGS = [("Accuracy", "Accuracy"), ("FireRate", "Fire rate"), ("Reloadtime", "Reload"),
           ("BulletCount", "Bullets"), ("Zoom", "Zoom")]


def rating_row(key, label, y):
    return node("Row" + key, [rect((0, y), (380, 52), (0.5, 1))], [
        node("Label" + key, [rect((0, 12), (150, 30), (0, 0.5), pivot=(0, 0.5)), text(label, 24, MUTED, align="Left")]),
        node("txt_" + key, [rect((0, 12), (110, 30), (1, 0.5), pivot=(1, 0.5)),
                            text("0%", 24, TEXT, bold=True, align="Right")], id="txt_" + key.lower()),
        node("BarBack" + key, [rect((0, -14), (380, 12), (0.5, 0.5)), image(BAR_BACK, "bar", tap=False)], [
            node("_" + key, [full(), image(GOLD, "bar", tap=False, fill_method="Horizontal", fill_amount=0.5)],
                 id="bar_" + key.lower())]),
    ])


def display_gun(n):
    # The rifle in profile, barrel to the right, turned about the middle of its length.
    return {"name": "Gun%02d" % n, "id": "gun%d" % n, "active": False, "rotation": [0, -90, 0],
            "components": [],
            "children": [{"name": "Model", "position": [0, -0.02, -0.1],
                          "components": [{"type": "GunDisplayModel", "rifle": "weapon/rifle_%02d" % n}]}]}


def showroom():
    return {
        "name": "Showroom", "position": [0, 400, 0],
        "components": [],
        "children": [
            # Drawn over the menu's view, from the side the menu's sun lights; only the
            # showroom's layer, so nothing of the city behind comes through.
            {"name": "ShowroomCamera", "position": [-4.4, 3.6, 31], "rotation": [6, 180, 0],
             "components": [{"type": "Camera", "field_of_view": 30, "near": 1, "far": 120, "depth": 5,
                             "clear": "color", "clear_color": "#151d29", "layers": [SHOWROOM_LAYER]}]},
            {"name": "BackWall", "layer": SHOWROOM_LAYER, "position": [0, 6, -16], "scale": [90, 50, 1],
             "components": [{"type": "MeshRenderer", "shape": "box", "color": [0.1, 0.13, 0.19, 1]}]},
            {"name": "Pedestal", "layer": SHOWROOM_LAYER, "position": [0, -3.1, 1], "scale": [15.5, 0.5, 6.5],
             "components": [{"type": "MeshRenderer", "shape": "cylinder", "color": [0.24, 0.29, 0.37, 1]}]},
            {"name": "PedestalRim", "layer": SHOWROOM_LAYER, "position": [0, -3.1, 1], "scale": [15.9, 0.12, 6.7],
             "components": [{"type": "MeshRenderer", "shape": "cylinder", "color": [0.85, 0.62, 0.25, 1]}]},
            {"name": "Turntable", "id": "turntable", "components": [],
             "children": [display_gun(n) for n in range(1, GUNS + 1)]},
        ],
    }


def rifle_page():
    up = "@upgrades_page"
    handler = {
        "type": "UpgradesHandler",
        "_baseGroup": "@base_group", "obj_Next": "@next", "Obj_Prev": "@prev",
        "_GunsParent": "@turntable", "_Guns": ["@gun%d" % n for n in range(1, GUNS + 1)],
        "obj_Play": "@play_panel", "obj_Buy": "@buy_panel", "obj_WatchVideo": "@video_panel",
        "txt_VideoCount": "@video_count", "txt_Cost": "@cost",
        "txt_Name": "@gun_name",
    }
    for key, _ in RATINGS:
        handler["_" + key] = "@bar_" + key.lower()
        handler["txt_" + key] = "@txt_" + key.lower()

    stats = node("StatsPanel", [rect((-40, 20), (440, 420), (1, 0.5), pivot=(1, 0.5)), image(PANEL, "panel", tap=False)], [
        node("txt_Name", [rect((0, -46), (400, 56), (0.5, 1)), text("Rifle", 38, GOLD, bold=True)], id="gun_name"),
        node("NameRule", [rect((0, -84), (380, 2), (0.5, 1)), image([0.3, 0.36, 0.46, 1], tap=False)]),
    ] + [rating_row(key, label, -128 - 62 * i) for i, (key, label) in enumerate(RATINGS)])

    coin_icon = lambda name: node(name, [rect((-100, 0), (40, 40), (0.5, 0.5)), image(TEXT, "icon_coin", tap=False)])
    buy_panel = node("obj_Buy", [rect((0, 86), (640, 148), (0.36, 0)), image(PANEL, "panel", tap=False)], [
        node("PriceRow", [rect((-150, 36), (260, 50), (0.5, 0.5))], [
            coin_icon("PriceIcon"),
            node("txt_Cost", [rect((20, 0), (180, 50), (0.5, 0.5)), text("0", 38, GOLD, bold=True, align="Left")], id="cost"),
        ]),
        button("btn_Buy", (160, 36), (250, 64), "BUY", [binding(up, "UpgradesHandler", "OnBuyClick")]),
        button("btn_WatchVideo", (-150, -36), (280, 56), "WATCH VIDEO", [binding(up, "UpgradesHandler", "OnWatchVideo")],
               color=BUTTON, label_color=TEXT, icon="icon_play", font=24),
        button("btn_Share", (160, -36), (250, 56), "SHARE", [binding(up, "UpgradesHandler", "Sharetounlock")],
               color=BUTTON, label_color=TEXT, icon="icon_gift", font=24),
    ], id="buy_panel", active=False)
    video_panel = node("obj_WatchVideo", [rect((-260, 110), (440, 60), (1, 0)), image(PANEL, "panel", tap=False)], [
        node("VideoCaption", [rect((-50, 0), (300, 40), (0.5, 0.5)), text("Videos still to watch", 24, MUTED)]),
        node("txt_VideoCount", [rect((160, 0), (80, 40), (0.5, 0.5)), text("5", 30, GOLD, bold=True)], id="video_count"),
    ], id="video_panel", active=False)
    play_panel = node("obj_Play", [rect((0, 70), (640, 150), (0.36, 0))], [
        button("btn_Play", (0, 36), (300, 84), "PLAY", [binding(MENU, "MenuHandler", "OnButtonClick", "Play")],
               icon="icon_play", font=38),
    ], id="play_panel", active=False)

    base = node("BaseGroup", [full(), {"type": "UIOpacityGroup"}], [
        node("TopBar", [rect((0, 0), (0, 110), (0, 1), (1, 1), pivot=(0.5, 1)),
                        image([0.03, 0.05, 0.08, 0.85], "gradient_vertical", tap=False)]),
        node("PageTitle", [rect((150, -56), (500, 60), (0, 1), pivot=(0, 0.5)), text("SELECT RIFLE", 44, TEXT, bold=True, align="Left")]),
        back_button([binding(MENU, "MenuHandler", "OnButtonClick", "Back")]),
        coin_counter(),
        stats,
        button("Obj_Prev", (60, 50), (84, 84), "", [binding(up, "UpgradesHandler", "OnButtonClick", "Prev")],
               color=BUTTON, label_color=TEXT, amin=(0, 0.5), id="prev"),
        button("obj_Next", (740, 50), (84, 84), "", [binding(up, "UpgradesHandler", "OnButtonClick", "Next")],
               color=BUTTON, label_color=TEXT, amin=(0, 0.5), id="next"),
        play_panel, buy_panel, video_panel,
    ], id="base_group")
    # Arrows: the next icon, and the same icon mirrored for previous.
    arrows = {c["name"]: c for c in base["children"]}
    for b, flip in ((arrows["Obj_Prev"], True), (arrows["obj_Next"], False)):
        b["children"] = [node(b["name"] + "Icon", [rect((0, 0), (46, 46), (0.5, 0.5)), image(TEXT, "icon_next", tap=False)],
                              scale=[-1, 1, 1] if flip else [1, 1, 1])]

    model_area = node("ModelArea", [rect((40, 40), (820, 420), (0, 0.5), pivot=(0, 0.5)), image([0, 0, 0, 0]),
                                    {"type": "UIEventTrigger",
                                     "on_down": [binding(up, "UpgradesHandler", "OnPointerEnter")],
                                     "on_drag": [binding(up, "UpgradesHandler", "OnDrag")],
                                     "on_up": [binding(up, "UpgradesHandler", "OnPointerExit")]}])
    return node("obj_Upgrades", [full(), handler], [showroom(), model_area, base], id="upgrades_page", active=False)


# ---------------------------------------------------------------- level page

def level_button(n, menu):
    x = 100 + (n - 1) * 170
    lid = "level%d" % n
    return node("Level_%d" % n, [
        rect((x, 0), (150, 150), (0, 0.5)), image([0.14, 0.18, 0.25, 1], "panel"),
        {"type": "UIButton", "on_click": [binding("@" + lid, "LevelDataUI", "OnButton")]},
        {"type": "LevelDataUI", "iLevelNo": n, "_LevelTitle1": "@%s_t1" % lid, "_LevelTitle2": "@%s_t2" % lid,
         "LockImg": "@%s_lock" % lid, "UnlockImg": "@%s_open" % lid, "SelectedImg": "@%s_sel" % lid},
    ], [
        node("UnlockImg", [full(), image([0.2, 0.27, 0.37, 1], "panel", tap=False)], id=lid + "_open"),
        node("SelectedImg", [rect((0, 0), (12, 12), (0, 0), (1, 1)), image(GOLD, "panel", tap=False)], [
            node("SelectedInner", [rect((0, 0), (-10, -10), (0, 0), (1, 1)), image([0.26, 0.2, 0.08, 1], "panel", tap=False)]),
        ], id=lid + "_sel", active=False),
        node("Number", [rect((0, 10), (140, 80), (0.5, 0.5)), text(str(n), 60, TEXT, bold=True)], id=lid + "_t1"),
        node("Caption", [rect((0, -44), (140, 30), (0.5, 0.5)), text("MISSION", 20, MUTED, bold=True)]),
        node("LockImg", [full(), image([0.09, 0.11, 0.15, 1], "panel")], [
            node("LockIcon", [rect((0, 14), (54, 54), (0.5, 0.5)), image(MUTED, "icon_lock", tap=False)]),
            node("LockNumber", [rect((0, -40), (140, 30), (0.5, 0.5)), text(str(n), 24, MUTED, bold=True)], id=lid + "_t2"),
        ], id=lid + "_lock", active=False),
    ], id=lid)


def level_page(menu):
    menu_click = lambda arg: [binding(menu, "MenuHandler", "OnButtonClick", arg)]
    width = 100 + (LEVELS - 1) * 170 + 100
    scroll = node("LevelScroll", [
        rect((40, 110), (1200, 210), (0, 0.5), pivot=(0, 0.5)), image([0.03, 0.05, 0.08, 0.6], "panel"),
        {"type": "UIScrollView", "horizontal": True, "vertical": False, "content": "@level_content"},
    ], [node("LevelContent", [rect((0, 0), (width, 200), (0, 0.5), pivot=(0, 0.5))],
             [level_button(n, menu) for n in range(1, LEVELS + 1)], id="level_content")], id="level_scroll")

    def row(key, label, y, tid, value_color=TEXT, icon=None):
        kids = [node("Label" + key, [rect((0, y), (260, 40), (0, 1), pivot=(0, 0.5)), text(label, 26, MUTED, align="Left")]),
                node(key, [rect((300, y), (260, 40), (0, 1), pivot=(0, 0.5)), text("0", 30, value_color, bold=True, align="Left")], id=tid)]
        if icon:
            kids.append(node(key + "Icon", [rect((276, y), (30, 30), (0, 1)), image(TEXT, icon, tap=False)]))
        return kids

    details = node("LevelDetails", [rect((40, 40), (1200, 290), (0, 0), pivot=(0, 0)), image(PANEL, "panel", tap=False)], [
        node("txt_LevelTitle", [rect((36, -44), (760, 56), (0, 1), pivot=(0, 0.5)), text("Mission", 40, GOLD, bold=True, align="Left")],
             id="level_title"),
        node("txt_lvlDes", [rect((36, -112), (740, 80), (0, 1), pivot=(0, 0.5)), text("", 24, TEXT, align="Left")], id="level_des"),
        node("DetailRows", [rect((36, 0), (700, 0), (0, 0), (0, 1), pivot=(0, 0.5))],
             row("txt_ReqBulletVal", "Required hit", -182, "level_req")
             + row("txt_RewardVal", "Reward", -224, "level_reward", GOLD, "icon_coin")
             + row("txt_Difficulty", "Difficulty", -266, "level_difficulty")),
        button("btn_Play", (-190, -10), (300, 96), "PLAY", menu_click("Play"), icon="icon_play", amin=(1, 0.5), font=40),
    ])
    page = node("obj_LevelSelection", [full()], [
        node("LevelBackground", [full(), image([0.05, 0.08, 0.13, 0.82], tap=False)]),
        node("TopBar", [rect((0, 0), (0, 110), (0, 1), (1, 1), pivot=(0.5, 1)),
                        image([0.03, 0.05, 0.08, 0.85], "gradient_vertical", tap=False)]),
        node("PageTitle", [rect((150, -56), (600, 60), (0, 1), pivot=(0, 0.5)), text("SELECT MISSION", 44, TEXT, bold=True, align="Left")]),
        back_button(menu_click("Back")),
        coin_counter(),
        scroll, details,
    ], id="levels_page", active=False)
    return page


def menu_fields():
    """The level page's fields of the menu controller, by the ids above."""
    return {"obj_Levels": ["@level%d" % n for n in range(1, LEVELS + 1)],
            "_scrRect": "@level_scroll", "_contentRect": "@level_content",
            "txt_LevelTitle": "@level_title", "txt_lvlDes": "@level_des", "txt_RewardVal": "@level_reward",
            "txt_ReqBulletVal": "@level_req", "txt_Difficulty": "@level_difficulty"}


def set_menu_fields(tree, menu_id):
    for child in tree.get("children", tree.get("entities", [])):
        if child.get("id") == menu_id:
            for c in child["components"]:
                if c["type"] == "MenuHandler":
                    c.update(menu_fields())
                    return True
        if set_menu_fields(child, menu_id):
            return True
    return False


def replace(tree, name, new):
    for i, child in enumerate(tree.get("children", tree.get("entities", []))):
        if child.get("name") == name:
            kept = {k: child[k] for k in ("position",) if k in child}
            tree.get("children", tree.get("entities"))[i] = new | kept
            return True
        if replace(child, name, new):
            return True
    return False


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("scene")
    ap.add_argument("--menu", default="@menu_handler", help="reference to the menu controller's entity")
    args = ap.parse_args()
    global MENU
    MENU = args.menu
    with open(args.scene) as f:
        scene = json.load(f)
    rifle = rifle_page()
    level = level_page(MENU)
    replaced = [name for name, page in (("obj_Upgrades", rifle), ("obj_LevelSelection", level))
                if replace(scene, name, page)]
    if not replaced:
        sys.exit(f"{args.scene}: no entity named obj_Upgrades or obj_LevelSelection to replace")
    if not set_menu_fields(scene, MENU[1:]):
        sys.exit(f"{args.scene}: no MenuHandler on an entity with the id {MENU[1:]}")
    with open(args.scene, "w") as f:
        f.write(dumps(scene))


if __name__ == "__main__":
    main()
