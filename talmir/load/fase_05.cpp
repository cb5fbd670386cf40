// Phase 5: credit records and the manager's local table of values.
#include <cmath>
#include <ctime>

#include "carga_juv.h"
#include "carregadores.h"
#include "chaves.h"
#include "texto.h"
#include "ui.h"
#include "verificacao_interna.h"

namespace talmir {

namespace {

// Raw column text, untrimmed. The messages and the credit CNPJ use it, while Tt trims the values
// that are compared.
std::string T(const fb::Consulta& q, const char* campo) { return q[campo].Texto(); }
std::string Tt(const fb::Consulta& q, const char* campo) { return texto::Trim(q[campo].Texto()); }
// Money columns as fixed-point values with four decimals.
long long Dinheiro_Campo(const fb::Consulta& q, const char* campo) {
  const fb::Campo& c = q[campo];
  // A null column counts as zero. llround rounds the scaled value rather than truncating it, so
  // 12.34567 becomes 123457.
  return c.Nulo() ? 0 : std::llround(c.Real() * 10000.0);
}

// The local date and time as dd/mm/yyyy hh:mm:ss, stamped on the closing line of the phase report.
std::string Agora_Curto() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
  return buf;
}

}  // namespace

// ------------------------------------------------------------ lookups

bool Verificacao::CNPJ_Cadastrado(const std::string& cnpj) {
  auto& m = (*q_)(
      "Select MNT_ID,MNT_CGCFI,MNT_CGCDV\nFrom  S_MNT\nWhere MNT_ID    = :parametro0\nAnd   MNT_CGCFI = "
      ":parametro1\nAnd   MNT_CGCDV = :parametro2");
  // A 14-character CNPJ splits into root (8), branch (4) and check digits (2) for S_MNT. A shorter
  // text leaves the missing parts empty, so it can only match a unit through the whole-text query
  // below.
  m.Param("parametro0", cnpj.substr(0, 8));
  m.Param("parametro1", cnpj.size() > 8 ? cnpj.substr(8, 4) : std::string());
  m.Param("parametro2", cnpj.size() > 12 ? cnpj.substr(12, 2) : std::string());
  m.Abre();
  // The answer is read before Fecha, since the query object is reused by later lookups.
  const bool mantenedora = !m.Eof();
  m.Fecha();
  // A registered maintainer skips the unit query.
  if (mantenedora) return true;
  auto& u = (*q_)("Select UPS_CGCCPF\nFrom  S_UPS\nWhere UPS_CGCCPF = :parametro0");
  u.Param("parametro0", cnpj);
  u.Abre();
  const bool unidade = !u.Eof();
  u.Fecha();
  return unidade;
}

std::string Verificacao::Classificacao_Procedimento(const std::string& cmp, const std::string& pa) {
  const Procedimento_Ref* p = Procedimento(cmp, texto::Trim(pa));
  // An unknown procedure for that competence gives "ERRO". That matches neither "02" nor "04", so
  // phase 5 does not flag such a row.
  return p ? p->ctf : "ERRO";
}

bool Verificacao::Procedimento_na_Producao(const std::string& cmp, const std::string& pa) {
  // True when the production of competence cmp has any line whose first nine characters of PRD_PA
  // equal pa.
  auto& q = (*q_)(
      "Select PRD_CMP,PRD_UID,PRD_PA\nFrom  S_PRD\nWhere PRD_CMP   = :parametro0\nAnd   SUBSTRING(PRD_PA from 1 "
      "for 9)   = :parametro1");
  q.Param("parametro0", cmp);
  q.Param("parametro1", pa);
  q.Abre();
  const bool achou = !q.Eof();
  q.Fecha();
  return achou;
}

// ------------------------------------------------------------ phase 5

bool Verificacao::Critica_Fase_05(const std::string& r) {
  r_ = r;
  Linha("FASE 5: VERIFICANDO REGISTROS DE CREDITO E TABELA LOCAL DE VALORES");
  Linha(" ");

  // Credit: the payee is a registered maintainer or unit.
  const long long max_crd = carga_.qtd_crd;
  long long pos = 0, erros = 0;
  {
    auto& q = (*q_)("Select * from S_CRD");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      // pos is incremented before Status, so the first record shows as 1 of max_crd.
      Status(5, "", ++pos, max_crd, erros);
      const std::string cnpj = T(q, "CRD_CGCCPF");
      if (!CNPJ_Cadastrado(cnpj)) {
        // Each failing record gets its own error record: Erro adds the complaint and Fecha closes
        // it before the next row.
        Registro_Erro rec(*this, 5, "S_CRD", T(q, "check_sum"), "Competencia: " + T(q, "CRD_MVM") + " - CNPJ: " + cnpj);
        rec.Erro("Estabelecimento não Cadastrado");
        rec.Fecha();
        ++erros;
      }
    }
    q.Fecha();
  }
  Linha("        TOTAL REGISTROS CRÉDITO (CRD) VERIFICADOS:" + std::to_string(max_crd));
  Linha("        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :" + std::to_string(erros));
  Linha(" ");
  Linha(" ");

  // Local values: a FAEC unit value may not be raised before 2015-09.
  const long long max_vpa = carga_.qtd_vpa > 0 ? carga_.qtd_vpa : 1;
  pos = 0;
  erros = 0;
  {
    auto& q = (*q_)("Select * from S_VPA");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      Status(5, "", ++pos, max_vpa, erros);
      const std::string pa = Tt(q, "VPA_PA"), cmp = Tt(q, "VPA_CMP"), tipo = Tt(q, "VPA_TIPO");
      const long long total = Dinheiro_Campo(q, "VPA_TOTAL"), sa = Dinheiro_Campo(q, "VPA_SA");
      // YYYYMM texts compare correctly as strings. From 201208 the local value adds SA, e.g. total
      // 100000 plus sa 25000 gives 125000, shown as 12.5.
      const long long local = cmp >= "201208" ? total + sa : total;
      const std::string classe = Classificacao_Procedimento(cmp, pa);
      // The cheap tests come first. The database query in Procedimento_na_Producao runs only for a
      // class 02 or 04 row before 201509 with positive SA and type other than "1".
      const bool erro = (classe == "04" || classe == "02") && cmp < "201509" && sa > 0 && tipo != "1" &&
                        Procedimento_na_Producao(cmp, pa);
      if (!erro) continue;
      // The national value is fetched only for failing rows, to quote it in the message.
      const double nacional = Valor_Total_Procedimento(dm_, cmp, pa);
      Registro_Erro rec(*this, 5, "S_VPA", T(q, "check_sum"),
                        "Competencia: " + T(q, "VPA_CMP") + " - Procedimento: " + T(q, "VPA_PA") +
                            " - Valor Unitario (VPA): " + Texto_Numero(static_cast<double>(local) / 10000.0));
      rec.Erro("Valor unitário (PA) " + Texto_Numero(nacional) + " de Procedimento FAEC não pode ser alterado");
      rec.Fecha();
      ++erros;
    }
    q.Fecha();
  }
  // Without local values the gauge still ends full.
  if (carga_.qtd_vpa == 0) painel_.Progresso("Gauge5", 1, 1);
  Linha("        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) VERIFICADOS:" + std::to_string(carga_.qtd_vpa));
  Linha("        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :" + std::to_string(erros));
  Linha(" ");
  Linha(Agora_Curto() + " - FIM DA VERIFICAÇÃO --------------------------------------------------");
  Linha(" ");
  // The phase passes only if erro_[5] is clear. The local counters feed only the report lines.
  return !erro_[5];
}

}  // namespace talmir
