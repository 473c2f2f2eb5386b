#!/usr/bin/env python3
"""Write JSON files in the one style of assets/, or check that they are in it.

The style reads well by hand and diffs well: one space of indent per level, and any array or
object whose whole text fits on its line (up to 100 columns, indent and key included) written
on that one line, e.g. a position `[16, 43.1, -60.2]` or a route step
`{"_pointToReach": "@L5b", "mAnimState": "Walk", "_fIdleTime": 0.0}`. Anything longer puts
one member per line. Keys keep their order and numbers keep their form (0.0 stays 0.0).

    tools/format_json.py FILE_OR_DIR...            rewrite the files in place
    tools/format_json.py --check FILE_OR_DIR...    list the files not in the style; exit 1 if any

Generators import `dumps` from here so that what they write is already in the style.
"""
import argparse
import json
import pathlib
import sys

WIDTH = 100
INDENT = " "


def _flat(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def _dumps(v, depth, used):
    """`used` is how many columns the line already holds before this value starts."""
    flat = _flat(v)
    if not isinstance(v, (dict, list)) or not v or used + len(flat) <= WIDTH:
        return flat
    inner = INDENT * (depth + 1)
    if isinstance(v, dict):
        items = []
        for k, x in v.items():
            head = f"{inner}{json.dumps(k, ensure_ascii=False)}: "
            items.append(head + _dumps(x, depth + 1, len(head) + 1))
        open_, close = "{", "}"
    else:
        items = [inner + _dumps(x, depth + 1, len(inner) + 1) for x in v]
        open_, close = "[", "]"
    return open_ + "\n" + ",\n".join(items) + "\n" + INDENT * depth + close


def dumps(value):
    """The text of a whole file in the style, with its final newline."""
    return _dumps(value, 0, 0) + "\n"


def json_files(paths):
    for p in map(pathlib.Path, paths):
        if p.is_dir():
            yield from sorted(p.rglob("*.json"))
        else:
            yield p


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="change nothing; list the files not in the style")
    ap.add_argument("--skip", metavar="LIST",
                    help="a file of paths to leave out, one a line from the repository's root (# starts a comment)")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()

    skipped = set()
    if args.skip:
        base = pathlib.Path(__file__).resolve().parent.parent
        for line in pathlib.Path(args.skip).read_text().splitlines():
            line = line.split("#", 1)[0].strip()
            if line:
                skipped.add((base / line).resolve())

    bad = 0
    for path in json_files(args.paths):
        if path.resolve() in skipped:
            continue
        text = path.read_text(encoding="utf-8")
        try:
            value = json.loads(text)
        except json.JSONDecodeError as e:
            print(f"{path}: not valid JSON: {e}", file=sys.stderr)
            bad += 1
            continue
        styled = dumps(value)
        if text == styled:
            continue
        if args.check:
            print(f"{path}: not in the assets JSON style (run tools/format_json.py {path})")
            bad += 1
        else:
            path.write_text(styled, encoding="utf-8")
            print(f"{path}: rewritten")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
