#!/usr/bin/env python3
"""Times the traffic of a city so that no two cars ever meet.

Cars keep one speed, drawn from 13 to 16 units a second, from the first point of their
lane to its end, where they leave the streets. This reads the lanes (the "TrafficPath"
entities) of each traffic template in assets/templates/vehicles/traffic_*.json, offers a
car on every lane every HEADWAY seconds, moves each offer later (a quarter second at a
time) until, whatever speeds the cars draw, it keeps clear of every car accepted before
it, and writes the accepted cars back as the template's spawn points.

Usage: tools/plan_traffic.py [--horizon SECONDS] [--headway SECONDS] [TEMPLATE...]
After a change, tests/scenarios/traffic_test.cpp plays every peopled level to check.
"""
import argparse
import json
import math
import pathlib

from format_json import dumps  # the one JSON style of assets/

SPEED_MIN, SPEED_MAX = 13.0, 16.0
CLEAR = 5.5         # centre distance two cars on crossing or shared lanes keep, units
SIDE_CLEAR = 3.0    # sideways distance of two cars side by side on parallel lanes
SLACK = 0.4         # seconds added either side of the times a car can be at a point
MAX_DELAY = 6.0     # how far an offer may move before it is dropped, seconds
SAMPLE = 1.0        # spacing of the points a lane is judged at, units


def samples(points):
    """(x, z, direction) and distance along the lane, every SAMPLE units."""
    out, along = [], 0.0
    u = (1.0, 0.0)
    for a, b in zip(points, points[1:]):
        d = math.dist((a[0], a[2]), (b[0], b[2]))
        n = max(1, int(d / SAMPLE))
        u = ((b[0] - a[0]) / d, (b[2] - a[2]) / d)
        for i in range(n):
            t = i / n
            out.append(((a[0] + (b[0] - a[0]) * t, a[2] + (b[2] - a[2]) * t, u), along + d * t))
        along += d
    out.append(((points[-1][0], points[-1][2], u), along))
    return out


def occupancy(lane, start):
    """Every point of the lane with the earliest and latest time a car started at `start` is there."""
    return [(p, start + s / SPEED_MAX - SLACK, start + s / SPEED_MIN + SLACK) for p, s in lane]


def close(p, q):
    dx, dz = q[0] - p[0], q[1] - p[1]
    if dx * dx + dz * dz >= CLEAR * CLEAR:
        return False
    u, v = p[2], q[2]
    if abs(u[0] * v[0] + u[1] * v[1]) > 0.95:
        return abs(dx * u[1] - dz * u[0]) < SIDE_CLEAR
    return True


def conflict(a, b):
    if a[-1][2] < b[0][1] or b[-1][2] < a[0][1]:
        return False
    for p, lo, hi in a[::2]:
        for q, lo2, hi2 in b[::2]:
            if hi >= lo2 and hi2 >= lo and close(p, q):
                return True
    return False


def plan(lanes, horizon, headway):
    sampled = [samples(points) for points in lanes]
    offers = []
    for li in range(len(lanes)):
        t = 0.3 + li * headway / len(lanes)
        while t < horizon:
            offers.append((t, li))
            t += headway
    offers.sort()
    accepted = []
    for t, li in offers:
        for step in range(int(MAX_DELAY / 0.25) + 1):
            start = t + step * 0.25
            occ = occupancy(sampled[li], start)
            if all(not conflict(occ, other) for _, _, other in accepted):
                accepted.append((li, round(start, 2), occ))
                break
    return sorted(((li, start) for li, start, _ in accepted), key=lambda c: c[1])


def write(path, template, cars):
    spawns = [{"name": "VehicleSpawn%03d" % (k + 1),
               "components": [{"type": "VehicleCreator", "_PathForVehicle": "@lane%d" % (li + 1),
                               "_fDelayToCreate": start}]}
              for k, (li, start) in enumerate(cars)]
    holder = next(c for c in template["children"] if c["name"] == "VehicleSpawns")
    holder["children"] = spawns
    path.write_text(dumps(template))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--horizon", type=float, default=300, help="seconds of play that have traffic")
    ap.add_argument("--headway", type=float, default=7, help="seconds between offers on one lane")
    ap.add_argument("templates", nargs="*")
    args = ap.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent / "assets" / "templates" / "vehicles"
    paths = [pathlib.Path(t) for t in args.templates] or sorted(root.glob("traffic_*.json"))
    for path in paths:
        template = json.loads(path.read_text())
        lanes_json = next(c for c in template["children"] if c["name"] == "TrafficPaths")["children"]
        lanes = [[point["position"] for point in lane["children"]] for lane in lanes_json]
        cars = plan(lanes, args.horizon, args.headway)
        write(path, template, cars)
        per_lane = [sum(1 for li, _ in cars if li == i) for i in range(len(lanes))]
        print("%s: %d cars, per lane %s" % (path.name, len(cars), per_lane))


if __name__ == "__main__":
    main()
