#!/usr/bin/env bash
# Installs what is missing, builds, and prepares a demo installation in demo/:
# a generated sample month (reference files and the processed folder of one
# manager), the reference kit built from it and installed as BDTALMIR.GDB,
# the schema update; then loads the sample month with `talmir verificar`, or
# starts the window program (whose load window opens at the end of its
# start-up; choose demo/juv there) when there is a display.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/instalar-dependencias.sh"
bash "$raiz/scripts/compilar.sh" build
bin="$raiz/build/bin"
demo="$raiz/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp "$bin/BDTALMIR.NEW" "$demo/BDTALMIR.NEW"
"$bin/gera_amostra" --referencias "$demo/referencias" --processado "$demo/juv" --competencia 201512 \
  --registros 2000 --semente 1
"$bin/talmir" --base "$demo" kit --pasta "$demo/referencias" --competencia 12/2015 --letra A \
  --min-talmir 03.25 --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A
"$bin/talmir" --base "$demo" instalar-kit "$demo/referencias/BDTALMIR201512A.ZIP"
"$bin/talmir" --base "$demo" atualizar-banco
echo "Instalação de demonstração pronta em $demo (conta MESTRE; mês de exemplo em $demo/juv)."
if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/talmir-gui" --base "$demo"
fi
# The sample month must come out verified without errors, with its VEPE statement.
"$bin/talmir" --base "$demo" verificar --pasta "$demo/juv" --sim
"$bin/talmir" --base "$demo" verificar-integridade --classe MOV
