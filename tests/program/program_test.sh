#!/usr/bin/env bash
# Runs the real program as a user would.
#   program_test.sh close PARVEX CLOSE_WINDOW: under Xvfb the window opens (an argument it does
#     not know is ignored), is asked to close as a window manager asks, and the program exits
#     with status 0 and reports no leak.
#   program_test.sh no-display PARVEX: with no display the program says so in one line and
#     fails, instead of crashing inside the toolkit.
#   program_test.sh information PARVEX VERSION: --version and --help answer with no display,
#     and fail on an output that cannot be written.
set -u
mode=$1
parvex=$2

case "$mode" in
close)
    closer=$3
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    # The window must open on the virtual X display, whatever platform the caller's session
    # would choose.
    # shellcheck disable=SC2016
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
        env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$1" --no-such-option & pid=$!
        if ! "$2" "Parvex - Morlund - Kestova" 60; then kill "$pid"; wait "$pid"; exit 90; fi
        wait "$pid"' _ "$parvex" "$closer" 2>"$log"
    status=$?
    cat "$log" >&2
    if [ "$status" -eq 90 ]; then
        echo "FAIL: no parvex window appeared on the virtual display" >&2
        exit 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "FAIL: parvex ended with status $status after it was asked to close" >&2
        exit 1
    fi
    if grep -q "LeakSanitizer" "$log"; then
        echo "FAIL: leaks reported" >&2
        exit 1
    fi
    echo "parvex opened its window, closed on request and exited with status 0"
    ;;
no-display)
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$parvex" 2>&1)
    status=$?
    printf '%s\n' "$output"
    lines=$(printf '%s\n' "$output" | wc -l)
    if [ "$status" -eq 0 ] || [ "$lines" -ne 1 ] || ! grep -q "xvfb-run" <<<"$output"; then
        echo "FAIL: expected one line that mentions xvfb-run and a non-zero status," \
             "got status $status and $lines lines" >&2
        exit 1
    fi
    ;;
information)
    version=$3
    failures=0
    fail() {
        echo "FAIL: $*" >&2
        failures=$((failures + 1))
    }
    headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$parvex" "$@"; }
    output=$(headless --version 2>&1)
    [ $? -eq 0 ] && [ "$output" = "parvex $version" ] || fail "--version gave '$output'"
    output=$(headless --help 2>&1)
    status=$?
    printf '%s\n' "$output"
    [ "$status" -eq 0 ] || fail "--help ended with status $status"
    grep -q '^Usage: parvex ' <<<"$output" || fail "--help has no usage line"
    for option in --help --version; do
        grep -q -- "^ *$option " <<<"$output" || fail "--help does not describe $option"
        headless "$option" >/dev/full 2>/dev/null && fail "$option into a full disk succeeded"
    done
    [ "$failures" -eq 0 ] || exit 1
    ;;
*)
    echo "usage: program_test.sh close|no-display|information PARVEX [CLOSE_WINDOW|VERSION]" >&2
    exit 2
    ;;
esac
