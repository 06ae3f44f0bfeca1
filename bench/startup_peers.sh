#!/usr/bin/env bash
# Start-up to the first paint and the "next" key, Zapic beside feh, qimgv and geeqie on a private
# X server (bench/startup_peers.py says how). Needs the viewer build in $1/bin.
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -u "$here/startup_peers.py" "$(cd "$build/bin" && pwd)" "${PEERS_ROUNDS:-7}"
