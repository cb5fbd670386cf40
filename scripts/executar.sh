#!/usr/bin/env bash
# Installs what is missing, builds, and prepares a demo installation in demo/:
# the template, a BDTALMIR.GDB built with the KIT family for 200904A and the
# default account, the schema update and the reference indexes applied; then
# starts TALMIR on it (the windows when there is a display).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/instalar-dependencias.sh"
bash "$raiz/scripts/compilar.sh" build
demo="$raiz/demo"
mkdir -p "$demo"
cp "$raiz/build/bin/BDTALMIR.NEW" "$demo/BDTALMIR.NEW"
rm -f "$demo/BDTALMIR.GDB"
talmir="$raiz/build/bin/talmir"
"$talmir" --base "$demo" criar-tabelas --banco "$demo/BDTALMIR.GDB" --variante KIT --rotulo 200904A \
  --min-talmir 03.25 --min-depara 01.00 --min-bdjuv 200901A --min-juv 02.10
"$talmir" --base "$demo" atualizar-banco
echo "Instalação de demonstração pronta em $demo (conta MESTRE; senha na configuração senha_conta_padrao)."
if [ -n "${DISPLAY:-}" ]; then
  exec "$raiz/build/bin/talmir-gui" --base "$demo"
else
  exec "$talmir" --base "$demo" iniciar
fi
