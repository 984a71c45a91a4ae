#!/usr/bin/env bash
# velkbrix against socat doing the same job, side by side in one run, on a pseudo-terminal
# and 127.0.0.1 only: serial-to-TCP bulk, paced TCP-to-serial, 32-byte round trips, and the
# bridge's idle CPU and memory. TCP-to-serial also runs at 10 MB/s, past what the targets
# ask, to show where delivery stops being whole. Without build/velkbrix, socat alone runs.
# REPEAT=n sets the runs per measure (5); medians are shown, and the worst delivery.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps socat
source scripts/lab-helpers.sh

REPEAT=${REPEAT:-5}
work=$(mktemp -d /tmp/velk-bench.XXXXXX)
log=$work/results.log
peers=(socat)
[ -x "$BRIDGE" ] && peers=(velkbrix socat)
avoid=() # --avoid for terminals another program on this machine keeps opening
declare -A values

# field LINE KEY: the value of key=value in a RESULT line.
field() {
    sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"
}

# wait_for_run PEER: until the lab ends; a peer that dies first ends the lab too. Sets
# PEER_PEAK, read while the peer runs since socat leaves as soon as the lab does.
wait_for_run() {
    PEER_PEAK=0
    while kill -0 "$LAB_PID" 2>/dev/null; do
        PEER_PEAK=$(peak_memory "$PEER_PID")
        if ! kill -0 "$PEER_PID" 2>/dev/null; then
            echo "bench: $1 exited during the run" >&2
            stop_process "$LAB_PID"
            break
        fi
        sleep 0.1
    done
    wait "$LAB_PID" 2>/dev/null || true
}

# peak_memory PID: the process's peak resident set in kB.
peak_memory() {
    awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo "$PEER_PEAK"
}

# one_run PEER MODE [OPTIONS...]: sets RESULT_LINE (empty if the lab printed none).
one_run() {
    local peer=$1 mode=$2 dir
    shift 2
    dir=$(mktemp -d "$work/$peer-$mode.XXXX")
    start_lab "$dir/lab.out" "$dir" "$mode" "${avoid[@]}" "$@"
    start_peer "$peer" "$dir"
    wait_for_run "$peer"
    stop_process "$PEER_PID"
    RESULT_LINE=$(line_field "$dir/lab.out" RESULT)
    echo "$peer RESULT $RESULT_LINE" >>"$log"
}

# measure PEER MODE [OPTIONS...]: one_run, again on another terminal (three tries) when a
# stranger also held this one, since it may have taken bytes.
measure() {
    for _ in 1 2 3; do
        one_run "$@"
        [ "$(field "$RESULT_LINE" holders)" = 1 ] && return
        echo "bench: $LAB_PTY was also open elsewhere; run again on another terminal" >&2
        avoid+=(--avoid "$LAB_PTY")
    done
}

# note PEER KEY VALUE: one more figure for the table.
note() {
    values[$1:$2]="${values[$1:$2]:-} $3"
}

# pick KIND PEER KEY: median or min of the figures noted.
pick() {
    local list=${values[$2:$3]:-}
    [ -n "$list" ] || { echo "-"; return; }
    tr ' ' '\n' <<<"$list" | sed '/^$/d' | sort -g |
        awk -v kind="$1" '{a[NR] = $1} END {print (kind == "min") ? a[1] : a[int((NR + 1) / 2)]}'
}

# passed PEER KEY: how many runs passed their byte check, as "n/m".
passed() {
    local list=${values[$1:$2]:-}
    echo "$(grep -o pass <<<"$list" | wc -l)/$(wc -w <<<"$list")"
}

run_loads() {
    local peer=$1 rate
    measure "$peer" serial-to-tcp --bytes 20000000 --timeout 60
    note "$peer" s2t "$(field "$RESULT_LINE" mbps)"
    note "$peer" s2t.status "$(field "$RESULT_LINE" status)"
    note "$peer" peak "$PEER_PEAK"
    for rate in 100000 1000000 10000000; do
        measure "$peer" tcp-to-serial --rate "$rate" --bytes $((rate * 4)) --timeout 30
        note "$peer" "t2s$rate" "$(field "$RESULT_LINE" mbps)"
        note "$peer" "t2s$rate.delivered" "$(field "$RESULT_LINE" delivered)"
        note "$peer" "t2s$rate.status" "$(field "$RESULT_LINE" status)"
    done
    measure "$peer" round-trip --count 2000 --size 32 --timeout 60
    note "$peer" p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" p99 "$(field "$RESULT_LINE" p99_us)"
    note "$peer" rt.status "$(field "$RESULT_LINE" status)"
}

# run_idle PEER: CPU over ten seconds of a connected, silent line, and resident memory.
run_idle() {
    local peer=$1 dir before after
    dir=$(mktemp -d "$work/$peer-idle.XXXX")
    start_lab "$dir/lab.out" "$dir" idle --seconds 14 --timeout 40 "${avoid[@]}"
    start_peer "$peer" "$dir"
    if ! wait_for_line "$dir/lab.out" '^CONNECTED ' 20; then
        echo "bench: $peer never connected for the idle run" >&2
        stop_process "$PEER_PID"
        stop_process "$LAB_PID"
        return
    fi
    sleep 2 # past start-up work
    before=$(cpu_ticks "$PEER_PID")
    sleep 10
    after=$(cpu_ticks "$PEER_PID")
    note "$peer" rss "$(awk '/^VmRSS:/ {print $2}' "/proc/$PEER_PID/status")"
    note "$peer" idle "$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%.2f", t / hz / 10 * 100}')"
    wait_for_run "$peer"
    stop_process "$PEER_PID"
    echo "$peer RESULT $(line_field "$dir/lab.out" RESULT)" >>"$log"
}

# shown FORMAT VALUE: the value printed with FORMAT, or "-" when there is none.
shown() {
    if [ "$2" = - ]; then echo -; else awk -v v="$2" "BEGIN {printf \"$1\", v}"; fi
}

# row LABEL KEY KIND FORMAT: one line of the table, with bridge/socat when both were measured.
row() {
    local label=$1 key=$2 kind=$3 format=$4 a="-" b ratio="-"
    b=$(pick "$kind" socat "$key")
    if [ "${#peers[@]}" -eq 2 ]; then
        a=$(pick "$kind" velkbrix "$key")
        ratio=$(awk -v a="$a" -v b="$b" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-";
                                                else printf "%.2f", a / b}')
    fi
    printf '%-44s %12s %12s %12s\n' "$label" "$(shown "$format" "$a")" \
        "$(shown "$format" "$b")" "$ratio"
}

table() {
    printf '%-44s %12s %12s %12s\n' measure velkbrix socat bridge/socat
    row "serial->tcp 20 MB, MB/s (median)" s2t median %.1f
    row "tcp->serial at 100 KB/s, delivered (worst)" t2s100000.delivered min %.4f
    row "tcp->serial at 100 KB/s, MB/s (median)" t2s100000 median %.3f
    row "tcp->serial at 1 MB/s, delivered (worst)" t2s1000000.delivered min %.4f
    row "tcp->serial at 1 MB/s, MB/s (median)" t2s1000000 median %.3f
    row "tcp->serial at 10 MB/s, delivered (worst)" t2s10000000.delivered min %.4f
    row "tcp->serial at 10 MB/s, MB/s (median)" t2s10000000 median %.3f
    row "round trip 32 B x2000, p50 us (median)" p50 median %.0f
    row "round trip 32 B x2000, p99 us (median)" p99 median %.0f
    row "idle CPU over 10 s, % of one core" idle median %.2f
    row "resident memory when idle, kB (VmRSS)" rss median %.0f
    row "peak memory in 20 MB run, kB (VmHWM)" peak median %.0f
    local peer
    for peer in "${peers[@]}"; do
        echo "$peer byte-exact runs: serial->tcp $(passed "$peer" s2t.status)," \
            "100 KB/s $(passed "$peer" t2s100000.status)," \
            "1 MB/s $(passed "$peer" t2s1000000.status)," \
            "10 MB/s $(passed "$peer" t2s10000000.status)," \
            "round trip $(passed "$peer" rt.status)"
    done
}

# target TEXT CONDITION FIGURES: whether an awk condition over the table's figures holds.
target() {
    local verdict
    verdict=$(awk -v s2t="$(pick median velkbrix s2t)" -v s2tSocat="$(pick median socat s2t)" \
        -v p50="$(pick median velkbrix p50)" -v p50Socat="$(pick median socat p50)" \
        -v p99="$(pick median velkbrix p99)" \
        -v delivered="$(pick min velkbrix t2s1000000.delivered)" \
        -v idle="$(pick median velkbrix idle)" "BEGIN {print ($2) ? \"met\" : \"MISSED\"}")
    printf '  %-40s %-28s %s\n' "$1" "$3" "$verdict"
}

targets() {
    local s2t s2tSocat p50 p50Socat
    s2t=$(shown %.1f "$(pick median velkbrix s2t)")
    s2tSocat=$(shown %.1f "$(pick median socat s2t)")
    p50=$(shown %.0f "$(pick median velkbrix p50)")
    p50Socat=$(shown %.0f "$(pick median socat p50)")
    echo "targets for the bridge (median figures):"
    target "serial->tcp throughput >= socat's" "s2t >= s2tSocat" "$s2t vs $s2tSocat MB/s"
    target "round trip p50 <= 1.2 x socat's" "p50 <= 1.2 * p50Socat" "$p50 vs $p50Socat us"
    target "round trip p99 < 2 ms" "p99 < 2000" "$(shown %.0f "$(pick median velkbrix p99)") us"
    target "100% delivered at 1 MB/s" "delivered == 1" \
        "worst $(shown %.4f "$(pick min velkbrix t2s1000000.delivered)")"
    target "idle CPU < 0.5% of one core" "idle < 0.5" "$(pick median velkbrix idle)%"
}

echo "bench: ${peers[*]}, $REPEAT runs per measure; raw RESULT lines in $log"
[ "${#peers[@]}" -eq 2 ] || echo "bench: no $BRIDGE in this build; socat alone"
for ((run = 1; run <= REPEAT; run++)); do
    for peer in "${peers[@]}"; do
        echo "bench: run $run of $REPEAT, $peer"
        run_loads "$peer"
    done
done
for peer in "${peers[@]}"; do
    echo "bench: idle, $peer"
    run_idle "$peer"
done
echo
echo "velkbrix bench $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)"
table
[ "${#peers[@]}" -eq 1 ] || targets
