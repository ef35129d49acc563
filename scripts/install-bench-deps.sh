#!/usr/bin/env bash
# Installs the Debian packages that only bench/peers needs: the libraries it
# times our engine against. The build and the tests never need them.
set -euo pipefail

packages=(
    pkg-config
    libssl-dev libdeflate-dev librhash-dev nettle-dev libcrypto++-dev libisal-dev libgcrypt20-dev
)

exec bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
