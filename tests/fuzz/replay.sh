#!/bin/sh
# A fuzz target's replay in the test run: the generated seeds go to a temporary folder of this
# run's own (removed afterwards), so that a read-only build tree or two runs side by side work.
# Usage: replay.sh SEEDS_PROGRAM TARGET_PROGRAM NAME KEPT_CORPUS [driver options...]
set -eu
seeds=$1
target=$2
name=$3
kept=$4
shift 4
dir=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$name.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$seeds" "$dir"
"$target" "$@" "$kept" "$dir/$name"
