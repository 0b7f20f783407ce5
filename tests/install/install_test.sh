#!/usr/bin/env bash
# The program as a desktop gets it.
#   install_test.sh install CMAKE BUILD_DIR: installs the build into a temporary DESTDIR, as a
#     package does, and checks what a desktop needs of it: the program in bin/, a desktop entry
#     that desktop-file-validate passes without an error or a warning, and the icon that the
#     entry names.
#   install_test.sh deb CPACK BUILD_DIR: makes the Debian packages in a temporary directory and
#     checks that the package parvex holds the same files and depends on the Qt libraries the
#     program links.
# Either way every installed program has its manual page.
set -u
mode=$1
tool=$2
build=$3
prefix=/usr

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run_logged DESCRIPTION COMMAND...: runs the command, showing its output only if it fails.
run_logged() {
    local description=$1
    shift
    if ! "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "$description failed"
        exit 1
    fi
}

case "$mode" in
install) run_logged "cmake --install" env DESTDIR="$stage" "$tool" --install "$build" --prefix "$prefix" ;;
deb)
    run_logged "cpack -G DEB" "$tool" -G DEB -B "$work/package" --config "$build/CPackConfig.cmake"
    package=$(find "$work/package" -maxdepth 1 -name 'parvex_*.deb')
    [ -n "$package" ] || { fail "cpack made no package parvex"; exit 1; }
    for field in Maintainer Section Description; do
        [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "the package has no $field"
    done
    depends=$(dpkg-deb -f "$package" Depends)
    grep -q 'libqt6widgets6' <<<"$depends" || fail "the package does not depend on Qt: '$depends'"
    run_logged "dpkg-deb -x" dpkg-deb -x "$package" "$stage"
    ;;
*)
    echo "usage: install_test.sh install|deb CMAKE|CPACK BUILD_DIR" >&2
    exit 2
    ;;
esac

program=$stage$prefix/bin/parvex
entry=$stage$prefix/share/applications/parvex.desktop
[ -x "$program" ] || fail "no executable parvex in bin/"
[ -f "$entry" ] || { fail "no desktop entry in share/applications/"; exit 1; }

# Hints are advice, not faults; errors and warnings are faults.
report=$(desktop-file-validate "$entry" 2>&1)
status=$?
[ -n "$report" ] && printf '%s\n' "$report"
if [ "$status" -ne 0 ] || grep -Eq ': (error|warning): ' <<<"$report"; then
    fail "desktop-file-validate reports errors or warnings"
fi

# The entry starts the installed program and names the installed icon.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = parvex ] || fail "Exec is '$exec_line', not parvex"
[ -x "$stage$prefix/bin/${exec_line%% *}" ] || fail "Exec names no installed program"
icon_name=$(sed -n 's/^Icon=//p' "$entry")
icon=$stage$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg
if [ ! -f "$icon" ]; then
    fail "no icon $icon_name.svg in share/icons/hicolor/scalable/apps/"
elif ! python3 -c '
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
sys.exit(root.tag != "{http://www.w3.org/2000/svg}svg" or "viewBox" not in root.attrib)' "$icon"; then
    fail "$icon_name.svg is not an SVG image with a viewBox"
fi

for installed_program in "$stage$prefix"/bin/*; do
    name=$(basename "$installed_program")
    [ -f "$stage$prefix/share/man/man1/$name.1.gz" ] || fail "no manual page $name(1)"
done

# The installed program runs: with no display it says in one line how to run it.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1)
if [ $? -eq 0 ] || ! grep -q "xvfb-run" <<<"$output"; then
    fail "the installed parvex did not run: $output"
fi

[ "$failures" -eq 0 ] || exit 1
echo "$mode: parvex, its desktop entry and its icon are in place; the entry is valid"
