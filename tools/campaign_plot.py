#!/usr/bin/env python3
"""The bot's campaign as figures: a table per level and a plot of coins and rifle against level.

Reads the JSON that `vantage --headless --autoplay --dump-state` prints at the end of its run
(the last line of its output that parses as a JSON object with a "campaign" list), writes the
plot as an SVG and puts the table into a Markdown file between the markers
<!-- campaign-table --> and <!-- /campaign-table -->.

    build/ci/app/vantage --headless --autoplay --dump-state > /tmp/campaign.txt
    tools/campaign_plot.py /tmp/campaign.txt --svg docs/campaign.svg --markdown docs/campaign.md

The SVG is drawn by hand so the script needs nothing beyond Python itself.
"""
import argparse
import json
import sys
from pathlib import Path

BEGIN = "<!-- campaign-table -->"
END = "<!-- /campaign-table -->"


def read_campaign(text):
    """The campaign list of the last dump-state object in `text`."""
    for line in reversed(text.splitlines()):
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            state = json.loads(line)
        except json.JSONDecodeError:
            continue
        if isinstance(state, dict) and isinstance(state.get("campaign"), list):
            return state["campaign"]
    raise SystemExit("campaign_plot: no --dump-state object with a \"campaign\" list in the input")


def table(campaign):
    rows = [
        "| Level | Plays | Won | Coins before | Coins after | Rifle | Bought | Shots | Game time | Lost to |",
        "|---:|---:|:---:|---:|---:|---:|:---|---:|---:|:---|",
    ]
    for r in campaign:
        bought = ", ".join(str(b) for b in r.get("bought", [])) or "-"
        fails = "; ".join(r.get("fails", [])) or "-"
        minutes, seconds = divmod(int(round(r.get("seconds", 0))), 60)
        rows.append(
            f"| {r['level']} | {r['attempts']} | {'yes' if r['won'] else 'no'} | {r['coinsBefore']:,} | "
            f"{r['coinsAfter']:,} | {r['rifle']} | {bought} | {r.get('shots', 0)} | {minutes}:{seconds:02d} | {fails} |"
        )
    plays = sum(r["attempts"] for r in campaign)
    videos = sum(r.get("videos", 0) for r in campaign)
    total = sum(r.get("seconds", 0) for r in campaign)
    last = campaign[-1] if campaign else None
    rows.append("")
    rows.append(
        f"{len(campaign)} levels in {plays} plays, {int(total // 60)} minutes of play, {videos} videos; "
        f"final balance {last['coinsAfter']:,} coins with rifle {last['rifle']}." if last else "No levels played."
    )
    return "\n".join(rows)


def svg(campaign):
    w, h = 820, 420
    left, right, top, bottom = 80, 70, 40, 60
    pw, ph = w - left - right, h - top - bottom
    levels = [r["level"] for r in campaign]
    coins = [r["coinsAfter"] for r in campaign]
    before = [r["coinsBefore"] for r in campaign]
    rifles = [r["rifle"] for r in campaign]
    n_max = max(levels) if levels else 25
    c_max = max(coins + before + [1])
    step = 10 ** (len(str(int(c_max))) - 1)
    c_top = ((int(c_max) // step) + 1) * step
    r_top = 20

    def x(level):
        return left + (level - 1) / max(n_max - 1, 1) * pw

    def yc(value):
        return top + ph - value / c_top * ph

    def yr(value):
        return top + ph - value / r_top * ph

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}" '
        'font-family="sans-serif" font-size="12">',
        f'<rect width="{w}" height="{h}" fill="#ffffff"/>',
        f'<text x="{w / 2}" y="22" text-anchor="middle" font-size="15">The bot\'s campaign: coins and rifle by level</text>',
    ]
    for i in range(6):
        v = c_top * i / 5
        out.append(f'<line x1="{left}" x2="{left + pw}" y1="{yc(v):.1f}" y2="{yc(v):.1f}" stroke="#e4e4e4"/>')
        out.append(f'<text x="{left - 6}" y="{yc(v) + 4:.1f}" text-anchor="end" fill="#1f5fa8">{int(v):,}</text>')
    for r in range(0, r_top + 1, 5):
        out.append(f'<text x="{left + pw + 6}" y="{yr(r) + 4:.1f}" fill="#b8491c">{r}</text>')
    for level in range(1, n_max + 1):
        out.append(f'<text x="{x(level):.1f}" y="{top + ph + 16}" text-anchor="middle">{level}</text>')
    out.append(f'<rect x="{left}" y="{top}" width="{pw}" height="{ph}" fill="none" stroke="#888"/>')
    out.append(f'<text x="{left + pw / 2}" y="{h - 18}" text-anchor="middle">level</text>')
    out.append(f'<text x="18" y="{top + ph / 2}" transform="rotate(-90 18 {top + ph / 2})" text-anchor="middle" '
               'fill="#1f5fa8">coins after the win</text>')
    out.append(f'<text x="{w - 14}" y="{top + ph / 2}" transform="rotate(90 {w - 14} {top + ph / 2})" '
               'text-anchor="middle" fill="#b8491c">rifle held</text>')
    if levels:
        pts = " ".join(f"{x(l):.1f},{yc(c):.1f}" for l, c in zip(levels, coins))
        out.append(f'<polyline points="{pts}" fill="none" stroke="#1f5fa8" stroke-width="2.5"/>')
        pts = " ".join(f"{x(l):.1f},{yc(c):.1f}" for l, c in zip(levels, before))
        out.append(f'<polyline points="{pts}" fill="none" stroke="#1f5fa8" stroke-width="1" stroke-dasharray="4 3"/>')
        steps = []
        for i, (l, r) in enumerate(zip(levels, rifles)):
            x0 = x(l) - (pw / max(n_max - 1, 1)) / 2 if i else x(l)
            x1 = x(l) + (pw / max(n_max - 1, 1)) / 2 if i < len(levels) - 1 else x(l)
            steps.append(f"{x0:.1f},{yr(r):.1f} {x1:.1f},{yr(r):.1f}")
        out.append(f'<polyline points="{" ".join(steps)}" fill="none" stroke="#b8491c" stroke-width="2.5"/>')
        for l, c in zip(levels, coins):
            out.append(f'<circle cx="{x(l):.1f}" cy="{yc(c):.1f}" r="3" fill="#1f5fa8"/>')
    lx = left + 12
    out.append(f'<line x1="{lx}" x2="{lx + 24}" y1="{top + 14}" y2="{top + 14}" stroke="#1f5fa8" stroke-width="2.5"/>')
    out.append(f'<text x="{lx + 30}" y="{top + 18}">coins after the win</text>')
    out.append(f'<line x1="{lx}" x2="{lx + 24}" y1="{top + 30}" y2="{top + 30}" stroke="#1f5fa8" '
               'stroke-dasharray="4 3"/>')
    out.append(f'<text x="{lx + 30}" y="{top + 34}">coins before the first play</text>')
    out.append(f'<line x1="{lx}" x2="{lx + 24}" y1="{top + 46}" y2="{top + 46}" stroke="#b8491c" stroke-width="2.5"/>')
    out.append(f'<text x="{lx + 30}" y="{top + 50}">rifle held (right axis)</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dump", nargs="?", help="the program's output (default: standard input)")
    parser.add_argument("--svg", help="write the plot here")
    parser.add_argument("--markdown", help="put the table into this file between the markers")
    args = parser.parse_args()
    text = Path(args.dump).read_text() if args.dump else sys.stdin.read()
    campaign = read_campaign(text)
    if args.svg:
        Path(args.svg).write_text(svg(campaign))
    rows = table(campaign)
    if args.markdown:
        doc = Path(args.markdown)
        body = doc.read_text() if doc.exists() else f"{BEGIN}\n{END}\n"
        if BEGIN not in body or END not in body:
            raise SystemExit(f"campaign_plot: {doc} has no {BEGIN} ... {END} block to fill")
        head, rest = body.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        doc.write_text(f"{head}{BEGIN}\n{rows}\n{END}{tail}")
    else:
        print(rows)


if __name__ == "__main__":
    main()
