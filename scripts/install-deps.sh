#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing newton.
# Runs as root; does nothing when everything is already there.
set -euo pipefail

# The Debian package needs dpkg-shlibdeps (dpkg-dev), which CPack runs on
# the programs that file finds, and lintian to check it.  newton-explore's
# arithmetics need MPFR and Boost.Multiprecision, its JSON nlohmann-json, and
# its lesson page is loaded in a headless chromium by the tests, whose PDF
# prints poppler's pdfinfo measures and pdftoppm turns into pictures to look at.
packages=(cmake make g++ googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
          pkg-config libcli11-dev libcairo2-dev fonts-dejavu-core dpkg-dev file lintian
          libmpfr-dev libboost-dev nlohmann-json3-dev chromium poppler-utils)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
