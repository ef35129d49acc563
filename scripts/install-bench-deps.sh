#!/usr/bin/env bash
# Installs the Debian packages that only bench/peers needs (the libraries it
# times our engine against), asking apt-get only for those not installed yet.
# The build and the tests never need them.
set -euo pipefail

packages=(
    pkg-config
    libssl-dev libdeflate-dev librhash-dev nettle-dev libcrypto++-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
