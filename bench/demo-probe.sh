# Sourced by the demo benchmarks: starts an Xvfb of its own for the rest of the script and
# times a windowed program under it, watched by the window tests' probe.
# Needs: build (the build folder) set before it is sourced; gives probe_measure and the lists.

probe="$build/tests/x_window_probe"
probe_display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3> "$probe_display_file" \
    2> /dev/null &
probe_xvfb=$!
# Callers that clean up more add their own lines to probe_cleanup.
probe_cleanup='kill $probe_xvfb 2> /dev/null; rm -f "$probe_display_file"'
trap 'eval "$probe_cleanup"' EXIT
for _ in $(seq 100); do [ -s "$probe_display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$probe_display_file")" SDL_VIDEODRIVER=x11

declare -A firsts totals
# Runs the program (its window has the title given) once: appends the time from its start to
# the first presented frame (the window's bottom-right pixel turns the demo's blue) and to its
# end, with a key pressed as soon as that frame is seen, to the lists of that label, in
# microseconds (bash's own clock: no process is started to read it).
probe_measure() {
    local label=$1 title=$2
    shift 2
    local start shown ended pid window
    start=${EPOCHREALTIME/./}
    "$@" < /dev/null &
    pid=$!
    window=$("$probe" wait-color "$title" 639 479 2850A0 10000)
    shown=${EPOCHREALTIME/./}
    xdotool mousemove --window "$window" 5 5 key space
    wait "$pid"
    ended=${EPOCHREALTIME/./}
    firsts[$label]+="$((shown - start)) "
    totals[$label]+="$((ended - start)) "
}

# Runs the command once without a window: appends its whole time to the first-frame list of the
# label, so that it can stand beside the windows' first frames.
probe_measure_plain() {
    local label=$1 start ended
    shift
    start=${EPOCHREALTIME/./}
    "$@" < /dev/null > /dev/null
    ended=${EPOCHREALTIME/./}
    firsts[$label]+="$((ended - start)) "
}

# The median of the numbers on standard input, one or more a line.
probe_median() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# "median M ms, min A ms, max B ms" of the microseconds on standard input.
probe_summary() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f ms, min %.1f ms, max %.1f ms", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'
}
