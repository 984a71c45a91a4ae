#!/usr/bin/env bash
# velkbrix against socat and ser2net doing the same job, side by side in one run, on a
# pseudo-terminal and 127.0.0.1 only, in two harnesses: velk-lab (Qt, event-driven) and
# velk-plain (blocking system calls, no Qt). Serial-to-TCP bulk, paced TCP-to-serial and a
# burst against a terminal reader that pauses, round trips, the time to notice a server
# that vanished, and each program's idle CPU and memory. Without build/velkbrix, the
# other two run alone. REPEAT=n sets the runs per measure (5), taken in turns; medians are
# shown, and the worst delivery.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps socat ser2net nftables iproute2
source scripts/lab-helpers.sh

REPEAT=${REPEAT:-5}
PLAIN=build/velk-plain
work=$(mktemp -d /tmp/velk-bench.XXXXXX)
log=$work/results.log
peers=(socat ser2net)
[ -x "$BRIDGE" ] && peers=(velkbrix socat ser2net)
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
            # A peer leaves when the lab closes the connection, maybe just before the lab ends.
            sleep 1
            kill -0 "$LAB_PID" 2>/dev/null || break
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
    echo "$peer $(basename "$LAB") RESULT $RESULT_LINE" >>"$log"
}

# measure PEER MODE [OPTIONS...]: one_run, again on another terminal (three tries) when a
# stranger also held this one, since it may have taken bytes. LAB names the harness.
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

# per_megabyte COUNT BYTES: a count from the last RESULT line per 10^6 bytes moved.
per_megabyte() {
    awk -v n="$(field "$RESULT_LINE" "$1")" -v b="$2" 'BEGIN {printf "%.0f", n / b * 1e6}'
}

run_loads() {
    local peer=$1 rate
    measure "$peer" serial-to-tcp --bytes 20000000 --timeout 60
    note "$peer" s2t "$(field "$RESULT_LINE" mbps)"
    note "$peer" s2t.status "$(field "$RESULT_LINE" status)"
    note "$peer" peak "$PEER_PEAK"
    LAB=$PLAIN measure "$peer" serial-to-tcp --bytes 20000000 --timeout 60
    note "$peer" plain.s2t "$(field "$RESULT_LINE" mbps)"
    note "$peer" plain.s2t.status "$(field "$RESULT_LINE" status)"
    note "$peer" plain.s2t.calls "$(awk -v r="$(field "$RESULT_LINE" peer_reads)" \
        -v w="$(field "$RESULT_LINE" peer_writes)" 'BEGIN {printf "%.0f", (r + w) / 20}')"
    note "$peer" plain.s2t.wakeups "$(per_megabyte peer_wakeups 20000000)"
    for rate in 100000 1000000 10000000; do
        measure "$peer" tcp-to-serial --rate "$rate" --bytes $((rate * 4)) --timeout 30
        note "$peer" "t2s$rate" "$(field "$RESULT_LINE" mbps)"
        note "$peer" "t2s$rate.delivered" "$(field "$RESULT_LINE" delivered)"
        note "$peer" "t2s$rate.status" "$(field "$RESULT_LINE" status)"
    done
    run_paused_reader "$peer"
    measure "$peer" round-trip --count 2000 --size 32 --timeout 60
    note "$peer" p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" p99 "$(field "$RESULT_LINE" p99_us)"
    note "$peer" rt.status "$(field "$RESULT_LINE" status)"
    LAB=$PLAIN measure "$peer" round-trip --count 2000 --size 32 --timeout 60
    note "$peer" plain.p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" plain.p99 "$(field "$RESULT_LINE" p99_us)"
    note "$peer" plain.rt.status "$(field "$RESULT_LINE" status)"
    LAB=$PLAIN measure "$peer" round-trip --count 200 --size 32 --split-us 1000 --timeout 60
    note "$peer" split.p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" split.rt.status "$(field "$RESULT_LINE" status)"
}

# run_paused_reader PEER: the server sends 200 KB at once, and 20 MB at 10 MB/s, while the
# terminal is not read for the first two seconds: what a server faster than the line does.
run_paused_reader() {
    local peer=$1
    LAB=$PLAIN measure "$peer" tcp-to-serial --bytes 200000 --rate 0 --pause-ms 2000 --timeout 30
    note "$peer" burst.delivered "$(field "$RESULT_LINE" delivered)"
    note "$peer" burst.status "$(field "$RESULT_LINE" status)"
    LAB=$PLAIN measure "$peer" tcp-to-serial --bytes 20000000 --rate 10000000 --pause-ms 2000 \
        --timeout 60
    note "$peer" paused10m.delivered "$(field "$RESULT_LINE" delivered)"
    note "$peer" paused10m "$(field "$RESULT_LINE" mbps)"
    note "$peer" paused10m.status "$(field "$RESULT_LINE" status)"
}

# run_dead_server PEER: seconds until the idle peer's connection ended after its server
# vanished; "none" when it still stood after DEAD_LIMIT seconds.
run_dead_server() {
    local peer=$1 line
    line=$(bench/dead-server.sh "$peer" 2>>"$work/dead-server.err" | grep '^DEAD ' || true)
    echo "$line" >>"$log"
    if [[ $line == *skipped=* ]]; then
        echo "bench: dead server row skipped: ${line##*skipped=} (needs unshare -n and nft)" >&2
        return
    fi
    local noticed
    noticed=$(field "$line" noticed_s)
    [ "$noticed" = none ] && noticed=never
    [ -z "$noticed" ] || note "$peer" dead "$noticed"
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
    echo "$peer velk-lab RESULT $(line_field "$dir/lab.out" RESULT)" >>"$log"
}

# shown FORMAT VALUE: the value printed with FORMAT, or as it is when it is not a number.
shown() {
    if [[ ! $2 =~ ^[0-9.]+$ ]]; then echo "$2"; else awk -v v="$2" "BEGIN {printf \"$1\", v}"; fi
}

# row LABEL KEY KIND FORMAT: one line of the table, each program's figure and bridge/socat.
row() {
    local label=$1 key=$2 kind=$3 format=$4 peer ratio figures=()
    for peer in velkbrix socat ser2net; do
        figures+=("$(shown "$format" "$(pick "$kind" "$peer" "$key")")")
    done
    ratio=$(awk -v a="$(pick "$kind" velkbrix "$key")" -v b="$(pick "$kind" socat "$key")" \
        'BEGIN {if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b == 0) print "-";
                else printf "%.2f", a / b}')
    printf '%-54s %10s %10s %10s %9s\n' "$label" "${figures[@]}" "$ratio"
}

table() {
    printf '%-54s %10s %10s %10s %9s\n' measure velkbrix socat ser2net "vb/socat"
    row "serial->tcp 20 MB, MB/s (median)" s2t median %.1f
    row "serial->tcp 20 MB, plain harness, MB/s (median)" plain.s2t median %.1f
    row "  read+write calls per MB, plain (median)" plain.s2t.calls median %.0f
    row "  wake-ups per MB, plain (median)" plain.s2t.wakeups median %.0f
    row "tcp->serial at 100 KB/s, delivered (worst)" t2s100000.delivered min %.4f
    row "tcp->serial at 100 KB/s, MB/s (median)" t2s100000 median %.3f
    row "tcp->serial at 1 MB/s, delivered (worst)" t2s1000000.delivered min %.4f
    row "tcp->serial at 1 MB/s, MB/s (median)" t2s1000000 median %.3f
    row "tcp->serial at 10 MB/s, delivered (worst)" t2s10000000.delivered min %.4f
    row "tcp->serial at 10 MB/s, MB/s (median)" t2s10000000 median %.3f
    row "tcp->serial 200 KB burst, reader paused 2 s, delivered" burst.delivered min %.4f
    row "tcp->serial 10 MB/s, reader paused 2 s, delivered" paused10m.delivered min %.4f
    row "tcp->serial 10 MB/s, reader paused 2 s, MB/s" paused10m median %.3f
    row "round trip 32 B x2000, p50 us (median)" p50 median %.0f
    row "round trip 32 B x2000, p99 us (median)" p99 median %.0f
    row "round trip 32 B x2000, plain, p50 us (median)" plain.p50 median %.0f
    row "round trip 32 B x2000, plain, p99 us (median)" plain.p99 median %.0f
    row "round trip in two pieces 1 ms apart, p50 us" split.p50 median %.0f
    row "dead server noticed after, idle, s" dead median %.1f
    row "idle CPU over 10 s, % of one core" idle median %.2f
    row "resident memory when idle, kB (VmRSS)" rss median %.0f
    row "peak memory in 20 MB run, kB (VmHWM)" peak median %.0f
    local peer
    for peer in "${peers[@]}"; do
        echo "$peer byte-exact runs: serial->tcp $(passed "$peer" s2t.status)" \
            "(plain $(passed "$peer" plain.s2t.status))," \
            "100 KB/s $(passed "$peer" t2s100000.status)," \
            "1 MB/s $(passed "$peer" t2s1000000.status)," \
            "10 MB/s $(passed "$peer" t2s10000000.status)," \
            "burst $(passed "$peer" burst.status)," \
            "paused 10 MB/s $(passed "$peer" paused10m.status)," \
            "round trip $(passed "$peer" rt.status) (plain $(passed "$peer" plain.rt.status)," \
            "in pieces $(passed "$peer" split.rt.status))"
    done
    echo "(never: the connection still stood ${DEAD_LIMIT:-45} s after the server vanished)"
}

# target TEXT CONDITION FIGURES: whether an awk condition over the bridge's figures holds.
target() {
    local verdict
    if [[ $3 =~ (^|[[:space:]])-([[:space:]]|$) ]]; then
        printf '  %-44s %-28s %s\n' "$1" "$3" "no figure"
        return
    fi
    verdict=$(awk -v s2t="$(pick median velkbrix s2t)" -v s2tSocat="$(pick median socat s2t)" \
        -v ps2t="$(pick median velkbrix plain.s2t)" \
        -v ps2tSocat="$(pick median socat plain.s2t)" \
        -v p50="$(pick median velkbrix p50)" -v p50Socat="$(pick median socat p50)" \
        -v pp50="$(pick median velkbrix plain.p50)" \
        -v pp50Socat="$(pick median socat plain.p50)" \
        -v p99="$(pick median velkbrix p99)" \
        -v delivered="$(pick min velkbrix t2s1000000.delivered)" \
        -v delivered10="$(pick min velkbrix t2s10000000.delivered)" \
        -v burst="$(pick min velkbrix burst.delivered)" \
        -v paused="$(pick min velkbrix paused10m.delivered)" \
        -v dead="$(pick median velkbrix dead)" \
        -v idle="$(pick median velkbrix idle)" "BEGIN {print ($2) ? \"met\" : \"MISSED\"}")
    printf '  %-44s %-28s %s\n' "$1" "$3" "$verdict"
}

# figure KIND KEY FORMAT: the bridge's figure as the table shows it.
figure() {
    shown "$3" "$(pick "$1" velkbrix "$2")"
}

targets() {
    echo "targets for the bridge (median figures, worst delivery):"
    target "serial->tcp throughput >= socat's" "s2t >= s2tSocat" \
        "$(figure median s2t %.1f) vs $(shown %.1f "$(pick median socat s2t)") MB/s"
    target "same in the plain harness" "ps2t >= ps2tSocat" \
        "$(figure median plain.s2t %.1f) vs $(shown %.1f "$(pick median socat plain.s2t)") MB/s"
    target "round trip p50 <= 1.0 x socat's" "p50 <= p50Socat" \
        "$(figure median p50 %.0f) vs $(shown %.0f "$(pick median socat p50)") us"
    target "same in the plain harness" "pp50 <= pp50Socat" \
        "$(figure median plain.p50 %.0f) vs $(shown %.0f "$(pick median socat plain.p50)") us"
    target "round trip p99 < 2 ms" "p99 < 2000" "$(figure median p99 %.0f) us"
    target "100% delivered at 1 MB/s" "delivered == 1" \
        "worst $(figure min t2s1000000.delivered %.4f)"
    target "100% delivered at 10 MB/s" "delivered10 == 1" \
        "worst $(figure min t2s10000000.delivered %.4f)"
    target "100% of a 200 KB burst, reader paused" "burst == 1" \
        "worst $(figure min burst.delivered %.4f)"
    target "100% at 10 MB/s, reader paused" "paused == 1" \
        "worst $(figure min paused10m.delivered %.4f)"
    target "dead server noticed within 30 s" "dead != \"\" && dead != \"-\" && dead <= 30" \
        "$(figure median dead %.1f) s"
    target "idle CPU < 0.5% of one core" "idle < 0.5" "$(pick median velkbrix idle)%"
}

echo "bench: ${peers[*]}, $REPEAT runs per measure; raw RESULT lines in $log"
[ -x "$BRIDGE" ] || echo "bench: no $BRIDGE in this build; socat and ser2net alone"
for ((run = 1; run <= REPEAT; run++)); do
    for peer in "${peers[@]}"; do
        echo "bench: run $run of $REPEAT, $peer"
        run_loads "$peer"
    done
done
for peer in "${peers[@]}"; do
    echo "bench: idle and dead server, $peer"
    run_idle "$peer"
    run_dead_server "$peer"
done
echo
echo "velkbrix bench $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)," \
    "$(socat -V | sed -n 's/^socat version \([^ ]*\).*/socat \1/p'), $(ser2net -v)"
table
if [ -x "$BRIDGE" ]; then targets; fi
