/*
 * Key-validation version of the folder dialog: it shows Panel1, passes the checked file names and
 * painel_ to Valida_Remessas, and does the first listing through FormCreate.
 */
#include "tf_valida_checksum.h"

namespace talmir {

TF_Valida_CheckSum::TF_Valida_CheckSum(QWidget* pai, const QString& pasta)
    : Janela_Pasta_Remessas(pai, "F_Valida_CheckSum", QString::fromUtf8("Verifica Chave de Segurança"),
                            QStringLiteral("&Verificar"), true, pasta) {
  FormCreate();
}

Resultado_Lote TF_Valida_CheckSum::Executa(const std::string& pasta, const std::vector<std::string>& arquivos) {
  return Valida_Remessas(pasta, arquivos, painel_);
}

}  // namespace talmir
