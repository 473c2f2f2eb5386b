#!/usr/bin/env python3
"""Plays the browser build in headless Chromium: serves the page on 127.0.0.1, lets the bot
win level 1, saves and checks the menu, play and level-complete screenshots, and reloads the
page to check that the coins of the win were kept (in IndexedDB).

    tools/web_browser_check.py SITE_DIR OUT_DIR

Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe), so
nothing beyond Python's standard library and Debian's chromium is needed. Exit 0 when every
check passed; otherwise the reason and the page's recent console lines are printed."""

import functools
import http.server
import json
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WIDTH, HEIGHT = 1280, 720
# The daily bonus popup's CLAIM button, in page pixels at WIDTH x HEIGHT.
CLAIM_BUTTON = (640, 548)
# How long a popup's panel springs on after the game state says it has opened.
POPUP_SETTLE_SECONDS = 0.5
# Level 1's play screen: a drag across the open view, and the free bullets offer's close button.
DRAG_FROM, DRAG_TO = (500, 420), (700, 420)
CLOSE_BULLETS = (929, 190)


class Failure(Exception):
    pass


def serve(site_dir):
    """A static server for the page on a free port of 127.0.0.1; returns its base address."""
    handler = functools.partial(QuietHandler, directory=site_dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".data": "application/octet-stream"})

    def log_message(self, *args):
        pass


class Browser:
    """Headless Chromium with one page, spoken to over the DevTools pipe (fds 3 and 4)."""

    def __init__(self, chromium, profile_dir):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire_pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        args = [chromium, "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--ignore-gpu-blocklist", "--remote-debugging-pipe", "--user-data-dir=" + profile_dir,
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--window-size=%d,%d" % (WIDTH, HEIGHT), "--autoplay-policy=no-user-gesture-required",
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to start its sandbox as root
        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=wire_pipes,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.console = []
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1,
                  mobile=False)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=2)

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def send(self, method, params, session):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def read_message(self, timeout):
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.from_browser], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise Failure("Chromium closed its DevTools pipe (did it crash?)")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(raw)
        if message.get("method") == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in message["params"]["args"])
            self.console.append(text)
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.console.append("exception: " + details.get("exception", {}).get("description", details["text"]))
        elif "method" in message:
            self.events.append(message)
        return message

    def call(self, method, session=True, timeout=60, **params):
        wanted = self.send(method, params, session)
        deadline = time.time() + timeout
        while time.time() < deadline:
            message = self.read_message(max(0.0, deadline - time.time()))
            if message and message.get("id") == wanted:
                if "error" in message:
                    raise Failure("%s failed: %s" % (method, message["error"]))
                return message.get("result", {})
        raise Failure("Chromium did not answer %s within %d s" % (method, timeout))

    def pump(self, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.read_message(max(0.0, deadline - time.time()))

    def wait_for_console(self, predicate, timeout, what, start=0):
        deadline = time.time() + timeout
        index = start
        while True:
            while index < len(self.console):
                if predicate(self.console[index]):
                    return index
                index += 1
            if time.time() >= deadline:
                raise Failure("timed out after %d s waiting for %s" % (timeout, what))
            self.read_message(min(1.0, max(0.0, deadline - time.time())))

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def state(self):
        """The game's state, as --dump-state prints it, read back from the console."""
        start = len(self.console)
        self.evaluate("Module._vantage_print_state(); 0")
        line = self.wait_for_console(lambda t: t.startswith("{"), 30, "the state dump", start=start)
        return json.loads(self.console[line])

    def wait_for_state(self, predicate, timeout, what, fail=True):
        deadline = time.time() + timeout
        while True:
            state = self.state()
            if predicate(state):
                return state
            if time.time() >= deadline:
                if not fail:
                    return None
                raise Failure("timed out after %d s waiting for %s (game state %s)" %
                              (timeout, what, state.get("gameState")))
            self.pump(1.0)

    def drag(self, start, end, steps=12):
        """One finger drawn across the screen over about half a second."""
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": start[0], "y": start[1], "id": 1}])
        for i in range(1, steps + 1):
            self.pump(0.04)
            x = start[0] + (end[0] - start[0]) * i / steps
            y = start[1] + (end[1] - start[1]) * i / steps
            self.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x, "y": y, "id": 1}])
        self.pump(0.1)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def tap(self, x, y):
        """A finger's tap, as a phone's browser sends it."""
        point = [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.pump(0.3)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def navigate(self, url):
        self.console.clear()
        self.call("Page.navigate", url=url)

    def screenshot(self, path):
        import base64
        data = base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])
        with open(path, "wb") as f:
            f.write(data)
        return data


def png_pixels(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG, standard library only."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if depth != 8 or color not in (2, 6):
                raise Failure("unexpected screenshot format (depth %d, colour type %d)" % (depth, color))
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[i] for i in range(stride) if i % channels < 3))
        previous = line
    return width, height, rows


def check_picture(data, name, min_colours=40):
    """A drawn frame, not a blank or single-colour canvas: many distinct colours and spread."""
    width, height, rows = png_pixels(data)
    if (width, height) != (WIDTH, HEIGHT):
        raise Failure("%s is %dx%d, not %dx%d" % (name, width, height, WIDTH, HEIGHT))
    colours, total, total2, n = set(), 0, 0, 0
    for y in range(0, height, 8):
        row = rows[y]
        for x in range(0, width * 3, 24):
            r, g, b = row[x], row[x + 1], row[x + 2]
            colours.add((r >> 3, g >> 3, b >> 3))
            v = r + g + b
            total += v
            total2 += v * v
            n += 1
    variance = total2 / n - (total / n) ** 2
    if len(colours) < min_colours or variance < 200:
        raise Failure("%s looks blank: %d colours, variance %.0f" % (name, len(colours), variance))
    return len(colours), variance


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    site_dir, out_dir = sys.argv[1], sys.argv[2]
    if not os.path.isfile(os.path.join(site_dir, "index.html")):
        print("web_browser_check: no index.html in %s (build the web preset first)" % site_dir, file=sys.stderr)
        return 1
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("web_browser_check: chromium is not installed (tools/setup_web.sh installs it)", file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    server, base = serve(site_dir)
    profile = tempfile.mkdtemp(prefix="vantage-chromium-")
    browser = None
    try:
        browser = Browser(chromium, profile)
        # A bad option in the address stops the program before its first frame: the page says
        # so with the program's own reason rather than leaving a black canvas.
        browser.navigate(base + "index.html?level=99")
        problem = wait_for_problem(browser, 120)
        if "--level takes" not in problem:
            raise Failure("the page's message for ?level=99 does not give the reason: " + problem)
        print("web_browser_check: a bad address option shows: " + " ".join(problem.split())[:120])

        # The menu, as a player opening the page sees it: a first visit starts with the daily
        # bonus, claimed here with a tap so touch input is checked on the way.
        browser.navigate(base + "index.html")
        wait_frames(browser, 240, 180)
        # The popup is listed from the frame it opens, while its panel still grows from
        # nothing: a tap then lands beside the button, as a player's would. The game goes
        # back to the menu state once the panel has popped in, a tenth of a second before
        # its spring settles.
        before = browser.wait_for_state(lambda st: st.get("gameState") == "Menu" and any(
            e.get("text") == "CLAIM" and e.get("clickable") for e in st["ui"]), 30,
            "the first visit's menu to offer the daily bonus", fail=False)
        if not before:
            raise Failure("the first visit's menu shows no daily bonus to claim")
        browser.pump(POPUP_SETTLE_SECONDS)
        browser.tap(*CLAIM_BUTTON)
        browser.pump(2.0)
        after = browser.state()
        if after["coins"] <= before["coins"]:
            raise Failure("a tap on CLAIM did not add coins (%d before, %d after)" % (before["coins"], after["coins"]))
        print("web_browser_check: a tap claimed the daily bonus: %d -> %d coins" % (before["coins"], after["coins"]))
        wait_frames(browser, 30, 60)
        shot = browser.screenshot(os.path.join(out_dir, "web_menu.png"))
        print("web_browser_check: menu: %d colours, variance %.0f" % check_picture(shot, "web_menu.png"))

        # A player's finger in level 1: a drag across the view turns it.
        browser.navigate(base + "index.html?level=1")
        wait_frames(browser, 30, 180)
        before = browser.wait_for_state(lambda st: st.get("gameState") == "GamePlay" and
                                        (st.get("rifle") or {}).get("isReadyShoot"), 300, "level 1's play")
        # A few seconds in, the play screen offers free bullets in a popup that holds the
        # controls until it is closed, as a player would close it.
        offer = browser.wait_for_state(lambda st: any(e["name"] == "CloseBullets" for e in st["ui"]), 40,
                                       "the free bullets offer", fail=False)
        if offer:
            browser.tap(*CLOSE_BULLETS)
            browser.wait_for_state(lambda st: not any(e["name"] == "CloseBullets" for e in st["ui"]), 30,
                                   "a tap on the offer's close button to close it")
        browser.pump(1.0)
        before = browser.state()
        browser.drag(DRAG_FROM, DRAG_TO)
        browser.pump(1.0)
        dragged = browser.state()
        turned = abs(dragged["rifle"]["viewYaw"] - before["rifle"]["viewYaw"])
        if turned < 1.0:
            raise Failure("a finger's drag across the view did not turn it (%.2f degrees)" % turned)
        print("web_browser_check: touch in play: a finger's drag turned the view %.1f degrees" % turned)

        # The bot plays level 1; its lines come through the console (verbose). Its hands are a
        # mouse's, so the page is a desktop's again: a touch-first page steers by touch.
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
        browser.navigate(base + "index.html?autoplay&level=1&dump-state&verbose&save-acks")
        # The view as the bot picks its mark, before the bullet's camera takes over.
        browser.wait_for_console(lambda t: "bot:" in t and " target " in t, 600, "the bot to pick a mark in level 1")
        shot = browser.screenshot(os.path.join(out_dir, "web_play.png"))
        playing = browser.state()
        if playing.get("gameState") != "GamePlay":
            raise Failure("the play screenshot was taken in game state %s" % playing.get("gameState"))
        print("web_browser_check: play: %d colours, variance %.0f" % check_picture(shot, "web_play.png"))
        end = browser.wait_for_console(lambda t: t.startswith("vantage: the bot's play is over"), 900,
                                       "the bot to finish level 1")
        if not browser.console[end].endswith("won"):
            raise Failure("the bot did not win level 1: " + browser.console[end])
        state_line = browser.wait_for_console(lambda t: t.startswith("{"), 30, "the state dump", start=end)
        state = json.loads(browser.console[state_line])
        check_level_won(state)
        browser.pump(2.0)  # the result page's entrance
        shot = browser.screenshot(os.path.join(out_dir, "web_level_complete.png"))
        texts = [e.get("text", "") for e in browser.state()["ui"]]
        if not any("Completed" in t for t in texts):
            raise Failure("the level-complete page is not on screen (texts: %s)" % texts[:12])
        print("web_browser_check: level complete: %d colours, variance %.0f" %
              check_picture(shot, "web_level_complete.png"))

        # A reload keeps the progress: see check_reload_keeps_coins.
        check_reload_keeps_coins(browser, base, state)
        print("web_browser_check: ok")
        return 0
    except Failure as failure:
        print("web_browser_check: FAILED: %s" % failure, file=sys.stderr)
        if browser:
            print("  last console lines:", file=sys.stderr)
            for line in browser.console[-25:]:
                print("    " + line[:300], file=sys.stderr)
        return 1
    finally:
        if browser:
            browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


PROBLEM_TEXT = "document.getElementById('problem').hidden ? '' : document.getElementById('problem').innerText"


def poll(browser, every, timeout, check):
    """Runs the page for `every` seconds at a time until `check()` gives something; that, or
    None once `timeout` seconds have gone."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        browser.pump(every)
        found = check()
        if found:
            return found
    return None


def wait_frames(browser, frames, timeout):
    """Until the page has drawn `frames` animation frames (the game runs one per frame)."""
    browser.evaluate("window.__frames = 0; (function f() { window.__frames++; requestAnimationFrame(f); })(); 0")

    def drawn():
        problem = browser.evaluate(PROBLEM_TEXT)
        if problem:
            raise Failure("the page shows a problem: " + problem)
        return (browser.evaluate("document.getElementById('loading').hidden ? window.__frames : 0") or 0) >= frames

    if not poll(browser, 1.0, timeout, drawn):
        raise Failure("the page did not draw %d frames within %d s" % (frames, timeout))


def wait_for_problem(browser, timeout):
    """The text of the page's problem message, once it shows."""
    text = poll(browser, 0.5, timeout, lambda: browser.evaluate(PROBLEM_TEXT))
    if not text:
        raise Failure("the page showed no problem message within %d s" % timeout)
    return text


def check_level_won(state):
    if state.get("gameState") != "LevelWin" or state.get("currentLevel") != 1:
        raise Failure("the state after the bot's play is %s in level %s, not LevelWin in level 1" %
                      (state.get("gameState"), state.get("currentLevel")))


def check_reload_keeps_coins(browser, base, state):
    """The coins the win brought are in IndexedDB: a reload of the page starts with them."""
    coins = state.get("coins")
    if not isinstance(coins, int) or coins <= 0:
        raise Failure("the win left no coins to keep (coins %r)" % coins)
    # "save landed" is printed once a save has reached IndexedDB; the reload waits until
    # no more are coming, so it never races the last one.
    wait_for_quiet_saves(browser, 30)
    browser.navigate(base + "index.html?frames=120&dump-state")
    line = browser.wait_for_console(lambda t: t.startswith("{"), 120, "the state dump after the reload")
    reloaded = json.loads(browser.console[line]).get("coins")
    if reloaded != coins:
        raise Failure("the reload started with %r coins, not the %d the win left" % (reloaded, coins))
    print("web_browser_check: the reload kept the %d coins" % coins)


def wait_for_quiet_saves(browser, timeout):
    """Until a save has landed and none has followed it for two seconds."""
    deadline = time.time() + timeout
    landed, quiet_since = -1, None
    while time.time() < deadline:
        browser.pump(0.25)
        lines = [i for i, t in enumerate(browser.console) if t.startswith("save landed")]
        if lines and lines[-1] != landed:
            landed, quiet_since = lines[-1], time.time()
        elif quiet_since is not None and time.time() - quiet_since >= 2.0:
            return
    raise Failure("no save reached IndexedDB within %d s (no \"save landed\" line)" % timeout)


if __name__ == "__main__":
    sys.exit(main())
