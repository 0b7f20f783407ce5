#!/usr/bin/env bash
# Runs the real program as a user would.
#   program_test.sh close PARVEX CLOSE_WINDOW: under Xvfb the window opens, is asked to close
#     as a window manager asks, and the program exits with status 0 and reports no leak.
#   program_test.sh no-display PARVEX: with no display the program says so in one line and
#     fails, instead of crashing inside the toolkit.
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
        env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$1" & pid=$!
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
*)
    echo "usage: program_test.sh close|no-display PARVEX [CLOSE_WINDOW]" >&2
    exit 2
    ;;
esac
