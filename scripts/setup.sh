#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing glyphview need, where they are
# missing. Needs root (or sudo) only when something is missing. Prints nothing when all are
# there; otherwise its progress goes to standard error and apt's own output to a log file, so
# that the standard output of the scripts that call it stays theirs.
set -euo pipefail

packages=(
    build-essential cmake clang libclang-rt-14-dev llvm clang-format
    googletest libgtest-dev libbenchmark-dev
    libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core libexpat1-dev
    nlohmann-json3-dev
    xvfb xdotool valgrind time
    dpkg-dev man-db
    pkg-config libpng-dev zlib1g-dev libstb-dev libsdl2-image-dev libspng-dev libicu-dev
    libwebp-dev
    rapidjson-dev libsimdjson-dev nlohmann-json3-dev
    libicu-dev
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

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo > /dev/null; then
    sudo=(sudo)
else
    echo "setup: run as root, or install these packages: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/glyphview-setup.XXXXXX.log")
echo "setup: apt's output goes to $log" >&2
if ! { "${sudo[@]}" apt-get update -qq &&
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
    echo "setup: apt-get failed; the end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
fi
echo "setup: done" >&2
