# Shared by fuzz/run.sh and fuzz/ci.sh: the targets, where each target's seeds live, its options,
# and the sum of executions from libFuzzer's final statistics.

# Every fuzz target, by the name after fuzz_.
fuzzTargets=(descriptor_report descriptor_paths descriptor_draw parse_integer split_fields bmp
    descriptor_xml descriptor_binary descriptor_json descriptor_writers png tga webp pages_draw
    page_loading region_draw picture_text font_checks
    check_engines)

# The seed folder of a target.
SeedDirectory() {
    case "$1" in
        descriptor_xml | descriptor_binary | descriptor_json | descriptor_writers | font_checks)
            echo "fuzz/corpus/$1" ;;
        descriptor_* | pages_draw | check_engines) echo fuzz/corpus/descriptor ;;
        *) echo "fuzz/corpus/$1" ;;
    esac
}

# The target's dictionary and input size limit.
FuzzOptions() {
    case "$1" in
        descriptor_xml) echo "-dict=fuzz/xml.dict -max_len=8192" ;;
        descriptor_binary) echo "-dict=fuzz/binary.dict -max_len=8192" ;;
        descriptor_json) echo "-dict=fuzz/json.dict -max_len=8192" ;;
        descriptor_* | pages_draw | page_loading | font_checks | check_engines) echo "-dict=fuzz/descriptor.dict -max_len=8192" ;;
        bmp) echo "-dict=fuzz/bmp.dict -max_len=4096" ;;
        png) echo "-dict=fuzz/png.dict -max_len=4096" ;;
        tga) echo "-max_len=4096" ;;
        webp) echo "-dict=fuzz/webp.dict -max_len=4096" ;;
        region_draw) echo "-max_len=2048" ;;
        picture_text) echo "-dict=fuzz/descriptor.dict -max_len=4096" ;;
        *) echo "-max_len=512" ;;
    esac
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
