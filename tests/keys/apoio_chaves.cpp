#include "apoio_chaves.h"

#include "catalogo.h"
#include "chaves.h"
#include "cifra.h"
#include "texto.h"

namespace teste {

std::string Texto_Valor(const fb::Valor& v) {
  switch (v.tipo()) {
    case fb::Valor::Tipo::Texto: return texto::Trim(v.texto());
    case fb::Valor::Tipo::Inteiro: return std::to_string(v.inteiro());
    case fb::Valor::Tipo::Real: return talmir::Texto_Numero(v.real());
    default: return "";
  }
}

void Insere_Com_Chaves(fb::Conexao& c, fb::Transacao& tr, const std::string& tabela, const std::vector<Linha>& linhas,
                       long long primeiro) {
  const catalogo::Tabela* t = catalogo::Procura(catalogo::Base::Remessa, tabela);
  if (!t) t = catalogo::Procura(catalogo::Base::Local, tabela);
  const std::vector<std::string>* chave = talmir::Colunas_Chave(tabela);
  tr.Inicia_Se_Inativa();
  long long ordinal = primeiro;
  for (const Linha& dada : linhas) {
    Linha l = dada;
    for (const auto& col : t->colunas) {
      if (!col.not_null || l.count(col.nome)) continue;
      l[col.nome] = fb::Valor("0");  // the engine converts the text for number columns
    }
    if (!l.count("check_sum")) {
      std::vector<std::string> textos;
      for (const auto& k : *chave) textos.push_back(l.count(k) ? Texto_Valor(l.at(k)) : "");
      l["check_sum"] = talmir::Cifra_Texto(talmir::Compoe_Chave(ordinal, textos));
    }
    std::string cols, vals;
    int i = 0;
    for (const auto& [nome, v] : l) {
      cols += (i ? ", " : "") + nome;
      vals += (i ? ", :v_" : ":v_") + nome;
      ++i;
    }
    fb::Consulta q(c, tr, "insert into " + tabela + " (" + cols + ") values (" + vals + ")");
    for (const auto& [nome, v] : l) q.Param("v_" + nome, v);
    q.Executa();
    ++ordinal;
  }
  tr.Commit();
}

}  // namespace teste
