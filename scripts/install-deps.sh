#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this machine lacks.
# Quick when everything is already there: it only asks dpkg.
set -euo pipefail

packages=(
    g++ cmake ninja-build clang libclang-rt-14-dev
    libgtest-dev libbenchmark-dev libdivsufsort-dev
    qt6-base-dev qt6-svg-dev libx11-dev xvfb xauth desktop-file-utils dpkg-dev
    zlib1g-dev libbz2-dev liblzma-dev libzstd-dev pkg-config libcli11-dev nlohmann-json3-dev
    gzip bzip2 xz-utils zstd tar libhts-dev tabix bcftools vcftools snp-sites python-pyvcf-examples
    pybind11-dev python3-dev python3-pytest python3-numpy python3-scipy
    python3-venv python3-pip python3-setuptools python3-wheel
    python3-biopython python-biopython-doc python3-dendropy seaview clustalo probcons
    python3-deap python3-pandas python3-dask python3-distributed help2man lintian mrbayes paml hyphy-common
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
