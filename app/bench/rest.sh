#!/usr/bin/env bash
# The program at start, at rest and in use: builds wemb-desktop and its measuring driver in a release
# build, starts a private X server (1280x800, software OpenGL) with a window manager, and runs the
# driver, which prints each figure beside its aim.
#   app/bench/rest.sh [--build <folder>] [--display <N>] [driver options: --runs N, --only <scenario>]
# The build folder (default build/release) is configured as a release build when it is new.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/release"
display=""
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
    esac
done

for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "rest: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target wemb-desktop wemb_rest_bench wemb_rest_floor

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

source "$root/app/bench/xserver.sh"
private_x "$display"

"$build/app/wemb_rest_bench" --program "$build/app/wemb-desktop" --floor "$build/app/wemb_rest_floor" \
    --display ":$display" "${args[@]}"
