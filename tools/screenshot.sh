#!/usr/bin/env bash
# A screenshot of the viewer on a virtual X server (Xvfb):
#   tools/screenshot.sh BINARY OUT.png [FILE]
# With FILE, the viewer opens it and "Zoom to Fit" is chosen from the pop-up menu, so the
# picture is shown fitted to the image pane. Settings go to a throw-away folder.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BINARY OUT.png [FILE]" >&2
  exit 2
fi
binary=$(realpath "$1")
out=$(realpath -m "$2")
file=${3:-}
if [ -n "$file" ]; then
  file=$(realpath "$file")
fi
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make setup installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
binary=$1 out=$2 file=${3:-}
export XDG_CONFIG_HOME=$SCRATCH/config XDG_DATA_HOME=$SCRATCH/data
if [ -n "$file" ]; then "$binary" "$file" & else "$binary" & fi
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zapic' | head -n 1)
xdotool windowmove "$win" 0 0 windowsize "$win" 100% 100%
sleep 1
if [ -n "$file" ]; then
  # Right-click in the image pane, then Zoom > Zoom to Fit: the last item but one of the menu
  # opens the zoom sub-menu, whose last item is the fit.
  xdotool mousemove --window "$win" 150 200 click 3
  sleep 0.5
  xdotool key Up Up Right Up Return
  sleep 0.5
  xdotool mousemove 0 0
  sleep 1
fi
import -window root "$out"
INSIDE
chmod +x "$scratch/inside.sh"

SCRATCH=$scratch xvfb-run -a -s "-screen 0 960x640x24" "$scratch/inside.sh" "$binary" "$out" "$file"
echo "screenshot: $out"
