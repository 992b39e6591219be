#!/usr/bin/env bash
# The one entry point: ./do run | test | build | bench | fuzz | format
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

# Debian packages the build, the tests and the main job need.
PACKAGES=(
  cmake ninja-build g++ pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-nanum
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev
  libcurl4-openssl-dev libsqlite3-dev sqlite3 libsndfile1-dev
  libjsoncpp-dev libcpp-httplib-dev libboost-dev libpq-dev postgresql
  openjdk-17-jdk-headless openjdk-17-jre
  lame
  clang-16 libclang-rt-16-dev
  clang-format clang-tidy-16
)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# build DIR [cmake options...] [-- targets...]
build() {
  local dir=$1
  shift
  local opts=() targets=()
  while (($#)); do
    if [ "$1" = "--" ]; then
      shift
      targets=("$@")
      break
    fi
    opts+=("$1")
    shift
  done
  cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
  if ((${#targets[@]})); then
    cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}

# The fuzzers' tree: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZERS=(fuzz_replies fuzz_base64 fuzz_image fuzz_form_body)
build_fuzzers() {
  build build-fuzz -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DSE_SANITIZE=address,undefined -DSE_FUZZ=ON -DSE_UNITY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSE_WERROR=ON \
    -DSE_FUZZ_SECONDS=3 -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -- fuzzers
}

# Millions of runs: with the default quarantine and allocation stacks the sanitizer's own
# memory grows by about 1 KiB a run (to the 2 GB limit) and the pace falls tenfold; a small
# quarantine keeps both flat. Leaks are still reported.
fuzz_asan_options() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=0:quarantine_size_mb=8:malloc_context_size=2}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
}

run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300 "$@"
}

# Every parameterised case has a readable name that is the same in every build, so that
# ctest -R and --rerun-failed find it: no printed values, no bare gtest index.
check_test_names() {
  local bad
  bad=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -E '#|/[0-9]+$' || true)
  if [ -n "$bad" ]; then
    echo "parameterised tests without a name generator in INSTANTIATE_TEST_SUITE_P:" >&2
    echo "$bad" | head -20 >&2
    return 1
  fi
}

# ./do test [--tree plain|asan|fuzz|tsan]... [ctest options, e.g. -R Boot]
cmd_test() {
  local trees=()
  while (($#)) && [ "$1" = "--tree" ]; do
    case "${2:-}" in
      plain | asan | fuzz | tsan) trees+=("$2") ;;
      *) echo "--tree takes plain, asan, fuzz or tsan" >&2; exit 2 ;;
    esac
    shift 2
  done
  ((${#trees[@]})) || trees=(plain asan fuzz tsan)
  ensure_packages
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:handle_segv=0:allow_user_segv_handler=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp}
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  # llvmpipe starts a rendering thread per core in every GL process; with tests in parallel
  # that oversubscribes the machine many times over.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
  local t0=$SECONDS
  echo "== engine layering"
  python3 tools/check_layers.py
  for tree in "${trees[@]}"; do
    case $tree in
      plain)
        echo "== plain build"
        build build -DSE_UNITY=ON -DSE_WERROR=ON -DSE_LINE_TABLES_ONLY=ON
        echo "-- built at $((SECONDS - t0)) s"
        check_test_names build
        run_ctest build "$@"
        echo "-- plain tree done at $((SECONDS - t0)) s"
        ;;
      asan)
        echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
        build build-asan -DSE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug -DSE_UNITY=ON -DSE_WERROR=ON \
          -DSE_LINE_TABLES_ONLY=ON
        echo "-- built at $((SECONDS - t0)) s"
        run_ctest build-asan "$@"
        echo "-- sanitizer tree done at $((SECONDS - t0)) s"
        ;;
      fuzz)
        echo "== fuzzers (a few seconds each)"
        build_fuzzers
        echo "-- built at $((SECONDS - t0)) s"
        run_ctest build-fuzz -L fuzz "$@"
        echo "-- fuzzers done at $((SECONDS - t0)) s"
        ;;
      tsan)
        echo "== ThreadSanitizer (threaded parts)"
        build build-tsan -DSE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSE_UNITY=ON -DSE_WERROR=ON \
          -DSE_LINE_TABLES_ONLY=ON \
          -- threaded_tests
        echo "-- built at $((SECONDS - t0)) s"
        run_ctest build-tsan -L threaded "$@"
        ;;
    esac
  done
}

cmd_run() {
  for a in "$@"; do
    case "$a" in -h|--help) exec tools/run.sh --help ;; esac
  done
  ensure_packages
  build build
  if [ -x tools/run.sh ]; then
    exec tools/run.sh "$@"
  fi
  echo "nothing to run yet"
}

# ./do bench [NAME...]: every benchmark, recorded in bench/results/ and bench/RESULTS.md; with
# names (e.g. http render) only those, printed and not recorded.
cmd_bench() {
  ensure_packages
  build build-release -DCMAKE_BUILD_TYPE=Release
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  local benches=() record=(--record) b
  if (($#)); then
    record=()
    for b in "$@"; do
      [ -x "build-release/bench/$b/bench_$b" ] || { echo "no benchmark bench/$b" >&2; exit 2; }
      benches+=("build-release/bench/$b/bench_$b")
    done
  else
    for b in build-release/bench/*/bench_*; do
      if [ -x "$b" ]; then benches+=("$b"); fi
    done
  fi
  python3 tools/bench_results.py run "${record[@]}" --build-dir build-release "${benches[@]}"
}

# ./do fuzz [SECONDS]: every fuzzer at once for SECONDS (default 600), each with
# FUZZ_FORKS worker processes (default 1; fuzz_image gets twice as many, since decoding makes
# its inputs several times slower than the others'), from its corpus in the repo and what
# earlier runs found (out/fuzz/NAME/corpus). A crash leaves its input in out/fuzz/NAME/ and fails the run:
# add it to tests/fuzz/corpus/NAME once it is fixed.
fuzz_workers() {
  if [ "$1" = fuzz_image ]; then echo $(($2 * 2)); else echo "$2"; fi
}

cmd_fuzz() {
  local seconds=${1:-600} forks=${FUZZ_FORKS:-1}
  ensure_packages
  build_fuzzers
  fuzz_asan_options
  local pids=() f
  for f in "${FUZZERS[@]}"; do
    mkdir -p "out/fuzz/$f/corpus"
    local opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="out/fuzz/$f/")
    local n
    n=$(fuzz_workers "$f" "$forks")
    ((n > 1)) && opts+=(-fork="$n")
    "build-fuzz/tests/fuzz/$f" "${opts[@]}" "out/fuzz/$f/corpus" "tests/fuzz/corpus/$f" \
      >"out/fuzz/$f/log" 2>&1 &
    pids+=($!)
  done
  local status=0 i
  for i in "${!FUZZERS[@]}"; do
    f=${FUZZERS[$i]}
    if wait "${pids[$i]}"; then
      echo "$f: no finding"
    else
      echo "$f: FAILED (see out/fuzz/$f/log)"
      status=1
    fi
    # Executions: the last progress line of a fork run, or a single process's final statistics.
    if (($(fuzz_workers "$f" "$forks") > 1)); then
      grep -oE '^#[0-9]+:' "out/fuzz/$f/log" | tail -1 | tr -d '#:' | sed 's/^/executions: /'
    else
      grep -E '^stat::number_of_executed_units' "out/fuzz/$f/log" | sed 's/.*: /executions: /'
    fi
  done
  return $status
}

cmd_format() {
  if ! command -v clang-format >/dev/null; then
    PACKAGES=(clang-format)
    ensure_packages
  fi
  git ls-files '*.cpp' '*.h' | xargs clang-format -i
}

# ./do lint: clang-format and clang-tidy find nothing (tools/lint.sh); .ci/run runs it before ./do test.
cmd_lint() {
  ensure_packages
  JOBS=$JOBS tools/lint.sh
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  build) shift; ensure_packages; build build "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  format) cmd_format ;;
  lint) cmd_lint ;;
  *) echo "usage: ./do run | test [--tree plain|asan|fuzz|tsan]... [ctest options] | build | bench [NAME...] | fuzz [SECONDS] | format" >&2; exit 2 ;;
esac
