#!/usr/bin/env bash
# Instructions spent decoding one GIF, Zapic against giflib's DGifSlurp (callgrind, whole
# process), since times on a shared machine drift: bench/gif_decode_callgrind.sh BUILD_DIR
# The files are gif_decode_bench's: a 4000 x 3000 frame of 256 colours, a 100-frame 500 x 500
# animation and a flat 12-colour cartoon. Goal: at most 0.42 of giflib's instructions on the
# first two, and the cartoon at about a tenth (at most 0.15); exit 1 when it is missed.
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/gif_decode_bench"
[ -x "$bin" ] || { echo "gif_decode_callgrind: $bin not built"; exit 0; }
command -v valgrind >/dev/null || { echo "gif_decode_callgrind: valgrind not installed, skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" --write-files "$tmp"

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" --decode-once "$1" "$2" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
met=1
for case in "single:0.42:4000 x 3000, 256 colours" "animation:0.42:100 frames of 500 x 500" \
            "cartoon:0.15:2000 x 1500 cartoon, 12 colours"; do
  name=${case%%:*}
  rest=${case#*:}
  goal=${rest%%:*}
  label=${rest#*:}
  "$bin" --decode-once zapic "$tmp/$name.gif" || { echo "$label: zapic cannot decode it"; met=0; continue; }
  ours=$(count zapic "$tmp/$name.gif")
  theirs=$(count giflib "$tmp/$name.gif")
  if awk -v a="$ours" -v b="$theirs" -v g="$goal" 'BEGIN { exit !(a / b <= g) }'; then verdict="met"; else verdict="MISSED"; met=0; fi
  awk -v a="$ours" -v b="$theirs" -v l="$label" -v g="$goal" -v v="$verdict" \
    'BEGIN { printf "%s: zapic %d, giflib %d instructions, ratio %.3f (goal at most %s: %s)\n", l, a, b, a / b, g, v }'
done
[ "$met" = 1 ] && echo "gif decode goal met" || { echo "gif decode goal missed"; exit 1; }
