#!/usr/bin/env bash
# Installs what `make fuzz` needs on top of scripts/install-deps.sh: Debian's
# clang and the compiler runtime that carries libFuzzer
# (libclang_rt.fuzzer-x86_64.a).
set -euo pipefail

# The two default-version packages, so that the runtime always matches clang.
packages=(clang libclang-rt-dev)

exec bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"
