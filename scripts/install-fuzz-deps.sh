#!/usr/bin/env bash
# Installs what `make fuzz` needs on top of scripts/install-deps.sh: Debian's
# clang and the compiler runtime that carries libFuzzer
# (libclang_rt.fuzzer-x86_64.a), asking apt-get only for those not installed yet.
set -euo pipefail

# The two default-version packages, so that the runtime always matches clang.
packages=(clang libclang-rt-dev)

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
