#!/usr/bin/env bash
# Instructions spent decoding one GIF, Zapic against giflib's DGifSlurp (callgrind), since
# times on a shared machine drift: bench/gif_decode_callgrind.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/gif_decode_bench"
command -v valgrind >/dev/null || { echo "valgrind not installed; skipped"; exit 0; }
command -v convert >/dev/null || { echo "ImageMagick not installed; skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 1200x900 plasma:fractal -colors 256 "$tmp/photo.gif"
"$bin" --decode-once zapic "$tmp/photo.gif" || { echo "$bin cannot decode once; skipped"; exit 1; }
declare -A ir
for who in zapic giflib; do
  valgrind --tool=callgrind --callgrind-out-file="$tmp/$who.out" "$bin" --decode-once "$who" "$tmp/photo.gif" \
    2>"$tmp/$who.log"
  ir[$who]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/$who.log")
done
echo "1200 x 900, 256 colours: zapic ${ir[zapic]} instructions, giflib ${ir[giflib]} instructions"
awk -v a="${ir[zapic]}" -v b="${ir[giflib]}" 'BEGIN { printf "ratio zapic / giflib instructions = %.2f\n", a / b }'
