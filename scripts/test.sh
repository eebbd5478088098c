#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: once with GCC,
# once with Clang under AddressSanitizer + UndefinedBehaviorSanitizer, the
# core's concurrency tests under ThreadSanitizer, and the fuzzers for a
# bounded time. Exits non-zero on any failure.
# Usage: scripts/test.sh [BUILD_ROOT]   (default: build/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build}"
fuzz_seconds="${VELVINOR_FUZZ_SECONDS:-60}"
jobs="$(nproc)"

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

step() { printf '\n==== %s\n' "$*"; }

step "GCC build and tests"
cmake -S "$root" -B "$out/gcc" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "${test_settings[@]}"
cmake --build "$out/gcc" -j "$jobs"
ctest --test-dir "$out/gcc" --output-on-failure -j "$jobs" -LE e2e
ctest --test-dir "$out/gcc" --output-on-failure -L e2e

step "Clang build and tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_SANITIZE=ON \
  -DVELVINOR_BUILD_BENCH=OFF "${test_settings[@]}"
cmake --build "$out/asan" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$out/asan" --output-on-failure -j "$jobs" -LE e2e
# The toolkit keeps caches alive until exit, which the leak checker would
# report on every run of the real program.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" ctest --test-dir "$out/asan" --output-on-failure -L e2e
unset ASAN_OPTIONS UBSAN_OPTIONS

step "Concurrency under ThreadSanitizer: the core's hand-overs and the backend's main-thread queue"
cmake -S "$root" -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_TSAN=ON -DVELVINOR_BUILD_BENCH=OFF
cmake --build "$out/tsan" -j "$jobs" --target core_tests gtk_gio_tests
export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp"
"$out/tsan/tests/core/core_tests" --gtest_filter='*Race*:*Racing*:RouteTask.*:SetupMainWindow.*:SecondInstance.*'
"$out/tsan/tests/gtk/gtk_gio_tests" --gtest_filter='MainThread.*:OsRandomSource.*'
unset TSAN_OPTIONS

step "Fuzzing (${fuzz_seconds} s per target)"
cmake -S "$root" -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_SANITIZE=ON -DVELVINOR_FUZZ=ON \
  -DVELVINOR_BUILD_PROGRAM=OFF -DVELVINOR_BUILD_BENCH=OFF -DVELVINOR_BUILD_TESTS=OFF
cmake --build "$out/fuzz" -j "$jobs"
"$root/scripts/run-fuzz.sh" "$out/fuzz" "$fuzz_seconds" url_fuzz
"$root/scripts/run-fuzz.sh" "$out/fuzz" "$fuzz_seconds" table_arguments_fuzz

step "All tests passed"
