#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (through install-missing.sh: only those not installed yet).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libpcre2-dev fonts-dejavu-core
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang-format clang-tidy
    coreutils cksfv rhash hyperfine
    desktop-file-utils appstream libxml2-utils man-db dpkg-dev xdg-utils shared-mime-info
)

exec bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
