#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (under a virtual display,
# since the editor and the hosting tests need one).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/build.sh
cd build
# -noreset: left to itself the X server resets whenever its last client leaves, and drops a test
# process connecting in that moment; many start and end at once here.
xvfb-run -a --server-args="-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)"
