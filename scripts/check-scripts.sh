#!/usr/bin/env bash
# Checks the two setup scripts from the outside: setup.sh prints nothing on standard output (and
# nothing at all when every package is there), and scripts/run-sample.sh --dump prints exactly
# glyphview's report of the sample, with the setup and build progress kept to standard error.
#
#   scripts/check-scripts.sh PATH_TO_GLYPHVIEW
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_GLYPHVIEW" >&2
    exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

"$root/scripts/setup.sh" > "$work/setup.out" 2> "$work/setup.err"
if [ -s "$work/setup.out" ] || [ -s "$work/setup.err" ]; then
    echo "check-scripts: setup.sh printed something with every package installed:" >&2
    cat "$work/setup.out" "$work/setup.err" >&2
    status=1
else
    echo "check-scripts: setup.sh is silent once everything is installed"
fi

(cd "$root/sample" && "$binary" --dump) > "$work/expected"
"$root/scripts/run-sample.sh" --dump > "$work/report" 2> "$work/run.err"
if cmp -s "$work/report" "$work/expected"; then
    echo "check-scripts: run-sample.sh --dump prints exactly the sample's report"
else
    echo "check-scripts: run-sample.sh --dump printed more or other than the report:" >&2
    diff <(head -n 20 "$work/report") <(head -n 20 "$work/expected") >&2 || true
    status=1
fi
exit "$status"
