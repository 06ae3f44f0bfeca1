#!/usr/bin/env bash
# Colour reduction of one 4000 x 3000 photo: our ReduceBitmap (octree 256 + Floyd-Steinberg,
# cube 216 + nearest, libimagequant 256 + nearest and + Floyd-Steinberg) against ImageMagick's
# `convert -colors 256` (its default dithering, and Floyd-Steinberg) and libimagequant's own
# defaults (with its dithering, and without).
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

# Ours: Google Benchmark times (whole ReduceBitmap, hand-over to the bitmap included). The
# machine may be shared: CPU times are the steadier comparison.
"$bench" --photo="$work/photo.bmp" --save-dir="$work" --benchmark_format=csv 2>/dev/null |
    grep '^"BM_' >"$work/ours.csv"
ours_field() { grep "$1" "$work/ours.csv" | cut -d, -f"$2" | head -1; }
octree_ms=$(ours_field Octree256FloydSteinberg 3)
octree_cpu=$(ours_field Octree256FloydSteinberg 4)
cube_ms=$(ours_field Cube216Nearest 3)
cube_cpu=$(ours_field Cube216Nearest 4)
iqn_ms=$(ours_field ImageQuantNearest 3); iqn_cpu=$(ours_field ImageQuantNearest 4)
iqf_ms=$(ours_field ImageQuantFloydSteinberg 3); iqf_cpu=$(ours_field ImageQuantFloydSteinberg 4)
liq_ms=$(ours_field 'LibImageQuantDefaults/' 3); liq_cpu=$(ours_field 'LibImageQuantDefaults/' 4)
liqn_ms=$(ours_field LibImageQuantDefaultsNoDither 3); liqn_cpu=$(ours_field LibImageQuantDefaultsNoDither 4)

# ImageMagick: best of three runs (wall and CPU time, ms), less the best of three plain BMP
# copies, which is its reading and writing.
best_of_three() {
    local best_wall="" best_cpu=""
    for _ in 1 2 3; do
        local t TIMEFORMAT='%R %U %S'
        t=$({ time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
        local wall cpu
        wall=$(awk '{ printf "%d", $1 * 1000 }' <<<"$t")
        cpu=$(awk '{ printf "%d", ($2 + $3) * 1000 }' <<<"$t")
        if [ -z "$best_wall" ] || [ "$wall" -lt "$best_wall" ]; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || [ "$cpu" -lt "$best_cpu" ]; then best_cpu=$cpu; fi
    done
    echo "$best_wall $best_cpu"
}
read -r copy_wall copy_cpu < <(best_of_three "$im" "$work/photo.bmp" "$work/copy.bmp")
read -r im_wall im_cpu < <(best_of_three "$im" "$work/photo.bmp" -colors 256 -dither FloydSteinberg "$work/im_fs.bmp")
read -r im1_wall im1_cpu < <(best_of_three "$im" -limit thread 1 "$work/photo.bmp" -colors 256 -dither FloydSteinberg "$work/im_fs1.bmp")
read -r imd_wall imd_cpu < <(best_of_three "$im" "$work/photo.bmp" -colors 256 "$work/im_default.bmp")

mae() { "$cmp" -metric MAE "$work/photo.bmp" "$1" null: 2>&1 | sed -E 's/.*\(([0-9.e+-]+)\).*/\1/' |
        awk '{ printf "%.2f", $1 * 255 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

im_wall=$(( im_wall - copy_wall )); im_cpu=$(( im_cpu - copy_cpu ))
im1_wall=$(( im1_wall - copy_wall )); im1_cpu=$(( im1_cpu - copy_cpu ))
imd_wall=$(( imd_wall - copy_wall )); imd_cpu=$(( imd_cpu - copy_cpu ))
printf '%-42s %9s %9s %11s\n' "4000 x 3000 photo" "wall ms" "CPU ms" "mean error"
printf '%-42s %9.1f %9.1f %11s\n' "zapic octree 256 + Floyd-Steinberg" "$octree_ms" "$octree_cpu" "$(mae "$work/octree_fs.bmp")"
printf '%-42s %9.1f %9.1f %11s\n' "zapic cube 216 + nearest" "$cube_ms" "$cube_cpu" "$(mae "$work/cube_nearest.bmp")"
printf '%-42s %9.1f %9.1f %11s\n' "zapic imagequant 256 + nearest" "$iqn_ms" "$iqn_cpu" "$(mae "$work/iq_nearest.bmp")"
printf '%-42s %9.1f %9.1f %11s\n' "zapic imagequant 256 + Floyd-Steinberg" "$iqf_ms" "$iqf_cpu" "$(mae "$work/iq_fs.bmp")"
printf '%-42s %9.1f %9.1f %11s\n' "libimagequant defaults (dithered)" "$liq_ms" "$liq_cpu" "$(mae "$work/liq_default.bmp")"
printf '%-42s %9.1f %9.1f %11s\n' "libimagequant defaults, no dithering" "$liqn_ms" "$liqn_cpu" "$(mae "$work/liq_nodither.bmp")"
printf '%-42s %9d %9d %11s\n' "ImageMagick -colors 256 (its default)" "$imd_wall" "$imd_cpu" "$(mae "$work/im_default.bmp")"
printf '%-42s %9d %9d %11s\n' "ImageMagick -colors 256 FS (all threads)" "$im_wall" "$im_cpu" "$(mae "$work/im_fs.bmp")"
printf '%-42s %9d %9d %11s\n' "ImageMagick -colors 256 FS (one thread)" "$im1_wall" "$im1_cpu" "$(mae "$work/im_fs1.bmp")"
echo "(ImageMagick less its BMP reading and writing: ${copy_wall} ms wall, ${copy_cpu} ms CPU for a plain copy;"
echo " mean error: mean absolute difference per colour component, 0..255)"
echo "ratio ImageMagick (all threads) / zapic octree+FS: wall $(ratio "$im_wall" "$octree_ms"), CPU $(ratio "$im_cpu" "$octree_cpu")"
echo "ratio ImageMagick (one thread) / zapic octree+FS: wall $(ratio "$im1_wall" "$octree_ms"), CPU $(ratio "$im1_cpu" "$octree_cpu")"
echo "ratio ImageMagick (all threads) / zapic cube+nearest: wall $(ratio "$im_wall" "$cube_ms"), CPU $(ratio "$im_cpu" "$cube_cpu")"

# Instruction counts of one ReduceBitmap each, when valgrind is there.
if command -v valgrind >/dev/null; then
    for name in octree_fs cube_nearest; do
        out="$work/cg.$name"
        valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='zapic::ReduceBitmap*' \
            "$bench" --photo="$work/photo.bmp" --once="$name" >/dev/null 2>&1 || continue
        echo "instructions in ReduceBitmap, $name: $(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')"
    done
fi
