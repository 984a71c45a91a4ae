#!/usr/bin/env bash
# How long a peer (velkbrix, velkbrixd, socat or ser2net) takes to notice that its server
# vanished without a word: connected and idle, then every packet of the server's port is
# dropped, as when the server's host loses power. DEAD_MODE=soak keeps traffic going both
# ways instead, so data is in flight when the server vanishes. Prints one line:
#   DEAD peer=P mode=M noticed_s=S  (S is "none" when the connection still stood at the limit)
#   DEAD peer=P skipped=REASON  (no network namespace allowed here)
# It runs in a network namespace of its own, so the firewall rule touches nothing else.
# DEAD_LIMIT sets the seconds to wait (45).
set -euo pipefail
cd "$(dirname "$0")/.."
peer=${1:?usage: bench/dead-server.sh velkbrix|velkbrixd|socat|ser2net}
limit=${DEAD_LIMIT:-45}
mode=${DEAD_MODE:-idle}

if [ -z "${VELK_NETNS:-}" ]; then
    if ! unshare -n true 2>/dev/null; then
        echo "DEAD peer=$peer skipped=no-network-namespace"
        exit 0
    fi
    exec unshare -n env VELK_NETNS=1 "$0" "$@"
fi

source scripts/lab-helpers.sh
# ser2net looks its address up with AI_ADDRCONFIG, which counts IPv4 as configured only
# when an address other than 127.0.0.1 is.
ip link set lo up
ip addr add 127.0.0.2/8 dev lo
dir=$(mktemp -d /tmp/velk-dead.XXXXXX)
start_lab "$dir/lab.out" "$dir" "$mode" --seconds $((limit + 30)) --timeout $((limit + 60))
start_peer "$peer" "$dir"
trap 'stop_process "$PEER_PID"; stop_process "$LAB_PID"' EXIT

# established PORT: how many connections to the server's port are up on the client side.
established() {
    ss -Htn state established "( dport = :$1 )" | wc -l
}

if ! wait_for_line "$dir/lab.out" '^CONNECTED ' 20; then
    echo "DEAD peer=$peer skipped=never-connected"
    exit 0
fi
sleep 2 # the probe crosses, then the line is quiet (or busy, in soak mode)
nft add table inet velkdead
nft add chain inet velkdead out '{ type filter hook output priority 0; }'
nft add rule inet velkdead out tcp dport "$LAB_PORT" drop
nft add rule inet velkdead out tcp sport "$LAB_PORT" drop
start=$(date +%s.%N)
noticed=none
while (($(awk -v s="$start" -v now="$(date +%s.%N)" 'BEGIN {print (now - s < '"$limit"')}'))); do
    if [ "$(established "$LAB_PORT")" -eq 0 ]; then
        noticed=$(awk -v s="$start" -v now="$(date +%s.%N)" 'BEGIN {printf "%.1f", now - s}')
        break
    fi
    sleep 0.1
done
echo "DEAD peer=$peer mode=$mode noticed_s=$noticed"
