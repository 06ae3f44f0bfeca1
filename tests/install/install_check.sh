#!/bin/bash
# install_check.sh CMAKE BUILD_DIR TEST_DATA APP_ID
set -u
cmake=$1 build=$2 data=$3 id=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A prefix with a space, as a user's folder may have.
prefix="$work/the prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

for file in lib/zapic/zapic lib/zapic/liblangres.so lib/zapic/lang/de/liblangres.so \
    lib/zapic/zapic-help.html lib/zapic/zapic-help-index.html lib/zapic/zapic-help/browsing.html \
    lib/zapic/zapic-hilfe.html bin/zapic-gif \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
    share/icons/hicolor/512x512/apps/$id.png \
    share/man/man1/zapic.1.gz share/man/man1/zapic-gif.1.gz \
    share/bash-completion/completions/zapic-gif share/doc/zapic/copyright; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ "$(readlink "$prefix/bin/zapic")" = ../lib/zapic/zapic ] || fail "bin/zapic is not a link to lib/zapic/zapic"
file_type=$(head -c 8 "$prefix/share/icons/hicolor/48x48/apps/$id.png" | od -An -tx1 | tr -d ' \n')
[ "$file_type" = 89504e470d0a1a0a ] || fail "the 48x48 icon is not a PNG"

# Validators: any error fails; their output is shown either way.
echo "== desktop-file-validate"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qxF "Exec=\"$prefix/bin/zapic\" %f" "$prefix/share/applications/$id.desktop" ||
    fail "the desktop entry does not start $prefix/bin/zapic: $(grep ^Exec= "$prefix/share/applications/$id.desktop")"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
zcat "$prefix/share/man/man1/zapic-gif.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "zapic-gif.1 lacks its exit codes"

# The installed command-line tool.
out=$("$prefix/bin/zapic-gif" info "$data/anim_two_frames.gif" 2>&1)
status=$?
[ $status = 0 ] || fail "zapic-gif info: exit $status: $out"
grep -qx "frames: 2" <<<"$out" || fail "zapic-gif info: no 'frames: 2' in: $out"

# The installed completion offers the commands, each command's options and their values.
completions=$(cd "$work" && bash -c '
    source /usr/share/bash-completion/bash_completion && source "$1" || exit 1
    for line in "zapic-gif " "zapic-gif co" "zapic-gif frames --" "zapic-gif convert --dither f" \
        "zapic-gif x.gif --coding "; do
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line} COMPREPLY=()
        _zapic_gif zapic-gif "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        echo "${COMPREPLY[*]}"
    done' - "$prefix/share/bash-completion/completions/zapic-gif" 2>&1)
expected="info decode frames convert optimize help --help --version
convert
--format --coalesce --help
floyd-steinberg
lzw rle"
[ "$completions" = "$expected" ] || fail "bash completion gave:
$completions"

# The installed viewer, started through the link with a picture, leaves by itself; what it found
# shows in its start-up log.
mkdir -m 700 "$work/home"
env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="zapic.startup.info=true" \
    QT_MESSAGE_PATTERN="%{category}: %{message}" \
    ZAPIC_QUIT_AFTER_MS=300 \
    timeout 60 "$prefix/bin/zapic" "$data/topdown_24.bmp" >"$work/viewer.log" 2>&1
status=$?
[ $status = 0 ] || fail "the viewer ended with status $status"
grep -qxF "zapic.startup: help set: $prefix/lib/zapic/zapic-help.html" "$work/viewer.log" || fail "the viewer did not find its help set"
grep -qxF "zapic.startup: shown: $data/topdown_24.bmp 2 x 2" "$work/viewer.log" || fail "the viewer did not show the picture"
grep -q "language library" "$work/viewer.log" && fail "the viewer did not load its language library"
[ -f "$work/config/Holmvarde/zapic.reg" ] || fail "the viewer did not close in order (no settings written)"
# Through the link, the installed viewer's help is German with the German library in its place.
cp -a "$prefix/lib/zapic" "$work/german" && cp "$prefix/lib/zapic/lang/de/liblangres.so" "$work/german/liblangres.so"
ln -s "$work/german/zapic" "$work/zapic-de"
help=$(env -i PATH="$PATH" HOME="$work/home" "$work/zapic-de" --help 2>&1)
grep -q "^Aufruf: .*\[Optionen\] \[Bild\]" <<<"$help" || fail "the German viewer's help: $help"
version=$(env -i PATH="$PATH" HOME="$work/home" "$prefix/bin/zapic" --version 2>&1)
[[ "$version" == "Zapic "* ]] || fail "zapic --version: $version"
if [ $failures != 0 ]; then
    echo "== viewer log"
    cat "$work/viewer.log"
    exit 1
fi
echo "installed tree checked"
