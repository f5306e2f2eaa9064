# Shared by bench/forms-time.sh and bench/convert-time.sh (sourced; they set $work).
#
# measure COMMAND...: prints "WALL CPU PEAK_KB" of the command, its output thrown away. The wall
# time is taken to the microsecond around /usr/bin/time, which gives it to the hundredth of a
# second only.
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" > /dev/null
    end=$(date +%s%N)
    awk -v wall="$(((end - start) / 1000))" '{ printf "%.4f %.3f %d\n", wall / 1e6, $1 + $2, $3 }' \
        "$work/time.txt"
}
