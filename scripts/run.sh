#!/usr/bin/env bash
# Builds Pelorin and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec build/pelorin/pelorin "$@"
