#!/usr/bin/env bash
# What only a real window manager shows, checked on a virtual X server with openbox and a panel
# that reserves the top 40 pixels of the screen:
#  - window titles are exactly the program's own (nothing appended to them);
#  - the slide show covers the whole screen, panel included, and Escape ends it;
#  - the window comes back where it was, after a run that ended in full screen and after a
#    plain run alike;
#  - the first run, with no settings, places the window over about 80 % of the work area,
#    centred on it;
#  - F1 opens the program's own help window, titled by its page;
#  - Copy Path offers UTF8_STRING, STRING and text/plain, and Copy a PNG that keeps alpha
#    (read back with xclip, as another program pastes).
#  - the configuration dialog stays above the main window after each dialog it opens.
#   tests/window_manager_check.sh ZAPIC_BINARY PICTURE
set -uo pipefail

zapic=$(realpath "$1")
picture=$(realpath "$2")
scratch=$(mktemp -d)
pids=()
zpid=
cleanup() {
  [ -n "$zpid" ] && kill "$zpid" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
wait_for() { # seconds, then a command that succeeds once ready
  local until=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $until ] && return 1
    sleep 0.1
  done
}

# ZAPIC_WM_DISPLAY=:N takes that display number; otherwise the server picks a free one.
if [ -n "${ZAPIC_WM_DISPLAY:-}" ]; then
  Xvfb "$ZAPIC_WM_DISPLAY" -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
  echo "${ZAPIC_WM_DISPLAY#:}" >"$scratch/display"
else
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
fi
pids+=($!)
wait_for 10 test -s "$scratch/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$scratch/display")
wait_for 10 xprop -root || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || { echo "openbox did not start" >&2; exit 1; }

# The panel.
xlogo -geometry 1280x40+0+0 >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c 'xdotool search --onlyvisible --class xlogo | grep -q .'
panel=$(xdotool search --onlyvisible --class xlogo | head -n 1)
xprop -id "$panel" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "0, 0, 40, 0"
xprop -id "$panel" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL "0, 0, 40, 0, 0, 0, 0, 0, 0, 1279, 0, 0"
wait_for 5 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 40,"' || fail "the panel reserved no space"

mkdir -p "$scratch/pictures"
cp "$picture" "$scratch/pictures/photo.jpg"
cp "$(dirname "$0")/data/alpha_12x8.png" "$scratch/pictures/alpha.png"
cd "$scratch/pictures"

start() {
  "$zapic" "$@" >>"$scratch/log" 2>&1 &
  zpid=$!
}
window() {
  wait_for 20 sh -c "xdotool search --onlyvisible --name '$1' | grep -q ." && xdotool search --onlyvisible --name "$1" | head -n 1
}
title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
client() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x "," y}'; }
menu() { # right click in the image pane, then keys in the pop-up menu
  local win=$1; shift
  xdotool windowactivate --sync "$win" mousemove --window "$win" 150 200 click 3
  sleep 0.5
  xdotool key "$@"
}
quit() {
  xdotool windowactivate --sync "$1" key alt+F4
  timeout 10 tail --pid="$zpid" -f /dev/null || fail "the program did not end"
  zpid=
}

# Run 1: a file that cannot be opened gives a warning box; then the picture and the show.
start "$scratch/pictures/missing.jpg"
box=$(window '^Warning')
if [ -z "$box" ]; then
  fail "no warning box"
else
  [ "$(title "$box")" = "Warning" ] || fail "warning box title: '$(title "$box")'"
  # Return once the box has the keyboard.
  wait_for 10 sh -c "xdotool windowactivate --sync $box key Return; sleep 0.3; ! xdotool search --onlyvisible --name '^Warning'" ||
    fail "the warning box did not close"
fi
main=$(window '^Zapic - ')
[ -n "$main" ] || { fail "no main window"; exit 1; }
[ "$(title "$main")" = "Zapic - Image Viewer" ] || fail "main window title: '$(title "$main")'"
# No settings yet: 80 % of the work area below the panel (1280 x 760 at 0,40), centred on it.
read -r x y w h < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
  /Width/ {w = $2} /Height/ {h = $2} END {print x, y, w, h}')
[ $((w - 1024)) -ge -4 ] && [ $((w - 1024)) -le 4 ] && [ $((h - 608)) -ge -4 ] && [ $((h - 608)) -le 4 ] ||
  fail "first-run size ${w}x${h}, not about 1024x608"
cx=$((x + w / 2)) cy=$((y + h / 2))
[ $((cx - 640)) -ge -20 ] && [ $((cx - 640)) -le 20 ] && [ $((cy - 420)) -ge -40 ] && [ $((cy - 420)) -le 40 ] ||
  fail "first-run window centred at $cx,$cy, not about 640,420"
quit "$main"

# Run 2: the title of an opened picture, the slide show, then full screen and an end in it.
start "$scratch/pictures/photo.jpg"
main=$(window '^Zapic - ')
wait_for 10 sh -c "xprop -id $main _NET_WM_NAME | grep -q photo.jpg"
[ "$(title "$main")" = "Zapic - $scratch/pictures/photo.jpg" ] || fail "picture title: '$(title "$main")'"

menu "$main" Down Return # the first item: Slideshow
show=$(window '^SlideShowForm$')
if [ -z "$show" ]; then
  fail "no slide show"
else
  sleep 0.5
  geometry=$(xwininfo -id "$show" | awk '/Absolute upper-left/ {p = p $4 " "} /Width|Height/ {p = p $2 " "} END {print p}')
  [ "$geometry" = "0 0 1280 800 " ] || fail "slide show geometry (x y w h): $geometry"
  # Over the panel the stage is black.
  pixel=$(import -window root -crop 1x1+640+20 txt:- | tail -n 1)
  case "$pixel" in *"#000000"*) ;; *) fail "the panel shows through the slide show: $pixel" ;; esac
  xdotool key Escape
  wait_for 5 sh -c '! xdotool search --onlyvisible --name "^SlideShowForm$"' || fail "Escape did not end the slide show"
fi

# F1: the help in a window of the program's own, named by its page.
xdotool windowactivate --sync "$main" key F1
help=$(window '^Zapic Help')
if [ -z "$help" ]; then
  fail "F1 opened no help window"
else
  [ "$(title "$help")" = "Zapic Help: Contents" ] || fail "help window title: '$(title "$help")'"
  xdotool windowactivate --sync "$help" key alt+F4
  wait_for 5 sh -c "! xdotool search --onlyvisible --name '^Zapic Help'" || fail "the help window did not close"
fi

# The clipboard as other X11 programs read it.
xdotool windowactivate --sync "$main" key ctrl+shift+c
sleep 0.5
targets=$(timeout 5 xclip -o -selection clipboard -t TARGETS)
for target in UTF8_STRING STRING text/plain; do
  grep -qx "$target" <<<"$targets" || fail "Copy Path offers no $target: $(echo $targets)"
done
for target in UTF8_STRING STRING; do
  [ "$(timeout 5 xclip -o -selection clipboard -t $target)" = "$scratch/pictures/photo.jpg" ] ||
    fail "Copy Path as $target: '$(timeout 5 xclip -o -selection clipboard -t $target)'"
done
xdotool windowactivate --sync "$main" key Left # alpha.png, the file before
wait_for 10 sh -c "xprop -id $main _NET_WM_NAME | grep -q alpha.png" || fail "Left did not show alpha.png"
xdotool windowactivate --sync "$main" key ctrl+c
sleep 0.5
timeout 5 xclip -o -selection clipboard -t image/png >"$scratch/copied.png"
# The file's top-left pixel is fully transparent.
alpha=$(convert "$scratch/copied.png" -format '%[fx:u.a]' info: 2>/dev/null)
[ "$alpha" = "0" ] || fail "Copy put no transparent PNG on the clipboard (top-left alpha '$alpha')"
xdotool windowactivate --sync "$main" key Right

xdotool windowmove --sync "$main" 100 150
sleep 0.3
placed=$(client "$main")
menu "$main" f # Full Screen, by its mnemonic (no other item of the menu has F)
wait_for 5 sh -c "xprop -id $main _NET_WM_STATE | grep -q FULLSCREEN" || fail "full screen not entered"
quit "$main"

# Runs 3 and 4: the window comes back where it was, after the full-screen end and a plain one.
settings=$XDG_CONFIG_HOME/Holmvarde/zapic.reg
for run in "after full screen" "after a plain run"; do
  # Full screen is kept as maximised; the placement under it is what is checked here.
  sed -i 's/^"Maximized"=dword:00000001/"Maximized"=dword:00000000/' "$settings"
  start
  main=$(window '^Zapic - ')
  sleep 0.5
  [ "$(client "$main")" = "$placed" ] || fail "$run the window is at $(client "$main"), not at $placed"
  quit "$main"
done

# Run 5: every dialog the configuration dialog opens (file dialogs, the colour dialog, a message)
# hands the keyboard back to it, and it stays above the main window. Its controls are clicked at
# their fixed places.
start
main=$(window '^Zapic - ')
xdotool windowactivate --sync "$main" mousemove --window "$main" 178 18 click 1 # the tool bar's Configure button
config=$(window '^Zapic - Configure$')
if [ -z "$config" ]; then
  fail "the configuration dialog did not open"
else
  stacked_above() { # the configuration dialog is stacked above the main window
    xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' |
      awk -v m="$(printf '0x%x' "$main")" -v c="$(printf '0x%x' "$config")" \
        '{for (i = 5; i <= NF; i++) {if ($i == m) mi = i; if ($i == c) ci = i}} END {exit !(mi && ci && ci > mi)}'
  }
  opens_and_returns() { # what; x y of its button in the dialog; title of what opens; the key that closes that
    local what=$1 x=$2 y=$3 title=$4 key=$5 opened
    xdotool mousemove --window "$config" "$x" "$y" click 1
    opened=$(window "$title")
    if [ -z "$opened" ]; then
      fail "$what: nothing opened"
      return
    fi
    xdotool windowactivate --sync "$opened" key "$key"
    wait_for 5 sh -c "! xdotool search --onlyvisible --name '$title'" || fail "$what: it did not close"
    sleep 0.3
    stacked_above || fail "$what: the configuration dialog dropped behind the main window"
  }
  opens_and_returns "Add File(s)" 325 87 '^Open$' Escape
  opens_and_returns "Save Playlist" 268 87 '^Save As$' Escape
  xdotool mousemove --window "$config" 35 13 click 1 # the General page
  opens_and_returns "Select Color" 187 93 '^Select Color$' Escape
  opens_and_returns "the association message" 120 133 '^Zapic$' Return
fi
quit "$main"

[ "$failures" -eq 0 ] && echo "window manager check passed"
exit $((failures > 0))
