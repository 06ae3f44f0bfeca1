#!/usr/bin/env bash
# Instruction counts (callgrind) of one JPEG decode and one encode of a 4000 x 3000 picture:
# TJPEGImage inside jpeg_bench against djpeg and cjpeg, whole processes, same files.
# Usage: bench/jpeg_bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
bench="$build/bin/jpeg_bench"
[ -x "$bench" ] || { echo "no $bench"; exit 0; }
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --fixture "$dir"

count() {
  local options=()
  while [[ $1 == --* ]]; do options+=("$1"); shift; done
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "${options[@]}" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ours_dec=$(count "$bench" --decode "$dir/picture.jpg")
theirs_dec=$(count djpeg -outfile /dev/null "$dir/picture.jpg")
# cjpeg reads a binary PPM straight into its rows; our harness has to turn it into a BGR bitmap
# first, which is not the wrapper's cost, so only TJPEGImage::Compress is counted on our side.
ours_enc=$(count --toggle-collect='zapic::TJPEGImage::Compress()' "$bench" --encode "$dir/picture.ppm")
theirs_enc=$(count cjpeg -quality 90 -outfile /dev/null "$dir/picture.ppm")
awk -v a="$ours_dec" -v b="$theirs_dec" 'BEGIN { printf "decode instructions: TJPEGImage %d, djpeg %d, ratio %.3f\n", a, b, a / b }'
awk -v a="$ours_enc" -v b="$theirs_enc" 'BEGIN { printf "encode instructions: TJPEGImage::Compress %d, cjpeg %d, ratio %.3f\n", a, b, a / b }'
