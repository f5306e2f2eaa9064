#!/usr/bin/env bash
# Builds glyphview and glyphbake (build/default/app/glyphview, build/default/bake/glyphbake) and
# runs glyphview on the bundled sample font, from the sample folder.
# Extra arguments go to glyphview, e.g. scripts/run-sample.sh --dump
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Everything before glyphview itself reports on standard error, so that standard output is
# glyphview's alone: scripts/run-sample.sh --dump > report.txt holds the report and nothing else.
"$root/scripts/setup.sh"
cmake --preset default -S "$root" > /dev/null
cmake --build "$root/build/default" --target glyphview glyphbake -j "$(nproc)" >&2
cd "$root/sample"
exec "$root/build/default/app/glyphview" "$@"
