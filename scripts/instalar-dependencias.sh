#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Safe to run again: only missing packages are installed.
set -euo pipefail
pacotes=(
  g++ cmake ninja-build pkg-config
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  qt6-base-dev libzip-dev libssl-dev libshp-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip p7zip-full gdal-bin xvfb xauth python3-dbfread
)
faltam=()
for p in "${pacotes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || faltam+=("$p")
done
if [ ${#faltam[@]} -gt 0 ]; then
  echo "Instalando: ${faltam[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The server package must not be left running: tests start their own instance.
  apt-get install -y -qq --no-install-recommends "${faltam[@]}" >&2
fi
