#!/usr/bin/env python3
"""Writes the program's built-in animations: thirteen stickers, eight scenes in a light and a dark
drawing and three composer marks, each a Lottie file of a few shape layers, plus the description of
the built-in sticker set. Usage: animations.py <output folder>."""
import json
import math
import os
import sys

FPS = 60
EASE = {"i": {"x": [0.45], "y": [1]}, "o": {"x": [0.55], "y": [0]}}


def fixed(value):
    return {"a": 0, "k": value}


def moving(frames, values):
    """A property that passes through the values at the frames and ends where it began."""
    keys = []
    for t, v in zip(frames, values):
        key = {"t": t, "s": v if isinstance(v, list) else [v]}
        key.update(EASE)
        keys.append(key)
    keys[-1] = {"t": frames[-1], "s": keys[-1]["s"]}
    return {"a": 1, "k": keys}


def colour(hex_text, alpha=1.0):
    h = hex_text.lstrip("#")
    return [int(h[i:i + 2], 16) / 255 for i in (0, 2, 4)] + [alpha]


def group(shape, fill, at=(0, 0), stroke=None):
    items = [shape]
    if fill is not None:
        items.append({"ty": "fl", "c": fixed(colour(fill)), "o": fixed(100), "r": 1, "nm": "fill"})
    if stroke is not None:
        items.append({"ty": "st", "c": fixed(colour(stroke[0])), "o": fixed(100), "w": fixed(stroke[1]),
                      "lc": 2, "lj": 2, "nm": "stroke"})
    items.append({"ty": "tr", "p": fixed(list(at)), "a": fixed([0, 0]), "s": fixed([100, 100]),
                  "r": fixed(0), "o": fixed(100), "nm": "place"})
    return {"ty": "gr", "it": items, "nm": shape["nm"]}


def ellipse(w, h):
    return {"ty": "el", "p": fixed([0, 0]), "s": fixed([w, h]), "nm": "ellipse"}


def rect(w, h, r=0):
    return {"ty": "rc", "p": fixed([0, 0]), "s": fixed([w, h]), "r": fixed(r), "nm": "rect"}


def line(points):
    n = len(points)
    return {"ty": "sh", "ks": fixed({"c": False, "v": points, "i": [[0, 0]] * n, "o": [[0, 0]] * n}),
            "nm": "path"}


def layer(index, name, shapes, end, position, scale=None, rotation=None, opacity=None):
    return {
        "ddd": 0, "ind": index, "ty": 4, "nm": name, "sr": 1, "ao": 0, "bm": 0,
        "ip": 0, "op": end, "st": 0,
        "ks": {
            "o": opacity or fixed(100),
            "r": rotation or fixed(0),
            "p": position if isinstance(position, dict) else fixed(list(position) + [0]),
            "a": fixed([0, 0, 0]),
            "s": scale or fixed([100, 100, 100]),
        },
        "shapes": shapes,
    }


def animation(name, size, end, layers):
    # Layers are listed top first, as the format draws the last one at the bottom.
    for i, l in enumerate(layers):
        l["ind"] = i + 1
    return {"v": "5.7.4", "fr": FPS, "ip": 0, "op": end, "w": size, "h": size, "nm": name, "ddd": 0,
            "assets": [], "layers": layers}


def bounce(end, height):
    half = end // 2
    return moving([0, half, end], [[256, 256, 0], [256, 256 - height, 0], [256, 256, 0]])


def pulse(end, low, high):
    half = end // 2
    return moving([0, half, end], [[low, low, 100], [high, high, 100], [low, low, 100]])


def swing(end, angle):
    q = end // 4
    return moving([0, q, 2 * q, 3 * q, end], [0, angle, 0, -angle, 0])


# The built-in set: name, emoji, title, face colour, what the prop is and how the sticker moves.
STICKERS = [
    ("hello", "\U0001F44B", "Привет", "#FFC93C", 150, "wave"),
    ("thanks", "\U0001F64F", "Спасибо", "#FFB547", 150, "bow"),
    ("laugh", "\U0001F602", "Ха-ха", "#FFD23F", 150, "shake"),
    ("done", "\u2705", "Готово", "#5BD17A", 150, "pop"),
    ("hooray", "\U0001F389", "Ура", "#FF8FAB", 150, "jump"),
    ("sad", "\U0001F622", "Грущу", "#7FB3FF", 180, "droop"),
    ("waiting", "\u23F3", "Жду", "#F4A259", 180, "turn"),
    ("confused", "\U0001F914", "Не понял", "#C6A7FF", 180, "tilt"),
    ("tired", "\U0001F634", "Устал", "#9AD0EC", 180, "breathe"),
    ("running-late", "\U0001F3C3", "Бегу", "#FF7B54", 60, "run"),
    ("in-class", "\U0001F4DA", "На паре", "#6FCF97", 180, "nod"),
    ("hug", "\U0001F917", "Обнимаю", "#FFB4A2", 150, "squeeze"),
    ("bye", "\u270C\uFE0F", "Пока", "#FFD166", 180, "wave"),
]


def sticker(name, face, end, motion):
    pos, scale, rot = fixed([256, 256, 0]), None, None
    if motion in ("jump", "pop", "run"):
        pos = bounce(end, 48 if motion != "run" else 24)
    if motion in ("breathe", "squeeze", "pop"):
        scale = pulse(end, 96, 106)
    if motion in ("wave", "shake", "tilt", "turn", "nod", "bow", "droop"):
        rot = swing(end, {"shake": 8, "turn": 14, "nod": 6, "bow": 10, "droop": 4}.get(motion, 12))
    eyes_open = motion not in ("tired",)
    eye = ellipse(28, 40 if eyes_open else 8)
    mouth = line([[-60, 40], [0, 80 if motion not in ("sad", "droop", "tired") else 50], [60, 40]])
    shapes = [
        group(eye, "#3B2F2F", (-60, -30)),
        group(eye, "#3B2F2F", (60, -30)),
        group(mouth, None, (0, 0), stroke=("#3B2F2F", 16)),
        group(ellipse(320, 320), face),
    ]
    hand = layer(0, "hand", [group(ellipse(96, 96), face, stroke=("#3B2F2F", 8))], end,
                 {"a": 0, "k": [400, 360, 0]}, rotation=swing(end, 25))
    body = layer(0, "face", shapes, end, pos, scale, rot)
    shadow = layer(0, "shadow", [group(ellipse(260, 40), "#000000")], end, (256, 470),
                   opacity=fixed(18))
    return animation("sticker-" + name, 512, end, [hand, body, shadow])


SCENES = [
    ("hello", 390, "#FFC93C"), ("empty-chats", 240, "#7FB3FF"), ("not-found", 360, "#C6A7FF"),
    ("saved", 300, "#5BD17A"), ("friends", 360, "#FF8FAB"), ("communities", 360, "#6FCF97"),
    ("offline", 240, "#F4A259"), ("groups", 360, "#9AD0EC"),
]


def scene(name, end, accent, dark):
    ground = "#2B3444" if dark else "#E4EAF4"
    ink = "#E8EEF8" if dark else "#3B4A63"
    bubbles = []
    for i in range(3):
        angle = 2 * math.pi * i / 3
        x = 256 + 150 * math.cos(angle)
        y = 230 + 110 * math.sin(angle)
        bubbles.append(layer(0, "bubble-%d" % i, [group(ellipse(70, 70), accent)], end,
                             fixed([x, y, 0]), scale=pulse(end, 80 + 10 * i, 110), opacity=fixed(85)))
    figure = layer(0, "figure", [
        group(ellipse(24, 24), ink, (-36, -10)),
        group(ellipse(24, 24), ink, (36, -10)),
        group(line([[-40, 40], [0, 60], [40, 40]]), None, stroke=(ink, 10)),
        group(ellipse(200, 200), accent),
    ], end, bounce(end, 16))
    floor = layer(0, "ground", [group(rect(380, 60, 30), ground)], end, (256, 430))
    return animation("brask-" + name, 512, end, bubbles + [figure, floor])


MARKS = [
    ("composer-plus", 60, "plus"), ("composer-record", 48, "record"), ("composer-sticker", 54, "sticker"),
]


def mark(name, end, kind):
    # Marks are drawn in white: the program tints them, keeping only their coverage.
    if kind == "plus":
        shapes = [group(rect(16, 80, 8), "#FFFFFF"), group(rect(80, 16, 8), "#FFFFFF")]
        motion = {"rotation": moving([0, end], [0, 90])}
    elif kind == "record":
        shapes = [group(rect(40, 64, 20), "#FFFFFF"),
                  group(line([[-32, 10], [-32, 24], [0, 48], [32, 24], [32, 10]]), None,
                        stroke=("#FFFFFF", 10))]
        motion = {"scale": pulse(end, 100, 120)}
    else:
        shapes = [group(ellipse(14, 14), "#FFFFFF", (-18, -12)), group(ellipse(14, 14), "#FFFFFF", (18, -12)),
                  group(line([[-24, 14], [0, 30], [24, 14]]), None, stroke=("#FFFFFF", 9)),
                  group(ellipse(96, 96), None, stroke=("#FFFFFF", 10))]
        motion = {"rotation": swing(end, 15)}
    return animation("brask-" + name, 120, end, [layer(0, kind, shapes, end, (60, 60), **motion)])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {}
    for name, _, _, face, end, motion in STICKERS:
        files[name] = sticker(name, face, end, motion)
    for name, end, accent in SCENES:
        files["scene-" + name] = scene(name, end, accent, False)
        files["scene-" + name + "-dark"] = scene(name, end, accent, True)
    for name, end, kind in MARKS:
        files[name] = mark(name, end, kind)
    for name, data in files.items():
        write(os.path.join(out, name + ".json"), json.dumps(data, ensure_ascii=False, separators=(",", ":")))
    described = {"set": "brask", "title": "Wemb",
                 "stickers": [{"name": n, "emoji": e, "title": t} for n, e, t, _, _, _ in STICKERS]}
    write(os.path.join(out, "set.json"), json.dumps(described, ensure_ascii=False, separators=(",", ":")))


def write(path, text):
    # Left as it was when unchanged, so what embeds it is not built again.
    data = text.encode("utf-8")
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
