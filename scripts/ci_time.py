#!/usr/bin/python3
"""Prints where CI's time goes, from the logs a run of .ci/run leaves:

    scripts/ci_time.py [BUILD_ROOT]      (default build)

  BUILD_ROOT/ci-phases.txt      "<phase> <wall seconds>" per phase of .ci/run
  BUILD_ROOT/<dir>-cpu.log      "<cpu seconds> <output>" per build step of the
                                build folder BUILD_ROOT/<dir>, written by
                                scripts/cpu_time_launcher.sh
  BUILD_ROOT/asan/Testing/Temporary/LastTest.log   CTest's own log

Build steps are grouped by target: each library, each test program, the
benchmarks and the fuzz programs; compile and link are counted apart.
CPU seconds, not wall seconds, because one step's wall time says little on
a shared machine; on N idle cores a build takes about CPU / N.
"""
import collections
import os
import re
import sys

TARGET_DIR = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")


def target_of(output):
    """(target, step) of one build output: step is compile, link or configure."""
    if "CMakeFiles/cmTC_" in output:
        return "(configure checks)", "configure"
    m = TARGET_DIR.search(output)
    if m:
        return m.group(1), "compile"
    name = os.path.basename(output)
    if name.startswith("lib") and name.endswith(".a"):
        name = name[3:-2]
    return name, "link"


def group_of(target):
    if target.startswith(("test_", "inkmoor_test")):
        return "tests"
    if target.startswith("bench_"):
        return "benchmarks"
    if target.startswith("fuzz_") or target == "inkmoor_fuzz_driver":
        return "fuzz programs"
    if target.startswith("(") or target.endswith("_schema"):
        return "configure"
    return "libraries"


def read_cpu_log(path):
    """{output: cpu seconds}; a step run twice counts its last run."""
    steps = {}
    with open(path) as f:
        for line in f:
            parts = line.split(None, 1)
            if len(parts) == 2:
                steps[parts[1].strip()] = float(parts[0])
    return steps


def build_table(steps):
    per_target = collections.defaultdict(lambda: [0.0, 0.0])
    for output, cpu in steps.items():
        target, step = target_of(output)
        per_target[target][0 if step != "link" else 1] += cpu
    return per_target


def read_ctest_log(path):
    """[(test, program, wall seconds)] from CTest's LastTest.log."""
    tests, name, program = [], None, None
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"\d+/\d+ Test: (.+)", line)
            if m:
                name, program = m.group(1).strip(), None
                continue
            m = re.match(r'Command: "([^"]+)"(?: "([^"]+)")?', line)
            if m and name:
                program = os.path.basename(m.group(1))
                if program == "cmake":
                    program = name  # a script test: its own name
                continue
            m = re.match(r"Test time =\s*([\d.]+) sec", line)
            if m and name:
                tests.append((name, program or name, float(m.group(1))))
                name = None
    return tests


def print_build(label, steps):
    per_target = build_table(steps)
    groups = collections.defaultdict(lambda: [0.0, 0.0])
    for target, (comp, link) in per_target.items():
        g = groups[group_of(target)]
        g[0] += comp
        g[1] += link
    total = sum(c + l for c, l in groups.values())
    print(f"\n## {label}: {total:.0f} CPU s in {len(steps)} steps\n")
    print("| group | compile CPU s | link CPU s | share |")
    print("|---|---:|---:|---:|")
    for name, (comp, link) in sorted(groups.items(), key=lambda kv: -sum(kv[1])):
        print(f"| {name} | {comp:.0f} | {link:.0f} | {100 * (comp + link) / total:.0f}% |")
    print("\nHeaviest targets:\n")
    print("| target | compile CPU s | link CPU s |")
    print("|---|---:|---:|")
    ranked = sorted(per_target.items(), key=lambda kv: -sum(kv[1]))
    for target, (comp, link) in ranked[:15]:
        print(f"| {target} | {comp:.0f} | {link:.0f} |")


def print_tests(tests):
    per_program = collections.defaultdict(lambda: [0, 0.0])
    for _, program, secs in tests:
        per_program[program][0] += 1
        per_program[program][1] += secs
    total = sum(s for _, _, s in tests)
    print(f"\n## ctest: {len(tests)} tests, {total:.0f} s of test time\n")
    print("| program | tests | seconds |")
    print("|---|---:|---:|")
    ranked = sorted(per_program.items(), key=lambda kv: -kv[1][1])
    for program, (count, secs) in ranked[:12]:
        print(f"| {program} | {count} | {secs:.0f} |")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "build"
    phases = os.path.join(root, "ci-phases.txt")
    if os.path.exists(phases):
        print("## Phases of .ci/run (wall seconds)\n")
        print("| phase | seconds |")
        print("|---|---:|")
        total = 0
        for line in open(phases):
            name, secs = line.rsplit(None, 1)
            total += int(secs)
            print(f"| {name} | {secs} |")
        print(f"| **total** | **{total}** |")
    for log in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        if log.endswith("-cpu.log"):
            print_build(log[:-len("-cpu.log")], read_cpu_log(os.path.join(root, log)))
    ctest_log = os.path.join(root, "asan", "Testing", "Temporary", "LastTest.log")
    if os.path.exists(ctest_log):
        print_tests(read_ctest_log(ctest_log))


if __name__ == "__main__":
    main()
