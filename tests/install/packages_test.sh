#!/usr/bin/env bash
# The Debian packages as Debian's tools see them.
# Usage: packages_test.sh CPACK CMAKE BUILD_DIR PYTHON_VERSION PACKAGE...
# Makes the packages of the build in a scratch directory and checks that
#   - CPack makes exactly the PACKAGEs named;
#   - each carries /usr/share/doc/<package>/copyright in the machine-readable format and a
#     changelog.gz whose latest entry is the package's version;
#   - every program in /usr/bin comes with its manual page;
#   - python3-parvex, when made, depends on the python3 that PYTHON_VERSION (X.Y) names;
#   - together the packages hold every file that `cmake --install` installs, each in one;
#   - lintian finds no error in any of them. Every tag it reports is shown.
set -u
cpack=$1
cmake=$2
build=$3
python_version=$4
shift 4
expected_packages=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! "$cpack" -G DEB -B "$work/packages" --config "$build/CPackConfig.cmake" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "FAIL: cpack -G DEB failed" >&2
    exit 1
fi

made=$(for deb in "$work"/packages/*.deb; do dpkg-deb -f "$deb" Package; done | sort)
wanted=$(printf '%s\n' "${expected_packages[@]}" | sort)
[ "$made" = "$wanted" ] || fail "cpack made the packages '${made//$'\n'/ }', not '${wanted//$'\n'/ }'"

: >"$work/packaged"
for deb in "$work"/packages/*.deb; do
    package=$(dpkg-deb -f "$deb" Package)
    version=$(dpkg-deb -f "$deb" Version)
    root=$work/contents/$package
    mkdir -p "$root"
    dpkg-deb -x "$deb" "$root"
    (cd "$root" && find . -type f -printf '%P\n') >>"$work/packaged"

    docs=$root/usr/share/doc/$package
    format=$(head -n 1 "$docs/copyright" 2>/dev/null)
    [ "$format" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "$package: no machine-readable copyright file (first line '$format')"
    latest=$(zcat "$docs/changelog.gz" 2>/dev/null | dpkg-parsechangelog -l- -S Version 2>/dev/null)
    [ "$latest" = "$version" ] ||
        fail "$package: changelog.gz names version '$latest', the package is $version"

    for program in "$root"/usr/bin/*; do
        [ -e "$program" ] || continue
        name=$(basename "$program")
        page=$root/usr/share/man/man1/$name.1.gz
        if ! zcat "$page" 2>/dev/null | grep -q "^$name \\\\-"; then
            fail "$package: no manual page $name(1) that names the program"
        fi
    done

    if [ "$package" = python3-parvex ]; then
        next_minor=$((${python_version#*.} + 1))
        depends=$(dpkg-deb -f "$deb" Depends)
        for dependency in "python3 (>= $python_version~)" "python3 (<< ${python_version%.*}.$next_minor)"; do
            grep -qF "$dependency" <<<"$depends" || fail "$package does not depend on $dependency: '$depends'"
        done
    fi

    report=$(lintian --pedantic --display-info --fail-on error "$deb" 2>&1)
    status=$?
    grep -v 'running with root privileges' <<<"$report"
    [ "$status" -eq 0 ] || fail "lintian finds errors in $package"
done

# No install rule left out of a package, and none in two.
if ! DESTDIR="$work/installed" "$cmake" --install "$build" --prefix /usr >"$work/log" 2>&1; then
    cat "$work/log" >&2
    fail "cmake --install failed"
fi
(cd "$work/installed" && find . -type f -printf '%P\n') | sort >"$work/installed.list"
sort "$work/packaged" >"$work/packaged.list"
if ! diff "$work/installed.list" "$work/packaged.list" >"$work/diff"; then
    sed -e 's/^</only installed, in no package:/' -e 's/^>/packaged twice or not installed:/' \
        "$work/diff" | grep ':' >&2
    fail "the packages do not hold exactly what cmake --install installs"
fi

[ "$failures" -eq 0 ] || exit 1
echo "packages ${expected_packages[*]}: complete, documented, and lintian finds no error"
