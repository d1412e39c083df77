# Sourced by the scripts that measure the program on a private X server (app/bench/rest.sh,
# scripts/order): private_x [N] starts Xvfb (1280x800) on display N, or on a free one the server
# names, and openbox on it, waits until both can be used, sets $display and adds both process ids
# to the caller's $pids, which the caller ends.
private_x() {
    if [ -n "${1:-}" ]; then
        display=$1
        Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
        pids+=($!)
    else
        local numbers
        numbers=$(mktemp)
        Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$numbers" 2>/dev/null &
        pids+=($!)
        for _ in $(seq 100); do [ -s "$numbers" ] && break; sleep 0.05; done
        display=$(head -n1 "$numbers")
        rm -f "$numbers"
    fi
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
    DISPLAY=":$display" openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}
