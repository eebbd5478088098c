#!/usr/bin/env python3
"""Runs the clang static analyzer over every Objective-C++ file of a build,
with the file's own compile command from compile_commands.json (so the
target, the SDK, ARC and the -Werror flags are the build's), and fails on any
diagnostic: an analyzer finding, a warning or an error.

usage: analyze-objcxx.py BUILD_DIR
Prints one line per file; exits 1 when any file has a diagnostic or when the
build has no .mm file at all.
"""
import json
import os
import shlex
import subprocess
import sys

# Output and dependency-file arguments of the compile; the analysis writes
# neither an object nor a .d file.
DROP_WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}
DROP = {"-c", "-MD", "-MMD"}


def analysis_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in DROP_WITH_VALUE:
            skip = True
        elif arg not in DROP:
            kept.append(arg)
    return kept + ["--analyze", "-Xanalyzer", "-analyzer-output=text", "-o", os.devnull]


def main(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if e["file"].endswith(".mm")]
    if not entries:
        print(f"FAIL no Objective-C++ file in {build_dir}/compile_commands.json")
        return 1
    failed = 0
    for entry in sorted(entries, key=lambda e: e["file"]):
        run = subprocess.run(analysis_command(entry), cwd=entry["directory"],
                             capture_output=True, text=True)
        output = (run.stdout + run.stderr).strip()
        name = os.path.relpath(entry["file"])
        if run.returncode != 0 or output:
            failed += 1
            print(f"FAIL {name}\n{output}")
        else:
            print(f"ok   {name}: nothing reported")
    print(f"{len(entries) - failed} of {len(entries)} Objective-C++ files analysed clean")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
