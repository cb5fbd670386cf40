#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole road on generated data:
# a municipality's installation in demo/ (the generated reference kit, the
# month of manager 230440 in demo/juv) loads, verifies, consolidates and
# exports its month as a .QXV container; a state installation in
# demo/estado imports it and lists the manager it received. With a display
# the window program then opens on the municipality's installation.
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
  --registros 2000 --semente 1 --gestor 230440 --condicao PA
"$bin/talmir" --base "$demo" kit --pasta "$demo/referencias" --competencia 12/2015 --letra A \
  --min-talmir 03.25 --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A
"$bin/talmir" --base "$demo" instalar-kit "$demo/referencias/BDTALMIR201512A.ZIP"
"$bin/talmir" --base "$demo" atualizar-banco
# The municipality: load and verify (exit 0 only when verified without errors,
# with its VEPE statement), consolidate, export.
"$bin/talmir" --base "$demo" verificar --pasta "$demo/juv" --sim
"$bin/talmir" --base "$demo" verificar-integridade --classe MOV
"$bin/talmir" --base "$demo" consolidar --pasta "$demo/juv" --sim
"$bin/talmir" --base "$demo" exportar --pasta "$demo/juv" --letra N
qxv="$demo/juv/AM23044001N201512.QXV"
"$bin/talmir" --base "$demo" validar-remessa "$qxv"
# The state: its own installation of the same kit receives the container.
mkdir -p "$demo/estado"
cp "$bin/BDTALMIR.NEW" "$demo/estado/BDTALMIR.NEW"
"$bin/talmir" --base "$demo/estado" instalar-kit "$demo/referencias/BDTALMIR201512A.ZIP"
"$bin/talmir" --base "$demo/estado" atualizar-banco
"$bin/talmir" --base "$demo/estado" importar "$qxv" --substituir
"$bin/talmir" --base "$demo/estado" verificar-integridade --classe CNS
"$bin/talmir" --base "$demo/estado" gestores
echo "Demonstração pronta: município em $demo (remessa $qxv), estado em $demo/estado (conta MESTRE)."
if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/talmir-gui" --base "$demo"
fi
