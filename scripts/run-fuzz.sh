#!/usr/bin/env bash
# Runs a fuzzer (url_fuzz, the default, or table_arguments_fuzz) for SECONDS
# on a corpus kept in BUILD_DIR and prints how many inputs it ran. Exits
# non-zero on any finding (crash, trap, sanitizer report, timeout, leak); the
# reproducer is left in BUILD_DIR/fuzz/<target>_artifacts/.
#
# BUILD_DIR must be configured for fuzzing, e.g.
#   CC=clang CXX=clang++ cmake -S . -B BUILD_DIR -G Ninja -DVELVINOR_FUZZ=ON \
#     -DVELVINOR_SANITIZE=ON -DVELVINOR_BUILD_PROGRAM=OFF -DVELVINOR_BUILD_TESTS=OFF
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 || ! "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 BUILD_DIR SECONDS [url_fuzz|table_arguments_fuzz]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
target=${3:-url_fuzz}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ninja -C "$build_dir" "$target" >&2
fuzzer="$build_dir/fuzz/$target"
corpus="$build_dir/fuzz/${target%_fuzz}_corpus"
artifacts="$build_dir/fuzz/${target%_fuzz}_artifacts"
log="$build_dir/fuzz/$target.log"
mkdir -p "$corpus" "$artifacts"
extra=()
if [[ $target == table_arguments_fuzz ]]; then
  extra=(-dict="$source_dir/fuzz/table_arguments.dict")
  if [[ -z "$(ls -A "$corpus")" ]]; then
    printf '%s' '{"rows":[["a","b"],["c","d"]],"widths":[120,80]}' >"$corpus/seed-small"
    printf '%s' '{"widths":[1],"rows":[["\t\n\"\\\u0001/\u007f Привет"]],"x":{"y":[1.5,null]}}' \
      >"$corpus/seed-escapes"
    printf '%s' '{"rows":[[""]],"widths":[4294967295]}' >"$corpus/seed-edge"
  fi
fi

# Seed an empty corpus with addresses of the conformance data (when python3
# is there to read it) and a few of our own.
if [[ $target == url_fuzz && -z "$(ls -A "$corpus")" ]]; then
  printf '%s' 'https://user:pw@a.example:8443/p/../q?x=1#f' >"$corpus/seed-https"
  printf '%s' 'file:///C|/dir/./file' >"$corpus/seed-file"
  printf '%s' 'blob:https://a.example/0b1c' >"$corpus/seed-blob"
  printf '%s' 'http://[::ffff:192.0.2.1]/' >"$corpus/seed-ipv6"
  printf '%s' 'http://0x7f.1/' >"$corpus/seed-ipv4"
  printf '%s' 'https://faß.example/' >"$corpus/seed-idna"
  printf '%s' 'sc:opaque path ?q#f' >"$corpus/seed-opaque"
  wpt_dir=$(sed -n 's/^VELVINOR_WPT_DIR:PATH=//p' "$build_dir/CMakeCache.txt")
  if command -v python3 >/dev/null && [[ -f "$wpt_dir/urltestdata.json" ]]; then
    python3 - "$wpt_dir/urltestdata.json" "$corpus" <<'PY'
import json, sys
cases = [c for c in json.load(open(sys.argv[1], encoding="utf-8")) if isinstance(c, dict)]
for i, case in enumerate(cases):
    with open(f"{sys.argv[2]}/wpt-{i:04d}", "wb") as out:
        out.write(case["input"].encode("utf-8", "surrogatepass"))
PY
  fi
fi

artifacts_before=$(ls -A "$artifacts" | wc -l)
status=0
"$fuzzer" "$corpus" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${extra[@]}" 2>&1 | tee "$log" >&2 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "$target: ${runs:-unknown} executions in ${seconds} s"
if [[ $status -ne 0 ]] || [[ $(ls -A "$artifacts" | wc -l) -ne $artifacts_before ]]; then
  echo "$target: FINDING (exit status $status); reproducers in $artifacts" >&2
  exit 1
fi
