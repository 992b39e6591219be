#!/usr/bin/env bash
# The main job: the reference content server on loopback (seed catalogue, a data folder of its
# own) and the app against it through the launcher and the desktop host. Without a display it
# plays the shipped tour headless: a picture of every screen, a contact sheet and a summary,
# then everything stops by itself. With a display the app opens in a window for free use.
#
# ./do checks the options first (SORVANE_RUN_PHASE=check: nothing is built, started or
# deleted), builds build-run/, then runs this again. Relative paths are the caller's
# (SORVANE_CALLER_PWD, set by ./do).
set -euo pipefail
CALLER=${SORVANE_CALLER_PWD:-$PWD}
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-build-run}
SHIPPED_TOUR=tours/whole-app.tour
KEPT_TOUR=tours/kept-data.tour

usage() {
  cat <<'EOF'
usage: ./do run [options]

  --tour [FILE]     play a tour (default: tours/whole-app.tour, or tours/kept-data.tour with
                    --keep-data); the default without a display
  --free            use the app yourself (the default with a display): mouse = touch, Escape = back
  --window          open a window (needs a display)
  --headless        no window, offscreen rendering (the default without a display)
  --size WxH        surface size in pixels (default 720x1280), e.g. 1080x1920
  --config FILE     the app's config instead of the generated one; its baseUrl must be
                    http://127.0.0.1:PORT/ (or localhost, [::1]), and the server takes that port
  --out DIR         output folder (default out/run): pictures, contact sheet, logs; one run
                    at a time uses a folder
  --keep-data       keep the server's data and the app's data from the last run (the member's
                    coins and purchases, the popups' rotation) and play tours/kept-data.tour,
                    which holds on any earlier data
  --fresh           start with empty server and app data (the default)
  --seconds S       headless free use: how long the app runs (default 20)
  --record FILE     record the run as a session: FILE (JSON lines) and the folder FILE.d beside
                    it (the config, the app's data at the start, large reply bodies, pictures)
  --replay FILE     replay a recorded session headless, without a server or network, frame for
                    frame; says "identical" or names the first frame that differs and writes its
                    pictures beside the session (exit 3)
  --record-tour FILE  turn a recorded session into a tour (FILE without .session, plus .tour)
                    that plays against the live reference server; nothing is run
  -h, --help        this text

Exit codes: 0 every step of the tour held (free use: the app ended normally); 1 something
failed to build, start or run (the lines above say what); 2 a mistake in the options, the
config or the tour (one line names the file and what is wrong; nothing was started); 3 a tour
step failed (its line and why); 4 another ./do run is using the output folder; 130 interrupted.
EOF
}

# A mistake of the caller's: one line, exit 2.
refuse() {
  echo "./do run: $*" >&2
  exit 2
}

# The caller's path, absolute.
from_caller() {
  case "$1" in
    /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$CALLER" "$1" ;;
  esac
}

# FLAG VALUE WHAT: the option's value, which must be there and not be the next option.
value_of() {
  [ -n "${2:-}" ] && [ "${2#--}" = "$2" ] || refuse "$1 needs $3"
}

# KIND PATH: a file the run reads.
check_file() {
  [ -e "$2" ] || refuse "no $1 file $2"
  [ ! -d "$2" ] || refuse "$1 $2 is a folder, not a file"
  [ -r "$2" ] || refuse "cannot read the $1 file $2"
}

MODE="" TOUR="" DISPLAY_MODE="" SIZE="" CONFIG="" OUT="" KEEP=0 SECS=${SORVANE_RUN_SECONDS:-20}
RECORD="" REPLAY="" TO_TOUR=""
while (($#)); do
  case "$1" in
    --tour)
      MODE=tour
      if [ $# -gt 1 ] && [ "${2#-}" = "$2" ]; then TOUR=$(from_caller "$2"); shift; fi ;;
    --free) MODE=free ;;
    --window) DISPLAY_MODE=window ;;
    --headless) DISPLAY_MODE=headless ;;
    --size)
      value_of "$1" "${2:-}" "WxH in pixels, e.g. 1080x1920"
      [[ $2 =~ ^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$ ]] && ((BASH_REMATCH[1] <= 16384 && BASH_REMATCH[2] <= 16384)) ||
        refuse "--size wants WxH in pixels up to 16384x16384, e.g. 1080x1920, not $2"
      SIZE=$2; shift ;;
    --config) value_of "$1" "${2:-}" "a config file"; CONFIG=$(from_caller "$2"); shift ;;
    --out) value_of "$1" "${2:-}" "a folder"; OUT=$(from_caller "$2"); shift ;;
    --keep-data) KEEP=1 ;;
    --fresh) KEEP=0 ;;
    --seconds)
      value_of "$1" "${2:-}" "a number of seconds"
      [[ $2 =~ ^[0-9]+(\.[0-9]+)?$ ]] && [[ ! $2 =~ ^0+(\.0+)?$ ]] ||
        refuse "--seconds wants a number of seconds above 0, not $2"
      SECS=$2; shift ;;
    --record) value_of "$1" "${2:-}" "a session file to write"; RECORD=$(from_caller "$2"); shift ;;
    --replay) value_of "$1" "${2:-}" "a session file"; REPLAY=$(from_caller "$2"); shift ;;
    --record-tour) value_of "$1" "${2:-}" "a session file"; TO_TOUR=$(from_caller "$2"); shift ;;
    -h|--help) usage; exit 0 ;;
    *) refuse "unknown option $1 (./do run --help lists them)" ;;
  esac
  shift
done

if [ -n "$REPLAY$TO_TOUR" ]; then
  [ -z "$RECORD" ] || refuse "--record goes with a run, not with --replay or --record-tour"
  [ -z "$REPLAY" ] || [ -z "$TO_TOUR" ] || refuse "--replay and --record-tour: one at a time"
  [ -z "$MODE$TOUR$SIZE$CONFIG" ] || refuse "a session brings its own tour, size and config: --replay and --record-tour take only --out"
  SESSION=$REPLAY$TO_TOUR
  check_file session "$SESSION"
  [ -f "$SESSION.d/config.json" ] || refuse "$SESSION has no folder $SESSION.d beside it with its config.json (copy both)"
  if [ -n "$TO_TOUR" ]; then
    [ "${SORVANE_RUN_PHASE:-}" = check ] && exit 0
    exec python3 "$ROOT/tools/session_tour.py" "$SESSION"
  fi
fi
if [ -n "$RECORD" ]; then
  [ ! -d "$RECORD" ] || refuse "--record $RECORD is a folder, not a file"
  [ -d "$(dirname "$RECORD")" ] || refuse "--record $RECORD: no folder $(dirname "$RECORD")"
fi

HAVE_DISPLAY=0
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && HAVE_DISPLAY=1
[ "${SORVANE_HEADLESS:-}" = 1 ] && HAVE_DISPLAY=0
if [ -z "$DISPLAY_MODE" ]; then
  DISPLAY_MODE=headless
  [ $HAVE_DISPLAY = 1 ] && DISPLAY_MODE=window
fi
if [ "$DISPLAY_MODE" = window ] && [ $HAVE_DISPLAY = 0 ]; then
  refuse "--window needs a display (DISPLAY or WAYLAND_DISPLAY)"
fi
if [ -z "$MODE" ]; then
  MODE=free
  [ "$DISPLAY_MODE" = headless ] && MODE=tour
fi
if [ "$MODE" = tour ] && [ -z "$TOUR" ]; then
  TOUR=$ROOT/$SHIPPED_TOUR
  [ $KEEP = 1 ] && TOUR=$ROOT/$KEPT_TOUR
fi
[ -z "$TOUR" ] || check_file tour "$TOUR"
[ -z "$CONFIG" ] || check_file config "$CONFIG"
OUT=${OUT:-$ROOT/out/run}
[ ! -e "$OUT" ] || [ -d "$OUT" ] || refuse "--out $OUT is a file, not a folder"

# Another run on the same folder is refused at once, before a build (and again below, for good).
in_use() {
  echo "./do run: $OUT is in use by another ./do run (pid $(cat "$OUT/.pid" 2>/dev/null || echo '?')); wait for it or give another --out" >&2
  exit 4
}
if [ -e "$OUT/.lock" ] && ! flock -n "$OUT/.lock" true; then in_use; fi

[ "${SORVANE_RUN_PHASE:-}" = check ] && exit 0

# Debian's OpenJDK 17 unless JAVA_HOME names a JDK (./do says so when it drops a stale one).
JAVA_DIR=/usr/lib/jvm/java-17-openjdk-amd64
if [ -n "${JAVA_HOME:-}" ] && [ -x "$JAVA_HOME/bin/java" ]; then
  JAVA_DIR=$JAVA_HOME
else
  unset JAVA_HOME
fi
JAVA=$JAVA_DIR/bin/java
for built in "$BUILD/host/sorvane" "$BUILD/server/sorvane-server"; do
  [ -x "$built" ] || { echo "./do run: $built is not built (./do run builds it)" >&2; exit 1; }
done

# The config is checked before anything starts: JSON, baseUrl, base64Alphabet (the launcher's
# check, the core's own rules), then a loopback host, since the server started here listens
# on loopback only.
MEMBER=desktop-member-0001
if [ -n "$CONFIG" ]; then
  if ! CHECKED=$("$BUILD/host/sorvane" --check-config "$CONFIG" 2>&1); then
    sed 's|^sorvane: |./do run: |' <<<"$CHECKED" >&2
    exit 2
  fi
  HOST=$(sed -n 's/^host //p' <<<"$CHECKED")
  case "$HOST" in
    127.* | localhost | "[::1]") ;;
    *) refuse "$CONFIG: baseUrl names the host $HOST; ./do run starts its content server on loopback, so use http://127.0.0.1:PORT/" ;;
  esac
  MEMBER=$(sed -n 's/^memberId //p' <<<"$CHECKED")
  MEMBER=${MEMBER:-desktop-member-0001}
fi

# The host's keys of the config and the tour, as the host reads them (a VM of its own, no app).
CHECK_ARGS=()
[ -z "$CONFIG" ] || CHECK_ARGS+=(--config "$CONFIG")
[ -z "$TOUR" ] || CHECK_ARGS+=(--tour "$TOUR")
if ((${#CHECK_ARGS[@]})) && [ -x "$JAVA" ]; then
  if ! CHECKED=$("$JAVA" -XX:TieredStopAtLevel=1 -cp "$BUILD/host/sorvane-host.jar" org.sorvane.run.Check \
    "${CHECK_ARGS[@]}" 2>&1); then
    sed 's|^|./do run: |' <<<"$CHECKED" >&2
    exit 2
  fi
fi

# One run at a time in a folder: a second would delete the first's pictures and data while it
# runs. The lock goes with this process (children do not inherit it).
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
exec 9>>"$OUT/.lock"
flock -n 9 || in_use
echo $$ >"$OUT/.pid"

# A replay: no server, no network; the session's config with a fresh copy of the app's data.
if [ -n "$REPLAY" ]; then
  trap 'rm -f "$OUT/.pid"' EXIT
  trap 'echo "./do run: interrupted" >&2; exit 130' INT TERM HUP
  WORK=$OUT/replay
  rm -rf "$WORK"
  mkdir -p "$WORK/app-data"
  [ ! -d "$REPLAY.d/app-data" ] || cp -a "$REPLAY.d/app-data/." "$WORK/app-data/"
  python3 - "$REPLAY.d/config.json" "$WORK/config.json" "$WORK/app-data/" <<'PY'
import json, sys
config = json.load(open(sys.argv[1], encoding="utf-8"))
config["writablePath"] = sys.argv[3]
json.dump(config, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
  echo "== replaying ${REPLAY} (headless, no server)"
  STATUS=0
  "$BUILD/host/sorvane" --config "$WORK/config.json" --replay "$REPLAY" 2>"$OUT/replay.log" 9>&- || STATUS=$?
  if [ $STATUS = 1 ] || [ $STATUS -gt 3 ]; then
    grep -v '^D/' "$OUT/replay.log" | tail -20 >&2 || true
  fi
  [ $STATUS != 2 ] || { grep '^\[host\] session refused' "$OUT/replay.log" | sed 's/^\[host\] session refused: /.\/do run: /' >&2 || true; }
  exit $STATUS
fi

if [ $KEEP = 0 ]; then
  rm -rf "$OUT/server-data" "$OUT/app-data"
fi
rm -rf "$OUT/shots" "$OUT/calls.jsonl" "$OUT/requests.jsonl" "$OUT/contact-sheet.png" "$OUT/last.png"
mkdir -p "$OUT/server-data" "$OUT/app-data" "$OUT/shots"

SERVER_PID="" APP_PID=""
cleanup() {
  local pid
  for pid in $APP_PID $SERVER_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  APP_PID="" SERVER_PID=""
  rm -f "$OUT/.pid"
}
trap cleanup EXIT
trap 'echo "./do run: interrupted" >&2; exit 130' INT TERM HUP

SERVER_ARGS=(--data "$OUT/server-data" --seed server/seed/seed.json --request-log "$OUT/requests.jsonl"
  --start-coins 100 --exit-with-parent)
if [ -n "$CONFIG" ]; then
  SERVER_ARGS+=(--config "$CONFIG")
else
  SERVER_ARGS+=(--port 0)
fi
"$BUILD/server/sorvane-server" "${SERVER_ARGS[@]}" >"$OUT/server.out" 2>"$OUT/server.log" 9>&- &
SERVER_PID=$!

# The server prints its port once it listens; wait for that line (bounded), or for its end.
PORT=""
for _ in $(seq 1 200); do
  PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$OUT/server.out" | head -1)
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$PORT" ]; then
  echo "./do run: the content server did not start:" >&2
  cat "$OUT/server.log" >&2
  exit 1
fi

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
# A recording keeps beside the session what a replay needs besides it: the config and the app's
# own data as it was at the start.
if [ -n "$RECORD" ]; then
  rm -rf "$RECORD.d"
  mkdir -p "$RECORD.d/app-data"
  cp "$CONFIG" "$RECORD.d/config.json"
  APP_DATA=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1], encoding="utf-8")).get("writablePath", ""))' "$CONFIG")
  [ -z "$APP_DATA" ] || [ ! -d "$APP_DATA" ] || cp -a "$APP_DATA/." "$RECORD.d/app-data/"
  ARGS+=(--record "$RECORD")
fi
[ -n "$SIZE" ] && ARGS+=(--size "$SIZE")
if [ "$DISPLAY_MODE" = headless ]; then
  ARGS+=(--headless)
fi
if [ "$MODE" = tour ]; then
  ARGS+=(--tour "$TOUR" --out "$OUT/shots" --max-seconds 900)
  echo "== playing ${TOUR#"$ROOT"/} ($DISPLAY_MODE); content server on 127.0.0.1:$PORT; output in $OUT"
else
  ARGS+=(--screenshot "$OUT/last.png")
  [ "$DISPLAY_MODE" = headless ] && ARGS+=(--max-seconds "$SECS")
  echo "== the app ($DISPLAY_MODE, free use); content server on 127.0.0.1:$PORT; output in $OUT"
  [ "$DISPLAY_MODE" = window ] && echo "   mouse = touch, Escape or Backspace = back; alerts open as dialogs"
fi
# In the background, so that an interrupt reaches the trap at once and stops it too.
if [ "$DISPLAY_MODE" = window ]; then
  "$BUILD/host/sorvane" "${ARGS[@]}" 2> >(tee "$OUT/app.log" >&2) 9>&- &
else
  "$BUILD/host/sorvane" "${ARGS[@]}" 2>"$OUT/app.log" 9>&- &
fi
APP_PID=$!
STATUS=0
wait "$APP_PID" || STATUS=$?
APP_PID=""
# The host's own lines stay in app.log; what went wrong is shown here.
if [ $STATUS != 0 ]; then
  grep -v '^D/' "$OUT/app.log" | tail -20 >&2 || true
fi
kill "$SERVER_PID" 2>/dev/null || true
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""
AFTER=$(balance)

# Refused input (2): the line above says it all; there is nothing to sum up.
if [ $STATUS != 2 ] && { [ "$MODE" = tour ] || [ "$DISPLAY_MODE" = headless ]; }; then
  if [ ! -x "$JAVA" ]; then
    echo "./do run: no $JAVA for the contact sheet and the summary; the pictures are in $OUT/shots" >&2
    exit $STATUS
  fi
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
    --out "$OUT" --tour "${TOUR#"$ROOT"/}" --status "$STATUS" --member "$MEMBER" --before "$BEFORE" --after "$AFTER" ||
    echo "(no summary: see above)"
fi
exit $STATUS
