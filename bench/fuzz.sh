#!/bin/bash
# Fuzzes each reader of files from outside for a given time with libFuzzer
# (clang, ASan and UBSan; the build with -DORNA_FUZZ=ON in build-fuzz/),
# starting from the seed corpora made by orna_fuzz_seeds, and prints per harness
#   fuzz NAME: runs R, crashes C, timeouts T, leaks L (coverage K)
# The inputs that failed stay in build-fuzz/fuzz/run/NAME/artifacts.
#
#   bench/fuzz.sh SECONDS [NAME...]     (default 60 seconds, every harness)
# ORNA_FUZZ_PARALLEL: harnesses run at once (default 1; each uses one core).
set -euo pipefail

seconds=${1:-60}
shift || true
source=$(cd "$(dirname "$0")/.." && pwd)
build=${ORNA_FUZZ_BUILD:-$source/build-fuzz}
parallel=${ORNA_FUZZ_PARALLEL:-1}
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(dbf paradox own_table lbr rpt snapshot statement marc catalogues_conf)

CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DORNA_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${ORNA_FUZZ_JOBS:-4}" --target orna_fuzz_seeds \
    $(printf 'fuzz_%s ' "${names[@]}") >/dev/null
"$build/fuzz/orna_fuzz_seeds" "$build/fuzz/seeds"

# One harness: fork mode goes on after a crash, a timeout or a leak, each
# kept as an artifact; the figures come from its last status line.
fuzz_one() {
    local name=$1 work=$build/fuzz/run/$1
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$build/fuzz/seeds/$name"/* "$work/corpus/"
    (cd "$work" && QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS="suppressions=$source/fuzz/lsan.supp:print_suppressions=0" \
        "$build/fuzz/fuzz_$name" -fork=1 \
        -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" "$work/corpus" \
        >"$work/log" 2>&1) || true
    local last runs cov
    last=$(grep -E '^#[0-9]+: cov:' "$work/log" | tail -1 || true)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
    count() { find "$work/artifacts" -name "$1-*" | wc -l; }
    echo "fuzz $name: runs ${runs:-0}, crashes $(count crash), timeouts $(count timeout)," \
        "leaks $(count leak) (coverage ${cov:-0}, out of memory $(count oom))"
}

running=0
for name in "${names[@]}"; do
    fuzz_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
