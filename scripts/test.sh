#!/usr/bin/env bash
# Builds and runs every test twice, in an optimised build and in a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs the fuzz targets for a
# bounded time. Ends with one summary line over all runs and fails if any test failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1

passed=0
failed=0
status=0

# run_suite NAME CMAKE_ARGS... : configures, builds and tests build/NAME.
run_suite() {
    local name=$1
    shift
    local dir="build/$name"
    echo "=== $name: configure and build"
    if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
        cat "$dir.configure.log"
        echo "=== $name: configure failed"
        status=1
        failed=$((failed + 1))
        return
    fi
    if ! cmake --build "$dir" -j "$(nproc)"; then
        echo "=== $name: build failed"
        status=1
        failed=$((failed + 1))
        return
    fi
    echo "=== $name: tests"
    local log="$dir/ctest.log"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local summary
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        echo "=== $name: no test summary"
        status=1
        failed=$((failed + 1))
        return
    fi
    local suiteFailed suiteTotal
    suiteFailed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    suiteTotal=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
    passed=$((passed + suiteTotal - suiteFailed))
    failed=$((failed + suiteFailed))
    [ "$rc" -eq 0 ] || status=1
}

mkdir -p build
run_suite release -DCMAKE_BUILD_TYPE=Release
run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVEX_SANITIZE=ON -DPARVEX_BUILD_BENCH=OFF
run_suite fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPARVEX_FUZZ=ON

[ "$failed" -eq 0 ] || status=1
echo "total: $passed passed, $failed failed"
exit "$status"
