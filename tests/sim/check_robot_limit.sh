#!/usr/bin/env bash
# mivo-sim refuses, before it binds anything, a set of robots whose "arm"
# answer the library cannot read whole (that four fit, the example
# open_close_four_robots shows). Usage: check_robot_limit.sh EMULATOR SIM ADDRESS
set -uo pipefail
emu=$1 sim=$2 address=$3
five=(--robot DOV006 --robot DOV006 --robot DOV006 --robot DOV006 --robot DOV006)
# shellcheck disable=SC2086
out=$(timeout 120 $emu "$sim" --address "$address" "${five[@]}" 2>&1)
rc=$?
echo "$out"
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || { echo "five robots: exit $rc, not a refusal"; exit 1; }
grep -q 'at most 1005' <<< "$out" || { echo "five robots: no limit in the message"; exit 1; }
! grep -qF "$address:" <<< "$out" || { echo "five robots: ports bound"; exit 1; }
