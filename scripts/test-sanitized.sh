#!/usr/bin/env bash
# Builds everything instrumented by sanitizers and runs the whole test suite under them:
#   scripts/test-sanitized.sh           AddressSanitizer + UndefinedBehaviorSanitizer, in ./build-asan
#   scripts/test-sanitized.sh thread    ThreadSanitizer, in ./build-tsan
# Any report fails the test it comes from; nothing is suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers="${1:-address,undefined}"
case "$sanitizers" in
    thread) build_dir=build-tsan ;;
    address,undefined) build_dir=build-asan ;;
    *) echo "usage: $0 [thread]" >&2; exit 2 ;;
esac

scripts/install-dependencies.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVANTORELLI_SANITIZE="$sanitizers" -DVANTORELLI_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --parallel "$(nproc)"
cd "$build_dir"
# -noreset: left to itself the X server resets whenever its last client leaves, and drops a test
# process connecting in that moment; many start and end at once here.
xvfb-run -a --server-args="-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)"
