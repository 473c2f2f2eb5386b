#!/usr/bin/env bash
# Loads the probe page in headless Chromium from a server on 127.0.0.1 and reads back the line
# it reports: a save made on one visit must be there on the next (a new browser on the same
# profile, which is harder than a reload), and sound started before any gesture must not
# hang. Usage: browser_test.sh FOLDER_WITH_web_browser_probe.html
set -euo pipefail
dir="$1"
browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then
  echo "browser_test: no chromium here; install it (tools/setup_web.sh does)" >&2
  exit 1
fi
work="$(mktemp -d)"
server_pid=""
browser_pid=""
cleanup() {
  if [ -n "$browser_pid" ]; then kill "$browser_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Serves the folder and writes what the page reports to $work/report.
python3 - "$dir" "$work" <<'PY' &
import functools, http.server, os, socketserver, sys, urllib.parse
folder, work = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path.endswith("/report"):
            with open(os.path.join(work, "report.tmp"), "w") as out:
                out.write(urllib.parse.unquote(query))
            os.rename(os.path.join(work, "report.tmp"), os.path.join(work, "report"))
            self.send_response(204)
            self.end_headers()
            return
        super().do_GET()
with socketserver.TCPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder)) as server:
    with open(os.path.join(work, "port.tmp"), "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
    server.serve_forever()
PY
server_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"

# Opens the page at address $1 in a new browser on the one profile, prints the line it
# reports (or nothing after 30 s) and closes the browser.
visit() {
  rm -f "$work/report"
  "$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
    --remote-debugging-port=0 "http://127.0.0.1:$port/web_browser_probe.html$1" >>"$work/browser.log" 2>&1 &
  browser_pid=$!
  for _ in $(seq 300); do [ -f "$work/report" ] && break; sleep 0.1; done
  kill "$browser_pid" 2>/dev/null || true
  wait "$browser_pid" 2>/dev/null || true
  browser_pid=""
  cat "$work/report" 2>/dev/null || true
}

failed=0
expect() {
  local what="$1" got="$2" want="$3"
  if [ "$got" = "$want" ]; then
    echo "ok: $what: $got"
  else
    echo "FAILED: $what: got \"$got\", want \"$want\"" >&2
    failed=1
  fi
}

expect "a fresh profile has no save" "$(visit "")" "loaded coins=-1 problem=none"
expect "five quick saves all reach IndexedDB" "$(visit "?coins=150")" "saved coins=150 landed=5 problem=none"
expect "the next visit finds them" "$(visit "")" "loaded coins=150 problem=none"
expect "a later save replaces them" "$(visit "?coins=990")" "saved coins=990 landed=5 problem=none"
expect "and lasts too" "$(visit "")" "loaded coins=990 problem=none"
# A page's audio stays suspended until a gesture, which no one makes here.
expect "sound before the first gesture" "$(visit "?audio")" "audio backend=device voices=1"
if [ "$failed" != 0 ]; then
  echo "--- browser log" >&2
  grep -v dbus "$work/browser.log" | tail -n 40 >&2
fi
exit "$failed"
