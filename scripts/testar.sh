#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration
# and runs every test label (under the sanitizers, every label that needs no display).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/instalar-dependencias.sh"
# The embedded engine keeps some allocations until exit: leaks are not reported
# (address and undefined-behaviour errors are). Test discovery runs at build time.
export ASAN_OPTIONS=detect_leaks=0
bash "$raiz/scripts/compilar.sh" build
bash "$raiz/scripts/compilar.sh" build-asan -DTALMIR_SANITIZE=ON -DTALMIR_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
# The tests that need a Firebird server start and stop it themselves.
falhou=0
(cd "$raiz/build" && ctest --output-on-failure -j2 --timeout 900) || falhou=1
(cd "$raiz/build-asan" && ctest --output-on-failure -j2 --timeout 900 -L 'unit|db|e2e|interop') || falhou=1
exit $falhou
