# The figure line of runtime/bench/figure.hpp for shell benchmarks; source this file, then
#     figure WHAT VALUE UNIT AIM [at-most|at-least] [NOTE]
# prints "figure | WHAT | VALUE UNIT | aim ≤ AIM UNIT | met" (or "not met"), the line scripts/bench
# collects into its closing table.
figure() {
    local what=$1 value=$2 unit=$3 aim=$4 kind=${5:-at-most} note=${6:-}
    local sign='≤' ok
    [ "$kind" = at-least ] && sign='≥'
    ok=$(awk -v v="$value" -v a="$aim" -v k="$kind" \
        'BEGIN { if (v == "" || v !~ /^-?[0-9.]+$/) print "not met"; else if ((k == "at-least") ? v + 0 >= a + 0 : v + 0 <= a + 0) print "met"; else print "not met" }')
    local u=${unit:+ $unit}
    printf 'figure | %s | %s%s | aim %s %s%s | %s' "$what" "${value:-none}" "$u" "$sign" "$aim" "$u" "$ok"
    [ -n "$note" ] && printf ' | %s' "$note"
    printf '\n'
}
