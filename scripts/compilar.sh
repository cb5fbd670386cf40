#!/usr/bin/env bash
# Configures and builds one configuration: compilar.sh DIR [cmake options...]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$raiz" -B "$raiz/$dir" -G Ninja "$@" >/dev/null
cmake --build "$raiz/$dir"
