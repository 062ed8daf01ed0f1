#!/usr/bin/env bash
# Runs one example against mivo-sim with free ports, in a scratch directory,
# and checks that its output holds every given pattern (extended regex).
# Usage: run_example.sh EMULATOR SIM EXAMPLE ADDRESS "SIM ARGS" PATTERN...
set -uo pipefail
emu=$1 sim=$2 example=$3 address=$4 sim_args=$5
shift 5
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck disable=SC2086
$emu "$sim" --address "$address" $sim_args > "$work/ports" &
sim_pid=$!
for _ in $(seq 1 600); do
  [ "$(grep -c ':' "$work/ports" 2>/dev/null || true)" -ge 7 ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "mivo-sim did not start"; exit 1; }
  sleep 0.1
done
args=()
while read -r channel addr; do
  args+=("$channel=${addr##*:}")
done < "$work/ports"
# shellcheck disable=SC2086
(cd "$work" && $emu "$example" "$address" "${args[@]}") > "$work/out" 2>&1
rc=$?
cat "$work/out"
[ "$rc" -eq 0 ] || { echo "the example exited with $rc"; exit 1; }
for pattern in "$@"; do
  grep -Eq -- "$pattern" "$work/out" || { echo "missing in the output: $pattern"; exit 1; }
done
