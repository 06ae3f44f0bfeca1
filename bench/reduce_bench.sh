#!/usr/bin/env bash
# Colour reduction of one 4000 x 3000 photo: our ReduceBitmap (octree 256 + Floyd-Steinberg,
# cube 216 + nearest) against ImageMagick's `convert -colors 256 -dither FloydSteinberg`.
# Prints the times, their ratio and the mean absolute error per channel (0..255) of each
# result, measured for all of them by ImageMagick's `compare -metric MAE`.
set -euo pipefail
build=${1:-build-bench}
bench="$build/bin/reduce_bench"
[ -x "$bench" ] || { echo "reduce_bench: $bench not built"; exit 0; }
# The real ImageMagick 6 binaries, not any wrapper that may stand first on the PATH.
im=$(command -v convert-im6.q16 || command -v convert || true)
cmp=$(command -v compare-im6.q16 || command -v compare || true)
[ -n "$im" ] && [ -n "$cmp" ] || { echo "reduce_bench: ImageMagick not installed, skipped"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-photo="$work/photo.bmp"

# Ours: Google Benchmark times (whole ReduceBitmap, hand-over to the bitmap included).
"$bench" --photo="$work/photo.bmp" --save-dir="$work" --benchmark_format=csv 2>/dev/null |
    grep '^"BM_' >"$work/ours.csv"
ours_ms() { grep "$1" "$work/ours.csv" | cut -d, -f3 | head -1; }
octree_ms=$(ours_ms Octree256FloydSteinberg)
cube_ms=$(ours_ms Cube216Nearest)

# ImageMagick: best of three, less the best of three plain BMP copies (its reading and writing).
best_ms() {
    local best=""
    for _ in 1 2 3; do
        local t0 t1 ms
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
copy_ms=$(best_ms "$im" "$work/photo.bmp" "$work/copy.bmp")
im_ms=$(best_ms "$im" "$work/photo.bmp" -colors 256 -dither FloydSteinberg "$work/im_fs.bmp")
im1_ms=$(best_ms "$im" -limit thread 1 "$work/photo.bmp" -colors 256 -dither FloydSteinberg "$work/im_fs1.bmp")

mae() { "$cmp" -metric MAE "$work/photo.bmp" "$1" null: 2>&1 | sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' |
        awk '{ printf "%.2f", $1 * 255 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

im_net=$(( im_ms - copy_ms ))
im1_net=$(( im1_ms - copy_ms ))
printf '%-44s %10s %12s\n' "4000 x 3000 photo" "time ms" "mean error"
printf '%-44s %10.1f %12s\n' "zapic octree 256 + Floyd-Steinberg" "$octree_ms" "$(mae "$work/octree_fs.bmp")"
printf '%-44s %10.1f %12s\n' "zapic cube 216 + nearest" "$cube_ms" "$(mae "$work/cube_nearest.bmp")"
printf '%-44s %10d %12s\n' "ImageMagick -colors 256 FS (all threads)" "$im_net" "$(mae "$work/im_fs.bmp")"
printf '%-44s %10d %12s\n' "ImageMagick -colors 256 FS (one thread)" "$im1_net" "$(mae "$work/im_fs1.bmp")"
echo "(ImageMagick times exclude its BMP reading and writing: ${copy_ms} ms for a plain copy)"
echo "ratio ImageMagick / zapic octree+FS: $(ratio "$im_net" "$octree_ms") (all threads), $(ratio "$im1_net" "$octree_ms") (one thread)"
echo "ratio ImageMagick / zapic cube+nearest: $(ratio "$im_net" "$cube_ms")"

# Instruction counts of one ReduceBitmap each, when valgrind is there.
if command -v valgrind >/dev/null; then
    for name in octree_fs cube_nearest; do
        out="$work/cg.$name"
        valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='zapic::ReduceBitmap*' \
            "$bench" --photo="$work/photo.bmp" --once="$name" >/dev/null 2>&1 || continue
        echo "instructions in ReduceBitmap, $name: $(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')"
    done
fi
