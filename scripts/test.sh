#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the unit tests
# once with GCC and once with Clang under AddressSanitizer +
# UndefinedBehaviorSanitizer, the end-to-end tests of the real program in the
# sanitized build, the core's concurrency tests under ThreadSanitizer, the
# fuzzers for a bounded time, the Debian package and its checks (lintian,
# AppStream, a dpkg install and removal), and the macOS cross build when
# VELVINOR_MACOS_SDK names a prepared SDK. Exits non-zero on any failure.
# Usage: scripts/test.sh [BUILD_ROOT]   (default: build/)
#   VELVINOR_TEST_JOBS=N   parallel jobs (default: the cores free at the start)
#   VELVINOR_FUZZ_SECONDS  seconds per fuzzer (60)
#   VELVINOR_WPT_DIR       the URL conformance data (default: tests/url/data)
#   VELVINOR_MACOS_SDK     a prepared macOS SDK (README.md, "macOS")
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build}"
fuzz_seconds="${VELVINOR_FUZZ_SECONDS:-60}"

# The cores that are free when the run starts: all of them less the one-minute
# load average rounded up, at least one. Taken once, so that the load of this
# run's own builds does not shrink its later stages.
free_cores() {
  local cores load
  cores=$(nproc)
  load=$(awk '{ l = $1 + 0; n = int(l); if (n < l) n++; print n }' /proc/loadavg)
  if (( cores - load > 1 )); then echo $(( cores - load )); else echo 1; fi
}
if [[ -n "${VELVINOR_TEST_JOBS:-}" ]]; then
  if [[ ! "$VELVINOR_TEST_JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "VELVINOR_TEST_JOBS must be a whole number above 0 (it is '$VELVINOR_TEST_JOBS')" >&2
    exit 2
  fi
  jobs=$VELVINOR_TEST_JOBS
else
  jobs=$(free_cores)
fi
echo "Parallel jobs: $jobs (of $(nproc) cores)"

"$root/scripts/deps.sh"
"$root/scripts/gen-dev-cert.sh" "$out/dev-cert"

# The test builds open the fixture server's pages on loopback and hand
# foreign links to a recorder instead of the desktop's opener.
# The ports can be moved when another run holds the usual ones.
https_port="${VELVINOR_TEST_HTTPS_PORT:-18443}"
test_settings=(
  -DVELVINOR_WEB_APP_URL="https://127.0.0.1:$https_port/"
  -DVELVINOR_E2E_OTHER_HTTPS_PORT="${VELVINOR_TEST_OTHER_HTTPS_PORT:-18444}"
  -DVELVINOR_E2E_HTTP_PORT="${VELVINOR_TEST_HTTP_PORT:-18080}"
  -DVELVINOR_DEV_CERTIFICATE="$out/dev-cert/dev-cert.pem"
  -DVELVINOR_SYSTEM_OPENER="$root/tests/e2e/opener-recorder"
  -DVELVINOR_E2E=ON
)
if [[ -n "${VELVINOR_WPT_DIR:-}" ]]; then
  test_settings+=(-DVELVINOR_WPT_DIR="$VELVINOR_WPT_DIR")
fi

step() { printf '\n==== %s\n' "$*"; }

# The GCC build runs the unit tests; the end-to-end tests run once, against
# the sanitized program of the Clang build below. The GCC build is configured
# for the fixtures all the same, so that its program serves the benchmarks.
step "GCC build and tests"
cmake -S "$root" -B "$out/gcc" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "${test_settings[@]}"
cmake --build "$out/gcc" -j "$jobs"
ctest --test-dir "$out/gcc" --output-on-failure -j "$jobs" -LE e2e

step "Clang build and tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_SANITIZE=ON \
  -DVELVINOR_BUILD_BENCH=OFF "${test_settings[@]}"
cmake --build "$out/asan" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$out/asan" --output-on-failure -j "$jobs" -LE e2e
step "End-to-end tests of the sanitized program"
echo "Network: $(python3 "$root/tests/e2e/desktop_session.py" --network-check || true)"
# The toolkit keeps caches alive until exit, which the leak checker would
# report on every run of the real program.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
  ctest --test-dir "$out/asan" --output-on-failure -j "$jobs" -L e2e
unset ASAN_OPTIONS UBSAN_OPTIONS

step "Concurrency under ThreadSanitizer: the core's hand-overs and the backend's main-thread queue"
cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_TSAN=ON -DVELVINOR_BUILD_BENCH=OFF
cmake --build "$out/tsan" -j "$jobs" --target host_tests links_tests app_tests gtk_gio_tests
export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp"
"$out/tsan/tests/host/host_tests" --gtest_filter='Host*.*'
"$out/tsan/tests/links/links_tests" --gtest_filter='*Race*:*Racing*:RouteTask.*:SecondInstance.*'
"$out/tsan/tests/app/app_tests" --gtest_filter='*Race*:*Racing*:SetupMainWindow.*'
"$out/tsan/tests/shell/gtk/gtk_gio_tests" --gtest_filter='MainThread.*:OsRandomSource.*'
unset TSAN_OPTIONS

step "Fuzzing (${fuzz_seconds} s per target)"
cmake -S "$root" -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_SANITIZE=ON -DVELVINOR_FUZZ=ON \
  -DVELVINOR_BUILD_PROGRAM=OFF -DVELVINOR_BUILD_BENCH=OFF -DVELVINOR_BUILD_TESTS=OFF
cmake --build "$out/fuzz" -j "$jobs"
# The Debian package users get (a release build with the default settings)
# and its checks, made on the cores the fuzzers leave free while they run and
# reported after them, so that where there are cores it adds no time.
deb_log="$out/deb.log"
deb_jobs=$(( jobs > 3 ? jobs - 2 : 1 ))
(
  package=$(CMAKE_BUILD_PARALLEL_LEVEL=$deb_jobs "$root/scripts/package-deb.sh" "$out/deb" | tail -n 1)
  "$root/scripts/check-deb.sh" "$package"
) >"$deb_log" 2>&1 &
deb_pid=$!

fuzzers=(url_fuzz table_arguments_fuzz)
if (( jobs >= ${#fuzzers[@]} )); then
  # A fuzzer keeps one core busy: with a core free for each, they run at the
  # same time, each for its full time. Each one's output goes to a file and
  # is shown afterwards, so that the two do not interleave.
  pids=()
  for target in "${fuzzers[@]}"; do
    "$root/scripts/run-fuzz.sh" "$out/fuzz" "$fuzz_seconds" "$target" \
      >"$out/fuzz/$target.summary" 2>"$out/fuzz/$target.output" &
    pids+=($!)
  done
  failed=0
  for i in "${!fuzzers[@]}"; do
    target=${fuzzers[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    if (( status != 0 )); then
      cat "$out/fuzz/$target.output" >&2
      failed=1
    else
      # libFuzzer's closing statistics; the whole output stays in the file.
      grep '^stat::' "$out/fuzz/$target.output" || true
    fi
    cat "$out/fuzz/$target.summary"
  done
  (( failed == 0 ))
else
  for target in "${fuzzers[@]}"; do
    "$root/scripts/run-fuzz.sh" "$out/fuzz" "$fuzz_seconds" "$target"
  done
fi

step "Debian package: files, lintian, AppStream, a dpkg install and removal (made beside the fuzzers)"
deb_status=0
wait "$deb_pid" || deb_status=$?
cat "$deb_log"
(( deb_status == 0 ))

# The macOS program, cross-built against the SDK that VELVINOR_MACOS_SDK
# names; without one, one line says that the stage was skipped.
step "macOS program"
"$root/scripts/test-macos.sh" "$out"

step "All tests passed"
