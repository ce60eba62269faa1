#!/usr/bin/env bash
# One command on a fresh Debian 12 machine: installs what is needed, builds, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure --timeout 600 --parallel 2)

# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own: the
# tests that feed the renderer hostile files and streams, the state parser and its fuzz, the
# command-line reader and the contract every stage keeps (each stage run once).
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=ON > /dev/null
cmake --build build-sanitize --parallel "$(nproc)" --target tarvik_tests tarvik_tools_tests tarvik-render
cd build-sanitize
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 900 --parallel 2 \
    -R '^(State\.|StageContract\.|BlockDriver\.|tools\.(HostileInput\.|Render/HostileInput\.|RenderOptions|Stream|SafeFile))'
