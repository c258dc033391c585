#!/usr/bin/env bash
# Compiler and linker launcher that records the CPU time of each build step:
# appends "<user+sys seconds> <output file>" to $INKMOOR_CPU_LOG, then exits
# with the step's own status. Used by .ci/run for the CI-time breakdown
# (scripts/ci_time.py); CPU seconds stay meaningful on a busy machine, where
# wall-clock times of single steps do not.
#
#   CMAKE_CXX_COMPILER_LAUNCHER=scripts/cpu_time_launcher.sh
"$@"
rc=$?
if [[ -n "${INKMOOR_CPU_LOG:-}" ]]; then
  out=-
  prev=
  for a in "$@"; do
    [[ "$prev" == "-o" ]] && out=$a
    prev=$a
  done
  # `times` prints this shell's CPU time, then its children's, as
  # "1m2.345s 0m0.678s" (user, system). Run in this shell, not a pipe.
  tmp=$(mktemp)
  times > "$tmp"
  awk -v out="$out" 'NR == 2 {
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] }
    printf "%.3f %s\n", t, out
  }' "$tmp" >> "$INKMOOR_CPU_LOG"
  rm -f "$tmp"
fi
exit $rc
