#!/usr/bin/env bash
# Fuzzes the program's file readers with libFuzzer for a bounded time.
#   scripts/fuzz.sh                 every fuzz target, 30 seconds each
#   scripts/fuzz.sh 300             every target, 300 seconds each
#   scripts/fuzz.sh 60 WorkbookReaderFuzz
# FUZZ_FINDINGS_FAIL=0 reports findings without failing (CI's short runs).
# Builds the fuzz targets alone with clang in build-fuzz/ and runs them, as
# many at a time as there are cores. Each target starts from the files of
# its seed and broken-input folders (read only) up to its maximum input
# length (MAX_LEN in fuzz/CMakeLists.txt) and keeps what it finds new in
# build-fuzz/corpus/<target>/, outside the tracked test data. A crash, hang
# or sanitizer report leaves its input in build-fuzz/findings/<target>/ and
# makes the script fail; minimise it into the reader's broken/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-30}
shift || true
BUILD=build-fuzz

bash scripts/setup.sh
CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPRICETAGS_FUZZ=ON -DPRICETAGS_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target pricetags_fuzz ${JOBS:+-j"$JOBS"}

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
    for Seeds in "$BUILD"/fuzz/*.seeds; do
        Name=$(basename "$Seeds" .seeds)
        [ -x "$BUILD/fuzz/$Name" ] && TARGETS+=("$Name")
    done
fi
[ ${#TARGETS[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }

run_one() {
    local Name=$1
    local Corpus="$BUILD/corpus/$Name" Findings="$BUILD/findings/$Name"
    local Seeds="$BUILD/seeds/$Name"
    local MaxLen
    MaxLen=$(cat "$BUILD/fuzz/$Name.max_len" 2>/dev/null || echo 4096)
    mkdir -p "$Corpus" "$Findings"
    # The seeds are the files of the seed folders up to the target's
    # maximum length, linked into one folder: the longer (hostile) files
    # are replayed by the tests and would only slow every fuzzing run.
    rm -rf "$Seeds"
    mkdir -p "$Seeds"
    while IFS= read -r Dir; do
        [ -n "$Dir" ] || continue
        find "$Dir" -type f -size -$((MaxLen + 1))c -print0 |
            while IFS= read -r -d '' File; do
                ln -sf "$(realpath "$File")" "$Seeds/$(printf '%s' "${File#"$Dir"/}" | tr / _)"
            done
    done <"$BUILD/fuzz/$Name.seeds"
    # -timeout: one input running this long is a hang, reported as a finding.
    "$BUILD/fuzz/$Name" "$Corpus" "$Seeds" -max_len="$MaxLen" \
        -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$Findings/" >"$BUILD/findings/$Name.log" 2>&1
}

PARALLEL=${JOBS:-$(nproc)}
echo "Fuzzing ${#TARGETS[@]} targets, ${SECONDS_EACH} s each, ${PARALLEL} at a time"
declare -A PIDS=()
FAILED=()
wait_one() {
    local Done
    wait -n -p Done && Status=0 || Status=$?
    local Name=${PIDS[$Done]}
    unset "PIDS[$Done]"
    if [ "$Status" -eq 0 ]; then
        echo "  $Name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
            "$BUILD/findings/$Name.log" | grep -o '[0-9]*$') runs, no finding"
    else
        echo "  $Name: FAILED (exit $Status), log $BUILD/findings/$Name.log"
        tail -n 40 "$BUILD/findings/$Name.log"
        FAILED+=("$Name")
    fi
}
for Name in "${TARGETS[@]}"; do
    [ -x "$BUILD/fuzz/$Name" ] || { echo "no fuzz target $Name" >&2; exit 1; }
    while [ ${#PIDS[@]} -ge "$PARALLEL" ]; do wait_one; done
    run_one "$Name" &
    PIDS[$!]=$Name
done
while [ ${#PIDS[@]} -gt 0 ]; do wait_one; done

if [ ${#FAILED[@]} -gt 0 ]; then
    echo "Findings in: ${FAILED[*]}" >&2
    # CI's short runs are a random search: what they find is printed above
    # for a developer to minimise into broken/, without failing the run.
    [ "${FUZZ_FINDINGS_FAIL:-1}" = 0 ] && exit 0
    exit 1
fi
