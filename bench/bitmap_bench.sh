#!/usr/bin/env bash
# Instruction counts (callgrind) of the platform bitmap work measured by bitmap_bench: BMP
# decoding of a 4000 x 3000 picture and its stretch to 1920 x 1080, per operation. Counts do
# not drift with the load of a shared machine as times do.
set -euo pipefail
build=${1:-build-bench}
bench="$build/bin/bitmap_bench"
[ -x "$bench" ] || { echo "bitmap_bench: $bench not built"; exit 0; }
command -v valgrind >/dev/null || { echo "bitmap_bench: valgrind not installed, skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-28s %16s\n' operation instructions
for case in "BM_BmpDecode/6:zapic::ReadBMP*" "BM_StretchTo1080p/0/6:zapic::StretchBlit*" \
            "BM_StretchTo1080p/1/6:zapic::StretchBlit*"; do
    filter=${case%%:*}
    function=${case#*:}
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --collect-atstart=no \
        --toggle-collect="$function" "$bench" --benchmark_filter="^$filter\$" \
        --benchmark_min_time=0.000001 --benchmark_format=csv >"$work/out.csv" 2>/dev/null
    iterations=$(grep "^\"$filter\"" "$work/out.csv" | cut -d, -f2)
    total=$(grep -E '^(summary|totals):' "$work/cg.out" | head -1 | awk '{print $2}')
    printf '%-28s %16s\n' "$filter" "$((total / iterations))"
done
