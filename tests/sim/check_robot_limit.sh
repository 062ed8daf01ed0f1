#!/usr/bin/env bash
# mivo-sim refuses, before it binds anything, a set of robots whose "arm"
# answer the library cannot read whole, and starts with one that fits.
# Usage: check_robot_limit.sh EMULATOR SIM ADDRESS
set -uo pipefail
emu=$1 sim=$2 address=$3
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
five=(--robot DOV006 --robot DOV006 --robot DOV006 --robot DOV006 --robot DOV006)
# shellcheck disable=SC2086
timeout 120 $emu "$sim" --address "$address" "${five[@]}" > "$work/out" 2> "$work/err"
rc=$?
cat "$work/err"
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || { echo "five robots: exit $rc, not a refusal"; exit 1; }
grep -q 'at most 1005' "$work/err" || { echo "five robots: no limit in the message"; exit 1; }
[ ! -s "$work/out" ] || { echo "five robots: ports printed"; exit 1; }
# shellcheck disable=SC2086
$emu "$sim" --address "$address" "${five[@]:2}" > "$work/out" 2> "$work/err" &
sim_pid=$!
for _ in $(seq 1 600); do
  [ "$(grep -c ':' "$work/out" 2>/dev/null || true)" -ge 7 ] && exit 0
  kill -0 "$sim_pid" 2>/dev/null || { echo "four robots: refused"; cat "$work/err"; exit 1; }
  sleep 0.1
done
echo "four robots: no ports within 60 s"
exit 1
