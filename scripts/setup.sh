#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing glyphview need, where they are
# missing. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake clang libclang-rt-14-dev llvm clang-format
    googletest libgtest-dev libbenchmark-dev
    libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core
    xvfb xdotool valgrind time
    pkg-config libpng-dev zlib1g-dev libstb-dev libsdl2-image-dev libspng-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo > /dev/null; then
    sudo=(sudo)
else
    echo "setup: run as root, or install these packages: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
