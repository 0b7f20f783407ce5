#!/usr/bin/env bash
# parvex-measure at scale: 100,000 individuals of 1,000 bytes of random DNA (a 100 MB FASTA),
# the full result beside the core's count of the joined text alone and beside the plain suffix
# array with Phi-LCP over the same text (another library's sort), in one run.
#   bench/measure_scale.sh [BUILD_DIR]        (default build/release, built beforehand)
# Environment: SCALE_INDIVIDUALS, SCALE_LENGTH, SCALE_MUTATION (a rate per byte from one
# ancestor instead of unrelated individuals), SCALE_REPEATS (default 1; the fastest counts),
# SCALE_THREADS (parvex-measure's --threads; default: all hardware threads).
# Prints the seconds of each (elapsed, and processor time: on a busy machine the two differ),
# their ratio, and the peak resident memory of the full run per byte of input.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
individuals=${SCALE_INDIVIDUALS:-100000}
length=${SCALE_LENGTH:-1000}
mutation=${SCALE_MUTATION:-}
repeats=${SCALE_REPEATS:-1}
threads=${SCALE_THREADS:-}
measure="$build/cli/parvex-measure"
count="$build/bench/joined_count"
for program in "$measure" "$count"; do
    [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 1; }
done

mkdir -p build/scale
input="build/scale/population-${individuals}x${length}${mutation:+-m$mutation}.fa"
if [ ! -s "$input" ]; then
    echo "writing $input"
    python3 bench/make_population.py "$input" --individuals "$individuals" --length "$length" \
        ${mutation:+--mutation "$mutation"}
fi
bytes=$(stat -c %s "$input")

best_full=""
best_count=""
best_rss=""
best_baseline=""
for ((run = 1; run <= repeats; ++run)); do
    # Elapsed seconds, processor seconds and peak resident kilobytes of the whole program.
    read -r full user system rss < <(/usr/bin/time -f "%e %U %S %M" "$measure" --pi --counts \
        ${threads:+--threads "$threads"} "$input" 2>&1 >"build/scale/result.txt" | tail -n 1)
    counted=$("$count" "$input")
    seconds=$(sed -E 's/.* in ([0-9.]+) s .*/\1/' <<<"$counted")
    baseline=$(sed -E 's/.* in ([0-9.]+) s .*/\1/' <<<"$("$count" --baseline "$input")")
    echo "run $run: full result ${full} s ($(awk "BEGIN { print $user + $system }") s of" \
        "processor time), joined count alone ${seconds} s, plain suffix array ${baseline} s;" \
        "${counted}"
    if [ -z "$best_baseline" ] || awk "BEGIN { exit !($baseline < $best_baseline) }"; then
        best_baseline=$baseline
    fi
    if [ -z "$best_full" ] || awk "BEGIN { exit !($full < $best_full) }"; then best_full=$full; fi
    if [ -z "$best_count" ] || awk "BEGIN { exit !($seconds < $best_count) }"; then
        best_count=$seconds
    fi
    if [ -z "$best_rss" ] || [ "$rss" -lt "$best_rss" ]; then best_rss=$rss; fi
done

cat build/scale/result.txt
awk -v full="$best_full" -v count="$best_count" -v rss="$best_rss" -v bytes="$bytes" \
    -v baseline="$best_baseline" 'BEGIN {
    printf "input: %d bytes\n", bytes
    printf "full result: %.2f s; joined count alone: %.2f s; ratio %.2f (goal at most 1.3)\n",
        full, count, full / count
    printf "plain suffix array with Phi-LCP: %.2f s; full result / it: %.2f (goal at most 0.7)\n",
        baseline, full / baseline
    printf "peak resident memory: %.0f MB, %.2f bytes per input byte (goal at most 12)\n",
        rss * 1024 / 1e6, rss * 1024 / bytes
}'
