#!/usr/bin/env bash
# Where the bridge spends its time in one velk-lab run: the bridge runs under callgrind,
# and the functions with the most instructions are printed. PROGRAM=velkbrixd profiles the
# service program instead of velkbrix. For example:
#   bench/profile.sh tcp-to-serial --rate 4000000 --bytes 8000000
#   PROGRAM=velkbrixd bench/profile.sh serial-to-tcp --bytes 4000000
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps valgrind
source scripts/lab-helpers.sh

[ $# -ge 1 ] || { echo "usage: bench/profile.sh MODE [velk-lab options]" >&2; exit 2; }
mode=$1
shift
dir=$(mktemp -d /tmp/velk-profile.XXXXXX)
BRIDGE_PREFIX=(valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out")

# Callgrind runs the bridge some fifty times slower, so the run gets a long deadline.
start_lab "$dir/lab.out" "$dir" "$mode" --timeout 300 "$@"
start_peer "${PROGRAM:-velkbrix}" "$dir"
wait "$LAB_PID" || true
stop_process "$PEER_PID"
grep '^RESULT' "$dir/lab.out"
callgrind_annotate --inclusive=yes "$dir/callgrind.out" 2>/dev/null | head -n 45
echo "profile: $dir/callgrind.out (callgrind_annotate or kcachegrind for more)"
