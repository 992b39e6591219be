#!/usr/bin/env bash
# The one entry point: ./do run | test | build | bench | fuzz | format | lint | figures | help
# Every verb checks its options before it installs or builds anything.
# Exit codes: 0 done; 1 a build, a test or a command failed; 2 a mistake on the command line
# (one line says which); ./do run adds its own (./do run --help).
set -euo pipefail
# Relative paths on the command line are the caller's, not the repo's.
export SORVANE_CALLER_PWD=${SORVANE_CALLER_PWD:-$PWD}
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

usage() {
  cat <<'EOF'
usage: ./do VERB [options]        ./do VERB --help describes one verb

  run       the whole app against the reference content server: a tour headless, or a window
  test      build and run the test trees plain, asan, fuzz and tsan
  build     configure and build build/, the plain tree ./do test runs
  bench     the benchmarks (Release tree build-release/), recorded in bench/RESULTS.md
  fuzz      every fuzzer at once for a while; finds go to out/fuzz/
  format    clang-format the tracked C++ sources
  lint      fail on a clang-format diff or a clang-tidy finding (CI runs it before test)
  figures   write the figures the tests and ./do fuzz recorded into the READMEs

Missing Debian packages are installed with apt-get (as root, or through sudo) before a build.
Exit codes: 0 done, 1 a build, a test or a command failed, 2 a mistake on the command line.
EOF
}

# A mistake on the command line: one line, exit 2, nothing installed or built.
refuse() {
  echo "./do $*" >&2
  exit 2
}

is_help() { [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; }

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
  if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "./do: this needs Debian's dpkg and apt-get; on another system install by hand: ${PACKAGES[*]}" >&2
    exit 1
  fi
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
      command -v sudo >/dev/null || {
        echo "./do: missing packages and neither root nor sudo: apt-get install ${missing[*]}" >&2
        exit 1
      }
      sudo=sudo
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# A JAVA_HOME that names no JDK (left from an old install) would be used by CMake, the
# launcher and the run's summary alike; it is dropped with one line, and Debian's OpenJDK 17
# is used.
check_java_home() {
  if [ -n "${JAVA_HOME:-}" ] && [ ! -x "$JAVA_HOME/bin/java" ]; then
    echo "./do: JAVA_HOME=$JAVA_HOME has no bin/java; ignoring it (Debian's OpenJDK 17 is used)" >&2
    unset JAVA_HOME
  fi
}

# build DIR [cmake options...] [-- targets...]
# One build at a time in a tree: a second ./do on the same tree waits for the first.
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
  mkdir -p "$dir"
  local lock
  exec {lock}>>"$dir/.do-build.lock"
  if ! flock -n "$lock"; then
    echo "-- waiting for another ./do building $dir/"
    flock "$lock"
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
  if ((${#targets[@]})); then
    cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
  exec {lock}>&-
}

# The plain tree build/ (./do build and ./do test's first tree): warnings are errors.
PLAIN_OPTIONS=(-DSE_UNITY=ON -DSE_WERROR=ON -DSE_LINE_TABLES_ONLY=ON)
# ./do run's tree build-run/: only what a run needs, warnings stay warnings, so that a newer
# compiler's new warnings do not stop a first run.
RUN_OPTIONS=(-DSE_UNITY=ON -DSE_WERROR=OFF -DSE_LINE_TABLES_ONLY=ON)
RUN_TARGETS=(sorvane sorvane-server)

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

# The commit figures are measured at, marked when the tree has changes of its own.
figures_commit() {
  local c
  c=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  git diff --quiet HEAD -- 2>/dev/null || c="$c+changes"
  echo "$c"
}

# How many tests of a built tree the CTest options select ("" when CTest refuses them).
count_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -N "$@" 2>/dev/null | sed -n 's/^Total Tests: *//p' | tail -1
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

test_usage() {
  cat <<'EOF'
usage: ./do test [--tree plain|asan|fuzz|tsan]... [ctest options]

Builds and runs the trees (all four without --tree; --tree repeats):
  plain  build/        RelWithDebInfo, warnings are errors
  asan   build-asan/   AddressSanitizer + UndefinedBehaviorSanitizer, Debug
  fuzz   build-fuzz/   clang 16, the fuzzers of tests/fuzz for 3 s each (label fuzz)
  tsan   build-tsan/   ThreadSanitizer, the tests labelled threaded
Other options go to CTest in every tree (ctest --help lists them), e.g.
  ./do test --tree plain -R Boot       ./do test -L gl
A filter may match in one tree and not another; one that selects no test in any tree fails.
Exit codes: 0 every selected test passed, 1 a build or a test failed, 2 a mistake on the
command line or a filter that selects no test.
EOF
}

# ./do test [--tree plain|asan|fuzz|tsan]... [ctest options, e.g. -R Boot]
cmd_test() {
  local trees=() args=()
  while (($#)); do
    case "$1" in
      -h | --help) test_usage; exit 0 ;;
      --tree)
        case "${2:-}" in
          plain | asan | fuzz | tsan) trees+=("$2"); shift 2; continue ;;
          *) refuse "test: --tree takes plain, asan, fuzz or tsan${2:+, not $2}" ;;
        esac ;;
      *) args+=("$1"); shift ;;
    esac
  done
  ((${#trees[@]})) || trees=(plain asan fuzz tsan)
  ensure_packages
  check_java_home
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:handle_segv=0:allow_user_segv_handler=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp}
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  # llvmpipe starts a rendering thread per core in every GL process; with tests in parallel
  # that oversubscribes the machine many times over.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
  local t0=$SECONDS ran=0
  # Runs the selected tests of a built tree; a tree where the filter selects none is skipped.
  tree_tests() {
    local dir=$1 name=$2
    shift 2
    local n
    n=$(count_tests "$dir" "$@" "${args[@]}")
    if [ "$n" = 0 ]; then
      echo "-- no test of the $name tree matches: ${args[*]}"
      return 0
    fi
    ran=$((ran + 1))
    run_ctest "$dir" "$@" "${args[@]}"
  }
  echo "== layering"
  python3 tools/check_layers.py
  python3 tools/check_layers.py --readme README.md engine/README.md
  for tree in "${trees[@]}"; do
    case $tree in
      plain)
        echo "== plain build"
        build build "${PLAIN_OPTIONS[@]}"
        echo "-- built at $((SECONDS - t0)) s"
        check_test_names build
        # The figures the READMEs quote are the plain tree's (./do figures copies them).
        export SORVANE_FIGURES_DIR=$ROOT/out/figures SORVANE_FIGURES_COMMIT
        SORVANE_FIGURES_COMMIT=$(figures_commit)
        tree_tests build plain
        unset SORVANE_FIGURES_DIR SORVANE_FIGURES_COMMIT
        echo "-- plain tree done at $((SECONDS - t0)) s"
        ;;
      asan)
        echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
        build build-asan -DSE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug -DSE_UNITY=ON -DSE_WERROR=ON \
          -DSE_LINE_TABLES_ONLY=ON
        echo "-- built at $((SECONDS - t0)) s"
        tree_tests build-asan asan
        echo "-- sanitizer tree done at $((SECONDS - t0)) s"
        ;;
      fuzz)
        echo "== fuzzers (a few seconds each)"
        build_fuzzers
        echo "-- built at $((SECONDS - t0)) s"
        tree_tests build-fuzz fuzz -L fuzz
        echo "-- fuzzers done at $((SECONDS - t0)) s"
        ;;
      tsan)
        echo "== ThreadSanitizer (threaded parts)"
        build build-tsan -DSE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSE_UNITY=ON -DSE_WERROR=ON \
          -DSE_LINE_TABLES_ONLY=ON \
          -- threaded_tests
        echo "-- built at $((SECONDS - t0)) s"
        tree_tests build-tsan tsan -L threaded
        ;;
    esac
  done
  if ((ran == 0)); then
    echo "./do test: no test in the ${trees[*]} tree(s) matches: ${args[*]}" >&2
    exit 2
  fi
}

cmd_run() {
  local a
  for a in "$@"; do
    if is_help "$a"; then exec tools/run.sh --help; fi
  done
  # The options, values and files first: a mistake costs no build.
  SORVANE_RUN_PHASE=check tools/run.sh "$@" || exit $?
  check_java_home
  ensure_packages
  build build-run "${RUN_OPTIONS[@]}" -- "${RUN_TARGETS[@]}"
  exec tools/run.sh "$@"
}

build_usage() {
  cat <<'EOF'
usage: ./do build [-DNAME=VALUE]... [-- TARGET...]

Configures and builds build/, the plain tree of ./do test, with its options (unity builds,
warnings are errors, line tables): ./do build then ./do test --tree plain builds nothing twice.
-D options go to CMake; targets after -- build only those (e.g. -- sorvane sorvane-server).
./do run builds in build-run/ instead. Exit codes: 0 built, 1 the build failed, 2 a mistake
on the command line.
EOF
}

cmd_build() {
  local a seen_targets=0
  for a in "$@"; do
    if is_help "$a"; then build_usage; exit 0; fi
    if ((seen_targets)); then continue; fi
    case "$a" in
      --) seen_targets=1 ;;
      -D?*) ;;
      *) refuse "build: unknown option $a (./do build --help)" ;;
    esac
  done
  check_java_home
  ensure_packages
  build build "${PLAIN_OPTIONS[@]}" "$@"
}

bench_usage() {
  cat <<'EOF'
usage: ./do bench [NAME...]

Builds the Release tree build-release/ and runs every benchmark, recorded in bench/results/
and bench/RESULTS.md; with names (boot, http, idle, memory, render, server, startup, vitals) only those,
printed and not recorded. Exit codes: 0 every target met, 1 a target missed or a benchmark
failed, 2 a mistake on the command line.
EOF
}

# ./do bench [NAME...]: every benchmark, recorded in bench/results/ and bench/RESULTS.md; with
# names (e.g. http render) only those, printed and not recorded.
cmd_bench() {
  local benches=() record=(--record) b known
  known=$(cd bench && for d in */CMakeLists.txt; do d=${d%/CMakeLists.txt}; [ "$d" = support ] || printf '%s ' "$d"; done)
  for b in "$@"; do
    if is_help "$b"; then bench_usage; exit 0; fi
    case " $known" in
      *" $b "*) ;;
      *) refuse "bench: no benchmark $b (one of: ${known% })" ;;
    esac
  done
  check_java_home
  ensure_packages
  build build-release -DCMAKE_BUILD_TYPE=Release
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  if (($#)); then
    record=()
    for b in "$@"; do
      [ -x "build-release/bench/$b/bench_$b" ] || { echo "./do bench: bench_$b was not built" >&2; exit 1; }
      benches+=("build-release/bench/$b/bench_$b")
    done
  else
    for b in build-release/bench/*/bench_*; do
      if [ -x "$b" ]; then benches+=("$b"); fi
    done
  fi
  python3 tools/bench_results.py run "${record[@]}" --build-dir build-release "${benches[@]}"
}

fuzz_usage() {
  cat <<'EOF'
usage: ./do fuzz [SECONDS]

Every fuzzer of tests/fuzz at once for SECONDS (default 600), from its corpus and what earlier
runs found (out/fuzz/NAME/corpus); FUZZ_FORKS=N gives each N worker processes. A crash leaves
its input in out/fuzz/NAME/ and fails the run. The executions of the run are recorded in
out/figures/fuzz.json (./do figures puts them into the README).
Exit codes: 0 no finding, 1 a finding or a failed build, 2 a mistake on the command line.
EOF
}

# ./do fuzz [SECONDS]: every fuzzer at once for SECONDS (default 600), each with
# FUZZ_FORKS worker processes (default 1; fuzz_image gets twice as many, since decoding makes
# its inputs several times slower than the others'), from its corpus in the repo and what
# earlier runs found (out/fuzz/NAME/corpus). A crash leaves its input in out/fuzz/NAME/ and fails the run:
# add it to tests/fuzz/corpus/NAME once it is fixed.
fuzz_workers() {
  if [ "$1" = fuzz_image ]; then echo $(($2 * 2)); else echo "$2"; fi
}

# The executions a fuzzer's log reports: the last progress line of a fork run, or a single
# process's final statistics.
fuzz_executions() {
  if (($(fuzz_workers "$1" "$2") > 1)); then
    grep -oE '^#[0-9]+:' "out/fuzz/$1/log" | tail -1 | tr -d '#:' || true
  else
    grep -E '^stat::number_of_executed_units' "out/fuzz/$1/log" | sed 's/.*: *//' || true
  fi
}

cmd_fuzz() {
  if is_help "${1:-}"; then fuzz_usage; exit 0; fi
  (($# <= 1)) || refuse "fuzz: one number of seconds at most (./do fuzz --help)"
  local seconds=${1:-600} forks=${FUZZ_FORKS:-1}
  [[ $seconds =~ ^[1-9][0-9]*$ ]] || refuse "fuzz: SECONDS is a whole number above 0, not $seconds"
  [[ $forks =~ ^[1-9][0-9]*$ ]] || refuse "fuzz: FUZZ_FORKS is a whole number above 0, not $forks"
  check_java_home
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
  local status=0 i results=() execs
  for i in "${!FUZZERS[@]}"; do
    f=${FUZZERS[$i]}
    local finding=false
    if wait "${pids[$i]}"; then
      echo "$f: no finding"
    else
      echo "$f: FAILED (see out/fuzz/$f/log)"
      status=1
      finding=true
    fi
    execs=$(fuzz_executions "$f" "$forks")
    echo "executions: ${execs:-?}"
    results+=("$f" "${execs:-0}" "$(fuzz_workers "$f" "$forks")" "$finding")
  done
  python3 tools/figures.py record-fuzz --seconds "$seconds" --forks "$forks" --commit "$(figures_commit)" "${results[@]}"
  return $status
}

cmd_format() {
  if is_help "${1:-}"; then
    echo "usage: ./do format    clang-format the tracked *.cpp and *.h (installs clang-format if missing)"
    exit 0
  fi
  (($# == 0)) || refuse "format: takes no options, not $1 (./do format --help)"
  if ! command -v clang-format >/dev/null; then
    PACKAGES=(clang-format)
    ensure_packages
  fi
  git ls-files '*.cpp' '*.h' | xargs clang-format -i
}

# ./do lint: clang-format and clang-tidy find nothing (tools/lint.sh); .ci/run runs it before ./do test.
cmd_lint() {
  if is_help "${1:-}"; then
    echo "usage: ./do lint      fails on a clang-format diff (fix: ./do format) or a clang-tidy finding (.clang-tidy)"
    exit 0
  fi
  (($# == 0)) || refuse "lint: takes no options, not $1 (./do lint --help)"
  ensure_packages
  JOBS=$JOBS tools/lint.sh
}

cmd_figures() {
  if is_help "${1:-}"; then
    python3 tools/figures.py --help
    exit 0
  fi
  python3 tools/figures.py "$@" update
}

case "${1:-}" in
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  build) shift; cmd_build "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  format) shift; cmd_format "$@" ;;
  lint) shift; cmd_lint "$@" ;;
  figures) shift; cmd_figures "$@" ;;
  -h | --help | help) usage ;;
  "") usage >&2; exit 2 ;;
  *) echo "./do: unknown verb $1 (./do --help lists them)" >&2; exit 2 ;;
esac
