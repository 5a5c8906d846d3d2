#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the cross build need,
# skipping those already present.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev googletest
          libbenchmark-dev g++-aarch64-linux-gnu qemu-user)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
