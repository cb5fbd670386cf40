#pragma once
// The key validation window: the containers of a folder, of every
// competence, checked for their integrity keys into REL_TALMIR_VRFREM.TXT
// without importing anything.
#include "tf_unzip_remessa.h"

namespace talmir {

class TF_Valida_CheckSum : public Janela_Pasta_Remessas {
  Q_OBJECT
 public:
  explicit TF_Valida_CheckSum(QWidget* pai = nullptr, const QString& pasta = QString());

 protected:
  Resultado_Lote Executa(const std::string& pasta, const std::vector<std::string>& arquivos) override;
};

}  // namespace talmir
