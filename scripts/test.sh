#!/usr/bin/env bash
# Builds Pelorin and runs every test. GUI tests always run on a private Xvfb
# server started here, never on the desktop that DISPLAY may point at.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
unset DISPLAY
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
