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

# run_pip_install: installs the module with pip into a virtual environment, as a user does, and
# runs the Python tests against that installation. The heaviest cross-check, a minute on
# permutations of 300 cities, is left to the build trees' runs.
run_pip_install() {
    echo "=== pip install: the Python tests against the installed module"
    local log=build/pip-install.log
    local cmakeArgs="-G Ninja"
    command -v ccache >/dev/null && cmakeArgs+=" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    # The suites that compare with the program do so when the release build has it.
    local program=$PWD/build/release/cli/parvex-measure
    [ -x "$program" ] || program=""
    PARVEX_MEASURE=$program CMAKE_ARGS=$cmakeArgs \
        bash tests/python/pip_install_test.sh -k "not permutations" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    # pytest's last line: "12 passed, 1 skipped, 2 failed in 3.4s".
    local summary
    summary=$(tail -n 1 "$log")
    pytestCount() { grep -oE "[0-9]+ $1" <<<"$summary" | grep -oE '[0-9]+' || echo 0; }
    local pipPassed pipFailed
    pipPassed=$(pytestCount passed)
    pipFailed=$(($(pytestCount failed) + $(pytestCount error)))
    [ "$rc" -eq 0 ] || [ "$pipFailed" -gt 0 ] || pipFailed=1
    passed=$((passed + pipPassed))
    failed=$((failed + pipFailed))
    [ "$rc" -eq 0 ] || status=1
}

mkdir -p build
run_suite release -DCMAKE_BUILD_TYPE=Release
run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVEX_SANITIZE=ON -DPARVEX_BUILD_BENCH=OFF
run_pip_install
run_suite fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPARVEX_FUZZ=ON

[ "$failed" -eq 0 ] || status=1
echo "total: $passed passed, $failed failed"
exit "$status"
