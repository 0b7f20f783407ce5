#!/usr/bin/env bash
# Makes docs/parvex.png from the real program: builds parvex, opens it on a virtual X display
# just the size of its window, and saves what the display shows once the window has settled.
# Usage: scripts/screenshot.sh [OUTPUT.png]; PARVEX_BUILD_DIR picks another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-docs/parvex.png}
build=${PARVEX_BUILD_DIR:-build/release}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target parvex parvex_screengrab -j "$(nproc)"
mkdir -p "$(dirname "$output")"

# Qt wants a private runtime directory, which a headless session lacks.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

# With no window manager there is no frame, and the centred window fills the whole screen.
# Both programs use the virtual X display, whatever platform the caller's session would choose.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 665x572x24 -dpi 96" bash -c '
    "$1/app/parvex" &
    program=$!
    status=0
    "$1/app/parvex_screengrab" "$2" || status=$?
    kill "$program"
    wait "$program" 2>/dev/null || true
    exit "$status"
' screenshot "$build" "$output"
echo "wrote $output"
