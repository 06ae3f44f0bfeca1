#!/usr/bin/env bash
# `zapic-gif optimize` against `gifsicle -O3` over the animations of tests/data and the ten of
# gif_optimize_bench (screen recordings, cartoons, photos with motion): bytes and best-of-three
# wall time of each. Then --lossy=30 and --lossy=80 of both: bytes and the mean error per
# colour component (0..255) of what each shows against the source, every hundredth of a second
# of one loop (gif_optimize_bench --error, which decodes with giflib).
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bin/gif_optimize_bench"
tool="$build/bin/zapic-gif"
[ -x "$bench" ] && [ -x "$tool" ] || { echo "optimize_bench: gif_optimize_bench or zapic-gif not built"; exit 0; }
command -v gifsicle >/dev/null || { echo "optimize_bench: gifsicle not installed, skipped"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
"$bench" --write-animations="$work/in" >/dev/null
for f in "$here"/../tests/data/*.gif; do
    # Only animations: more than one image descriptor.
    [ "$(gifsicle --info "$f" 2>/dev/null | grep -c '^  + image')" -gt 1 ] && cp "$f" "$work/in/"
done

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

printf '%-22s %9s %9s %9s %8s %8s %7s\n' "lossless" "input" "zapic" "gifsicle" "zapic ms" "gsc ms" "ratio"
tz=0; tg=0; tmz=0; tmg=0
for f in "$work"/in/*.gif; do
    n=$(basename "$f" .gif)
    mz=$(best_ms "$tool" optimize "$f" "$work/$n.z.gif")
    mg=$(best_ms gifsicle -O3 "$f" -o "$work/$n.g.gif")
    sz=$(stat -c %s "$work/$n.z.gif"); sg=$(stat -c %s "$work/$n.g.gif")
    tz=$((tz + sz)); tg=$((tg + sg)); tmz=$((tmz + mz)); tmg=$((tmg + mg))
    printf '%-22s %9d %9d %9d %8d %8d %7.3f\n' "$n" "$(stat -c %s "$f")" "$sz" "$sg" "$mz" "$mg" \
        "$(awk -v a="$sz" -v b="$sg" 'BEGIN { print a / b }')"
done
printf '%-22s %9s %9d %9d %8d %8d %7.3f\n' "all" "" "$tz" "$tg" "$tmz" "$tmg" "$(awk -v a="$tz" -v b="$tg" 'BEGIN { print a / b }')"

for level in 30 80; do
    echo
    printf '%-22s %9s %7s %9s %7s\n' "--lossy=$level" "zapic" "error" "gifsicle" "error"
    tz=0; tg=0; ez=0; eg=0; count=0
    for f in "$work"/in/*.gif; do
        n=$(basename "$f" .gif)
        "$tool" optimize "$f" "$work/$n.zl.gif" --lossy="$level" >/dev/null
        gifsicle -O3 --lossy="$level" "$f" -o "$work/$n.gl.gif" 2>/dev/null
        sz=$(stat -c %s "$work/$n.zl.gif"); sg=$(stat -c %s "$work/$n.gl.gif")
        e1=$("$bench" --error "$f" "$work/$n.zl.gif"); e2=$("$bench" --error "$f" "$work/$n.gl.gif")
        tz=$((tz + sz)); tg=$((tg + sg)); count=$((count + 1))
        ez=$(awk -v a="$ez" -v b="$e1" 'BEGIN { print a + b }'); eg=$(awk -v a="$eg" -v b="$e2" 'BEGIN { print a + b }')
        printf '%-22s %9d %7.3f %9d %7.3f\n' "$n" "$sz" "$e1" "$sg" "$e2"
    done
    printf '%-22s %9d %7.3f %9d %7.3f  (bytes %.3f of gifsicle; errors: the mean over the files)\n' "all" "$tz" \
        "$(awk -v a="$ez" -v c="$count" 'BEGIN { print a / c }')" "$tg" "$(awk -v a="$eg" -v c="$count" 'BEGIN { print a / c }')" \
        "$(awk -v a="$tz" -v b="$tg" 'BEGIN { print a / b }')"
done
