# Shared by fuzz/run.sh and fuzz/ci.sh: the targets, where each target's seeds live, its options,
# and the sum of executions from libFuzzer's final statistics. The targets are those of
# fuzz/targets.txt, which CMake and the regression test read too.

fuzzTargets=()
declare -A fuzzSeeds=()
declare -A fuzzOptions=()
while read -r name check seeds screen options; do
    case "$name" in '' | '#'*) continue ;; esac
    fuzzTargets+=("$name")
    fuzzSeeds[$name]=$seeds
    fuzzOptions[$name]=$options
done < "$(dirname "${BASH_SOURCE[0]}")/targets.txt"

# The seed folder of a target.
SeedDirectory() {
    echo "fuzz/corpus/${fuzzSeeds[$1]}"
}

# The target's dictionary and input size limit.
FuzzOptions() {
    echo "${fuzzOptions[$1]}"
}

# Prints "TARGET: N executions in P processes" from the logs given after the target's name.
PrintExecutions() {
    local target=$1
    shift
    local total=0 count=0 runs
    for log in "$@"; do
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        total=$((total + ${runs:-0}))
        count=$((count + 1))
    done
    echo "$target: $total executions in $count processes"
}
