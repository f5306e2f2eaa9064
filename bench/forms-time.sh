#!/usr/bin/env bash
# The large benchmark font in each descriptor form, dumped side by side in one run: wall time,
# CPU time (user + system) and peak memory of `glyphview FILE --dump > /dev/null` for the text,
# XML, binary and JSON forms, of a bare expat parse of the XML file that visits every element and
# attribute (bench/XmlParseBaseline.cpp), and of a bare walk of every value of the JSON file by
# each JSON library glyphview could use (bench/JsonParseBaseline.cpp). Checks that the four
# reports are identical, then prints the medians of the runs and the ratios that the forms are
# held to:
#   XML time within 1.5 x the bare expat parse, XML peak within the text's + 3 x the XML file;
#   binary time within 0.75 x the text's, binary peak within the text's + the binary file;
#   JSON time within 1.0 x the text's, JSON peak within the text's + 1.5 x the JSON file.
#
#   bench/forms-time.sh [BUILD_DIR] [RUNS]   (default: build/default, 5)
set -euo pipefail
build=${1:-build/default}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
forms=(text xml binary json)
libraries=(simdjson rapidjson nlohmann)
for form in "${forms[@]}"; do
    "$build/bench/make_big_font" "$work/big.$form" "$form"
done

# measure COMMAND...: "WALL CPU PEAK_KB" of the command.
# shellcheck source=bench/measure-command.sh
source "$(dirname "$0")/measure-command.sh"

for form in "${forms[@]}"; do
    "$build/app/glyphview" "$work/big.$form" --dump > "$work/report.$form"  # Warms the cache.
    if ! cmp -s "$work/report.text" "$work/report.$form"; then
        echo "forms-time: the $form form's report differs from the text form's" >&2
        exit 1
    fi
done
echo "reports: identical ($(wc -l < "$work/report.text") lines)"

# The forms take turns, so that a busy moment of the machine falls on all of them alike.
for run in $(seq 1 "$runs"); do
    for form in "${forms[@]}"; do
        echo "$form $(measure "$build/app/glyphview" "$work/big.$form" --dump)" >> "$work/all.txt"
    done
    echo "expat $(measure "$build/bench/xml_parse_baseline" expat "$work/big.xml")" \
        >> "$work/all.txt"
    for library in "${libraries[@]}"; do
        echo "$library $(measure "$build/bench/json_parse_baseline" "$library" "$work/big.json")" \
            >> "$work/all.txt"
    done
done

printf '%-9s %12s %10s %10s %10s\n' case "file bytes" "wall s" "cpu s" "peak MB"
declare -A wall cpu peak size
for name in "${forms[@]}" expat "${libraries[@]}"; do
    file=$work/big.$name
    [ "$name" = expat ] && file=$work/big.xml
    [ -e "$file" ] || file=$work/big.json
    size[$name]=$(stat -c %s "$file")
    # Medians over the runs.
    wall[$name]=$(awk -v n="$name" '$1 == n { print $2 }' "$work/all.txt" | sort -n |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    cpu[$name]=$(awk -v n="$name" '$1 == n { print $3 }' "$work/all.txt" | sort -n |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    peak[$name]=$(awk -v n="$name" '$1 == n { print $4 }' "$work/all.txt" | sort -n |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    awk -v n="$name" -v s="${size[$name]}" -v w="${wall[$name]}" -v c="${cpu[$name]}" \
        -v p="${peak[$name]}" 'BEGIN { printf "%-9s %12d %10.4f %10.3f %10.1f\n", n, s, w, c,
        p * 1024 / 1e6 }'
done
awk -v xw="${wall[xml]}" -v xc="${cpu[xml]}" -v ew="${wall[expat]}" -v ec="${cpu[expat]}" \
    -v bw="${wall[binary]}" -v bc="${cpu[binary]}" -v tw="${wall[text]}" -v tc="${cpu[text]}" \
    -v jw="${wall[json]}" -v jc="${cpu[json]}" \
    -v xp="${peak[xml]}" -v bp="${peak[binary]}" -v tp="${peak[text]}" -v jp="${peak[json]}" \
    -v xs="${size[xml]}" -v bs="${size[binary]}" -v js="${size[json]}" 'BEGIN {
    printf "XML time / bare expat parse: wall %.2f, cpu %.2f (goal: at most 1.5)\n",
        xw / ew, xc / ec
    printf "binary time / text time:     wall %.2f, cpu %.2f (goal: at most 0.75)\n",
        bw / tw, bc / tc
    printf "JSON time / text time:       wall %.2f, cpu %.2f (goal: at most 1.0)\n",
        jw / tw, jc / tc
    printf "XML peak:    %.1f MB, allowed %.1f MB (text peak + 3 x the XML file)\n",
        xp * 1024 / 1e6, (tp * 1024 + 3 * xs) / 1e6
    printf "binary peak: %.1f MB, allowed %.1f MB (text peak + the binary file)\n",
        bp * 1024 / 1e6, (tp * 1024 + bs) / 1e6
    printf "JSON peak:   %.1f MB, allowed %.1f MB (text peak + 1.5 x the JSON file)\n",
        jp * 1024 / 1e6, (tp * 1024 + 1.5 * js) / 1e6
}'
