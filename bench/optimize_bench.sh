#!/usr/bin/env bash
# `zapic-gif optimize` against `gifsicle -O2` on the 100-frame animation of gif_encode_bench:
# best-of-three wall time and the bytes each writes.
set -euo pipefail
build=${1:-build-bench}
bench="$build/bin/gif_encode_bench"
tool="$build/bin/zapic-gif"
[ -x "$bench" ] && [ -x "$tool" ] || { echo "optimize_bench: gif_encode_bench or zapic-gif not built"; exit 0; }
command -v gifsicle >/dev/null || { echo "optimize_bench: gifsicle not installed, skipped"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-animation="$work/anim.gif"

best_ms() {
    local best=""
    for _ in 1 2 3; do
        local t TIMEFORMAT='%R'
        t=$({ time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
        t=$(awk '{ printf "%d", $1 * 1000 }' <<<"$t")
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    echo "$best"
}
ours=$(best_ms "$tool" optimize "$work/anim.gif" "$work/ours.gif")
theirs=$(best_ms gifsicle -O2 "$work/anim.gif" -o "$work/gifsicle.gif")
in_bytes=$(stat -c %s "$work/anim.gif")
ours_bytes=$(stat -c %s "$work/ours.gif")
theirs_bytes=$(stat -c %s "$work/gifsicle.gif")
echo "input: $in_bytes bytes"
echo "zapic-gif optimize: $ours ms, $ours_bytes bytes"
echo "gifsicle -O2: $theirs ms, $theirs_bytes bytes"
awk -v a="$ours" -v b="$theirs" -v c="$ours_bytes" -v d="$theirs_bytes" \
    'BEGIN { printf "time ratio %.2f, size ratio %.3f (ours / gifsicle)\n", (b ? a / b : 0), c / d }'
