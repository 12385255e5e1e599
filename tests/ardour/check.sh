#!/usr/bin/env bash
# Loads and plays every format of the built plug-in in a real host: Ardour 7, headless, on its
# dummy audio engine. Each format must be found and must sound when notes reach it.
#   check.sh ARTEFACTS_FOLDER DEMO_INSTRUMENT
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_setup.sh"
host_setup "$1" "$2"
scan_plugins

output=$(run_lua "$here/play_every_format.lua" "$work/session")
expect_every_format_sounds "$output"
