#!/usr/bin/env bash
# Measures whole runs of the built program on redirected input: instructions
# executed (callgrind, repeatable), system calls (strace), peak memory
# (/usr/bin/time -v) and wall time over repeated runs.  Prints one table,
# then the system calls of the run from 2.0 in the order they are made.
#
#   scripts/bench-run.sh [path/to/newton] [runs for the wall time]
#
# Run by hand after `make test` (or `make build`); needs valgrind, strace and
# GNU time (Debian packages valgrind, strace, time).
set -euo pipefail

program=$(realpath "${1:-build/newton}")
runs=${2:-200}
for tool in valgrind strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install valgrind strace time)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

measure() {
  local name=$1 input=$2
  printf '%s' "$input" >input

  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" <input >/dev/null 2>callgrind.log
  local instructions
  instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' callgrind.log)

  strace -f -o "strace-$name.log" "$program" <input >/dev/null
  local syscalls
  syscalls=$(grep -cv -e '^[0-9]* *+++ exited' -e 'resumed>' "strace-$name.log")

  /usr/bin/time -v "$program" <input >/dev/null 2>time.log
  local peak_kib
  peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/\1/p' time.log)

  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$program" <input >/dev/null; done
  end=$(date +%s%N)
  local micros=$(((end - start) / runs / 1000))

  printf '| %-6s | %12s | %9s | %13s | %14s |\n' "$name" "$instructions" "$syscalls" "$peak_kib" "$micros"
}

echo "program: $program ($runs runs for the wall time)"
printf '| %-6s | %12s | %9s | %13s | %14s |\n' "start" "instructions" "syscalls" "peak RSS KiB" "wall time us"
printf '|--------|--------------|-----------|---------------|----------------|\n'
measure "2.0" $'2.0\r\n'
measure "-3.0" $'-3.0\r\n'

echo
echo "system calls of the run from 2.0, in order:"
sed -e 's/^[0-9]* *//' strace-2.0.log
