#!/usr/bin/env bash
# The main job: the reference content server on loopback (seed catalogue, a data folder of its
# own) and the app against it through the launcher and the desktop host. Without a display it
# plays the shipped tour headless: a picture of every screen, a contact sheet and a summary,
# then everything stops by itself. With a display the app opens in a window for free use.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-build}
JAVA=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}/bin/java
SHIPPED_TOUR=tours/whole-app.tour

usage() {
  cat <<'EOF'
usage: ./do run [options]

  --tour [FILE]     play a tour (default: the shipped tours/whole-app.tour); the default without a display
  --free            use the app yourself (the default with a display): mouse = touch, Escape = back
  --window          open a window (needs a display)
  --headless        no window, offscreen rendering (the default without a display)
  --size WxH        surface size in pixels (default 720x1280)
  --config FILE     the app's config instead of the generated one (its baseUrl must name a
                    loopback port; the server takes its port from it)
  --out DIR         output folder (default out/run): pictures, contact sheet, logs
  --keep-data       keep the server's data and the app's data from the last run (the member's
                    coins and purchases, the popups' rotation); the shipped tour expects a fresh start
  --fresh           start with empty server and app data (the default)
  --seconds S       headless free use: how long the app runs (default 20)
  -h, --help        this text

Headless with a tour: the exit status is 0 when every step held, 3 when a step failed, 2 when
the tour has a syntax error (the app does not start then).
EOF
}

MODE="" TOUR="" DISPLAY_MODE="" SIZE="" CONFIG="" OUT=out/run KEEP=0 SECS=${SORVANE_RUN_SECONDS:-20}
while (($#)); do
  case "$1" in
    --tour)
      MODE=tour
      if [ $# -gt 1 ] && [ "${2#-}" = "$2" ]; then TOUR=$2; shift; fi ;;
    --free) MODE=free ;;
    --window) DISPLAY_MODE=window ;;
    --headless) DISPLAY_MODE=headless ;;
    --size) SIZE=${2:?--size needs WxH}; shift ;;
    --config) CONFIG=${2:?--config needs a file}; shift ;;
    --out) OUT=${2:?--out needs a folder}; shift ;;
    --keep-data) KEEP=1 ;;
    --fresh) KEEP=0 ;;
    --seconds) SECS=${2:?--seconds needs a number}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "./do run: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

HAVE_DISPLAY=0
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && HAVE_DISPLAY=1
[ "${SORVANE_HEADLESS:-}" = 1 ] && HAVE_DISPLAY=0
if [ -z "$DISPLAY_MODE" ]; then
  DISPLAY_MODE=headless
  [ $HAVE_DISPLAY = 1 ] && DISPLAY_MODE=window
fi
if [ "$DISPLAY_MODE" = window ] && [ $HAVE_DISPLAY = 0 ]; then
  echo "./do run: --window needs a display (DISPLAY or WAYLAND_DISPLAY)" >&2
  exit 2
fi
if [ -z "$MODE" ]; then
  MODE=free
  [ "$DISPLAY_MODE" = headless ] && MODE=tour
fi
[ "$MODE" = tour ] && [ -z "$TOUR" ] && TOUR=$SHIPPED_TOUR
if [ -n "$TOUR" ] && [ ! -r "$TOUR" ]; then
  echo "./do run: no tour file $TOUR" >&2
  exit 2
fi
if [ -n "$CONFIG" ] && [ ! -r "$CONFIG" ]; then
  echo "./do run: no config file $CONFIG" >&2
  exit 2
fi

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
if [ $KEEP = 0 ]; then
  rm -rf "$OUT/server-data" "$OUT/app-data"
fi
rm -rf "$OUT/shots" "$OUT/calls.jsonl" "$OUT/requests.jsonl" "$OUT/contact-sheet.png" "$OUT/last.png"
mkdir -p "$OUT/server-data" "$OUT/app-data" "$OUT/shots"

SERVER_ARGS=(--data "$OUT/server-data" --seed server/seed/seed.json --request-log "$OUT/requests.jsonl"
  --start-coins 100 --exit-with-parent)
if [ -n "$CONFIG" ]; then
  SERVER_ARGS+=(--config "$CONFIG")
else
  SERVER_ARGS+=(--port 0)
fi
"$BUILD/server/sorvane-server" "${SERVER_ARGS[@]}" >"$OUT/server.out" 2>"$OUT/server.log" &
SERVER_PID=$!
stop_server() {
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
}
trap stop_server EXIT

# The server prints its port once it listens; wait for that line (bounded), or for its end.
PORT=""
for _ in $(seq 1 200); do
  PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$OUT/server.out" | head -1)
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "the content server did not start:"; cat "$OUT/server.log"; exit 1; }

MEMBER=desktop-member-0001
if [ -z "$CONFIG" ]; then
  CONFIG=$OUT/config.json
  # The offer wall credits 100 coins, so that each category can buy one item after the last.
  cat >"$CONFIG" <<JSON
{
  "baseUrl": "http://127.0.0.1:$PORT/",
  "memberId": "$MEMBER",
  "version": "1",
  "packageName": "org.sorvane.app",
  "writablePath": "$OUT/app-data/",
  "offer": {"delayMs": 400, "coins": 100, "message": "오퍼월 적립", "videoCoins": 10}
}
JSON
else
  MEMBER=$(sed -n 's/.*"memberId"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$CONFIG" | head -1)
  MEMBER=${MEMBER:-desktop-member-0001}
fi

# A member's balance in the server's database (read-only), or "none" for a member it has not seen.
balance() {
  local db=$OUT/server-data/sorvane.db
  [ -f "$db" ] || { echo none; return; }
  sqlite3 -readonly -separator $'\t' "$db" "SELECT member_id, coin FROM members" 2>/dev/null |
    awk -F'\t' -v m="$MEMBER" '$1 == m { print $2; found = 1 } END { if (!found) print "none" }'
}
BEFORE=$(balance)

ARGS=(--config "$CONFIG" --call-log "$OUT/calls.jsonl")
[ -n "$SIZE" ] && ARGS+=(--size "$SIZE")
if [ "$DISPLAY_MODE" = headless ]; then
  ARGS+=(--headless)
fi
if [ "$MODE" = tour ]; then
  ARGS+=(--tour "$TOUR" --out "$OUT/shots" --max-seconds 900)
  echo "== playing $TOUR ($DISPLAY_MODE); content server on 127.0.0.1:$PORT; output in $OUT"
else
  ARGS+=(--screenshot "$OUT/last.png")
  [ "$DISPLAY_MODE" = headless ] && ARGS+=(--max-seconds "$SECS")
  echo "== the app ($DISPLAY_MODE, free use); content server on 127.0.0.1:$PORT; output in $OUT"
  [ "$DISPLAY_MODE" = window ] && echo "   mouse = touch, Escape or Backspace = back; alerts open as dialogs"
fi
set +e
if [ "$DISPLAY_MODE" = window ]; then
  "$BUILD/host/sorvane" "${ARGS[@]}" 2> >(tee "$OUT/app.log" >&2)
else
  "$BUILD/host/sorvane" "${ARGS[@]}" 2>"$OUT/app.log"
fi
STATUS=$?
set -e
# The host's own lines stay in app.log; what went wrong is shown here.
if [ $STATUS != 0 ]; then
  grep -v '^D/' "$OUT/app.log" | tail -20 >&2 || true
fi
stop_server
trap - EXIT
AFTER=$(balance)

if [ "$MODE" = tour ] || [ "$DISPLAY_MODE" = headless ]; then
  SHOTS=()
  if [ -f "$OUT/shots/tour.jsonl" ]; then
    while IFS= read -r shot; do SHOTS+=("$OUT/shots/$shot"); done < <(
      sed -n 's/.*"shot":"\([^"]*\)".*/\1/p' "$OUT/shots/tour.jsonl")
  fi
  [ -f "$OUT/last.png" ] && SHOTS+=("$OUT/last.png")
  if ((${#SHOTS[@]})); then
    "$JAVA" -Djava.awt.headless=true -cp "$BUILD/host/sorvane-host.jar" org.sorvane.run.ContactSheet \
      "$OUT/contact-sheet.png" "${SHOTS[@]}" || echo "(no contact sheet: see above)"
  fi
  echo
  "$JAVA" -Djava.awt.headless=true -cp "$BUILD/host/sorvane-host.jar" org.sorvane.run.RunSummary \
    --out "$OUT" --tour "${TOUR:-}" --status "$STATUS" --member "$MEMBER" --before "$BEFORE" --after "$AFTER"
fi
exit $STATUS
