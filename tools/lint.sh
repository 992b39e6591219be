#!/usr/bin/env bash
# ./do lint: the tracked C++ sources are clang-format clean, and clang-tidy (.clang-tidy) finds
# nothing in engine/, Classes/, server/, host/launcher/ and tests/support/. Exits 1 on either,
# after both have run, with what to do.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
TIDY=${CLANG_TIDY:-clang-tidy-16}
# What clang-tidy reads: a tree configured file by file (no unity batches) with clang 16, so
# that the flags are ones clang-tidy 16 knows. Configuring is all it needs; nothing is built.
LINT_BUILD=${LINT_BUILD:-build-lint}
SCOPE='^(engine|Classes|protocol|server|host/launcher|tests/support)/.*\.cpp$'

status=0

echo "== clang-format"
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "not clang-formatted:" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  echo "run ./do format (or clang-format -i on these files) and commit the result" >&2
  status=1
fi

echo "== clang-tidy"
cmake -S "$ROOT" -B "$LINT_BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DSE_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t files < <(git ls-files '*.cpp' | grep -E "$SCOPE")
log=$LINT_BUILD/clang-tidy.log
t0=$SECONDS
# A few files a call: one process per file would start clang-tidy 130 times.
if ! printf '%s\n' "${files[@]}" | xargs -P "$JOBS" -n 4 "$TIDY" -p "$LINT_BUILD" --quiet \
  --header-filter="^$ROOT/(engine|Classes|protocol|server|host|tests)/" >"$log" 2>&1; then
  grep -E '(warning|error):' "$log" | sort -u >&2 || true
  grep -qE '(warning|error):' "$log" || cat "$log" >&2
  echo "clang-tidy found the above (checks in .clang-tidy): fix them, or mark a deliberate case" \
    "with // NOLINT(check-name) and why; one file: $TIDY -p $LINT_BUILD FILE" >&2
  status=1
fi
echo "-- ${#files[@]} files in $((SECONDS - t0)) s"
exit $status
