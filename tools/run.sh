#!/usr/bin/env bash
# The main job: the reference content server (seeded, data in a folder of its own) and the app
# against it, in a window when there is a display, headless otherwise (then a screenshot of the
# last screen and a short summary, and it stops by itself).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
OUT=${OUT:-out/run}
SECONDS_HEADLESS=${SORVANE_RUN_SECONDS:-20}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
rm -rf "$OUT/server-data" "$OUT/app-data" "$OUT/calls.jsonl" "$OUT/last.png"
mkdir -p "$OUT/server-data" "$OUT/app-data"

"$BUILD/server/sorvane-server" --port 0 --data "$OUT/server-data" --seed server/seed/seed.json \
  >"$OUT/server.out" 2>"$OUT/server.log" &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true; wait $SERVER_PID 2>/dev/null || true' EXIT

PORT=""
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/^listening on [0-9.]*:\([0-9]*\).*/\1/p' "$OUT/server.out" | head -1)
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "the content server did not start:"; cat "$OUT/server.log"; exit 1; }

cat >"$OUT/config.json" <<JSON
{
  "baseUrl": "http://127.0.0.1:$PORT/",
  "memberId": "desktop-member-0001",
  "version": "1",
  "packageName": "org.sorvane.app",
  "writablePath": "$OUT/app-data/",
  "scenario": {"alerts": [{"button": "done", "afterMs": 800, "repeat": true}]},
  "offer": {"delayMs": 1500, "coins": 30, "message": "오퍼월 적립"}
}
JSON

ARGS=(--config "$OUT/config.json" --call-log "$OUT/calls.jsonl" --screenshot "$OUT/last.png")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${SORVANE_HEADLESS:-}" = 1 ]; then
  ARGS+=(--headless --max-seconds "$SECONDS_HEADLESS")
  HEADLESS=1
fi
echo "content server on 127.0.0.1:$PORT; app data in $OUT"
set +e
"$BUILD/host/sorvane" "${ARGS[@]}" "$@"
STATUS=$?
set -e

if [ -n "${HEADLESS:-}" ]; then
  echo
  echo "== summary"
  echo "exit status: $STATUS"
  if [ -f "$OUT/calls.jsonl" ]; then
    echo "host calls: $(wc -l <"$OUT/calls.jsonl")"
    grep -o '"method":"[A-Za-z_]*"' "$OUT/calls.jsonl" | sed 's/"method":"\(.*\)"/\1/' | uniq -c | sed 's/^/  /'
    if grep -q '"JniAdmobInterstitialLoad"' "$OUT/calls.jsonl"; then
      echo "reached the main menu"
    else
      echo "did not reach the main menu"
    fi
  fi
  echo "content server log: $OUT/server.log"
  [ -f "$OUT/last.png" ] && echo "screenshot of the last screen: $OUT/last.png"
fi
exit $STATUS
