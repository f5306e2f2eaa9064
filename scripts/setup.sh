#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing glyphview need, where they are
# missing. Needs root (or sudo) only when something is missing. Prints nothing when all are
# there; otherwise its progress goes to standard error and apt's own output to a log file, so
# that the standard output of the scripts that call it stays theirs. The engines the tests run
# on the project's fonts come with it: LÖVE, Godot 3's headless build, and Node.js with the npm
# packages of tests/engines (load-bmfont, PixiJS), installed from its package-lock.json into
# tests/engines/node_modules; where npm cannot fetch them, their tests skip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    build-essential cmake clang libclang-rt-14-dev llvm clang-format
    googletest libgtest-dev libbenchmark-dev
    libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core libexpat1-dev
    nlohmann-json3-dev
    xvfb xdotool valgrind time strace
    dpkg-dev man-db cmark-gfm python3
    pkg-config libpng-dev zlib1g-dev libstb-dev libsdl2-image-dev libspng-dev libicu-dev
    libwebp-dev
    rapidjson-dev libsimdjson-dev nlohmann-json3-dev
    libicu-dev
    love godot3-server libgl1-mesa-dri
    libharfbuzz-dev fonts-urw-base35 fonts-wqy-microhei fonts-ipafont-gothic
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# Node.js may come from elsewhere than Debian (with its own npm): only a machine without npm
# gets Debian's.
if ! command -v npm > /dev/null; then
    missing+=(nodejs npm)
fi

# The engine tests' npm packages, installed exactly as the lock file gives them, whenever the
# folder is missing or older than the lock file.
InstallEnginePackages() {
    local folder="$root/tests/engines"
    local stamp="$folder/node_modules/.package-lock.json"
    if [ -f "$stamp" ] && [ ! "$folder/package-lock.json" -nt "$stamp" ]; then
        return 0
    fi
    if ! command -v npm > /dev/null; then
        echo "setup: no npm; the load-bmfont and PixiJS engine tests will skip" >&2
        return 0
    fi
    local npmLog
    npmLog=$(mktemp "${TMPDIR:-/tmp}/glyphview-npm.XXXXXX.log")
    echo "setup: installing the engine tests' npm packages (npm's output goes to $npmLog)" >&2
    if ! (cd "$folder" && npm ci --no-audit --no-fund --ignore-scripts) > "$npmLog" 2>&1; then
        echo "setup: npm ci failed; the load-bmfont and PixiJS engine tests will skip. The end of $npmLog:" >&2
        tail -n 5 "$npmLog" >&2
    fi
}

if [ ${#missing[@]} -eq 0 ]; then
    InstallEnginePackages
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
InstallEnginePackages
echo "setup: done" >&2
