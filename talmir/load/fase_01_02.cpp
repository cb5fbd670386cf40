// Cadastre and programming checks, and the lookups every phase shares.
#include "carga_juv.h"
#include "texto.h"
#include "ui.h"
#include "verificacao.h"
#include "verificacao_interna.h"

namespace talmir {

namespace {

// Returns an empty string instead of throwing when pos lies past the end. Qtd_Mantenedoras uses it
// to cut the maintainer key into its 8, 4 and 2 character parts even when the key is shorter.
std::string Parte(const std::string& s, std::size_t pos, std::size_t n) {
  return pos >= s.size() ? std::string() : s.substr(pos, n);
}
// T gives the column text as stored. Tt trims it and is used wherever a stored value is compared
// with a fixed code.
std::string T(const fb::Consulta& q, const char* campo) { return q[campo].Texto(); }
std::string Tt(const fb::Consulta& q, const char* campo) { return texto::Trim(q[campo].Texto()); }

// Nome_Municipio returns this text for an unknown code, and phase 1 detects an unknown
// municipality by comparing with exactly this text.
const std::string kNaoEncontrado = "Não Encontrado";

// Maps the financing types "1", "2" and "3" to their labels. Any other value, blank included,
// gives an empty label, so a message then shows "Financ:" with nothing after it.
std::string Rotulo_Financiamento(const std::string& tpfin) {
  const std::string t = texto::Trim(tpfin);
  if (t == "1") return "PAB";
  if (t == "2") return "MAC";
  if (t == "3") return "FAEC";
  return "";
}

}  // namespace

// ------------------------------------------------------------ shared lookups

bool Verificacao::UPS_Cadastrada(const std::string& ups) {
  // A cached answer is returned at once. The first look-up of a unit fills both ups_ and
  // tipo_ups_, which is why Tipo_UPS calls this before reading tipo_ups_.
  auto it = ups_.find(ups);
  if (it != ups_.end()) return it->second;
  auto& q = (*q_)("select first 1 UPS_TP from S_UPS where UPS_ID = :ups");
  q.Param("ups", ups);
  q.Abre();
  const bool achou = !q.Eof();
  // A unit that is not found gets the type "XX", so Tipo_UPS also returns a non-empty value for
  // it.
  tipo_ups_[ups] = achou ? T(q, "UPS_TP") : "XX";
  q.Fecha();
  return ups_[ups] = achou;
}

std::string Verificacao::Tipo_UPS(const std::string& ups) {
  UPS_Cadastrada(ups);
  return tipo_ups_[ups];
}

std::string Verificacao::Nome_Municipio(const std::string& codigo) {
  // Only the first six characters of the trimmed code are used, both in the query and as the cache
  // key, so codes that differ after the sixth character share one entry.
  const std::string c = texto::Trim(codigo).substr(0, 6);
  auto it = municipio_.find(c);
  if (it != municipio_.end()) return it->second;
  auto& q = (*q_)("select NOME from CADMUN where GESTAO = :gestao");
  q.Param("gestao", c);
  q.Abre();
  std::string nome = q.Eof() ? kNaoEncontrado : T(q, "NOME");
  q.Fecha();
  return municipio_[c] = nome;
}

long long Verificacao::Qtd_Mantenedoras(const std::string& ups_mnt) {
  // Before 200801 the lookup is not defined; the 200801 form (the identifier
  // alone) is the one that cannot miss a maintainer that exists.
  if (cmp_ <= "200801") {
    // Competences are six-digit YYYYMM strings, so comparing them as text orders them by date.
    auto& q = (*q_)("select count(*) from S_MNT where MNT_ID = :id");
    q.Param("id", Parte(ups_mnt, 0, 8));
    q.Abre();
    long long n = q[0].Inteiro();
    q.Fecha();
    return n;
  }
  // From 200802 on, all three parts must match: characters 0–7 against MNT_ID, 8–11 against
  // MNT_CGCFI and 12–13 against MNT_CGCDV. Phase 1 reports a count of 0 as missing and a count
  // above 1 as duplicated.
  auto& q = (*q_)("select count(*) from S_MNT where MNT_ID = :id and MNT_CGCFI = :fi and MNT_CGCDV = :dv");
  q.Param("id", Parte(ups_mnt, 0, 8));
  q.Param("fi", Parte(ups_mnt, 8, 4));
  q.Param("dv", Parte(ups_mnt, 12, 2));
  q.Abre();
  long long n = q[0].Inteiro();
  q.Fecha();
  return n;
}

// Existence check only, with no cache. Phase 1 calls it once per maintainer of type "1".
bool Verificacao::Mantenedora_Tem_UPS(const std::string& mnt) {
  auto& q = (*q_)("select first 1 UPS_ID from S_UPS where UPS_MNT = :mnt");
  q.Param("mnt", mnt);
  q.Abre();
  bool achou = !q.Eof();
  q.Fecha();
  return achou;
}

bool Verificacao::CBO_Valido(const std::string& cbo) {
  std::string c = cbo;
  // The occupation code is padded with blanks to eight characters before both the query and the
  // cache, so "223105" and "223105  " share one entry.
  if (c.size() < 8) c.resize(8, ' ');
  auto it = cdn_.find(c);
  if (it != cdn_.end()) return it->second;
  // Only rows of table "50" of S_CDN count.
  auto& q = (*q_)("select first 1 CDN_TB from S_CDN where CDN_TB = '50' and CDN_IT = :it");
  q.Param("it", c);
  q.Abre();
  bool achou = !q.Eof();
  q.Fecha();
  return cdn_[c] = achou;
}

const Verificacao::Procedimento_Ref* Verificacao::Procedimento(const std::string& cmp, const std::string& pa) {
  // The key joins the competence and the first nine characters of the code, so codes that differ
  // only after the ninth character share one entry.
  const std::string pa9 = pa.substr(0, 9);
  const std::string chave = cmp + "|" + pa9;
  auto it = pa_.find(chave);
  if (it == pa_.end()) {
    auto& q = (*q_)(
        "select PA_DC, PA_CTF, PA_DOC, PA_IDEBPA, PA_EXIGCBO, PA_RUB, PA_IDADEMN, PA_IDADEMX from S_PA "
        "where PA_CMP = :cmp and PA_ID = :pa");
    q.Param("cmp", cmp);
    q.Param("pa", pa9);
    q.Abre();
    // A procedure that is not found is cached as an empty optional, so repeated misses cost one
    // query each time the key is new and then return nullptr.
    std::optional<Procedimento_Ref> p;
    if (!q.Eof()) {
      p.emplace();
      p->dc = T(q, "PA_DC");
      p->ctf = Tt(q, "PA_CTF");
      p->doc = Tt(q, "PA_DOC");
      p->idebpa = Tt(q, "PA_IDEBPA");
      p->exigcbo = Tt(q, "PA_EXIGCBO");
      p->rub = Tt(q, "PA_RUB");
      // A null age limit becomes 999, the value the phase-3 age checks treat as "no limit".
      p->idademn = q["PA_IDADEMN"].Nulo() ? 999 : q["PA_IDADEMN"].Inteiro();
      p->idademx = q["PA_IDADEMX"].Nulo() ? 999 : q["PA_IDADEMX"].Inteiro();
    }
    q.Fecha();
    it = pa_.emplace(chave, std::move(p)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::string Verificacao::Descricao_Procedimento(const std::string& cmp, const std::string& pa) {
  const Procedimento_Ref* p = Procedimento(cmp, pa);
  return p ? p->dc : "ERRO - Código do Procedimento não encontrado na tabela";
}

// Maps the procedure's financing class to the numbering of IPU_TPFIN: PCA/PCF give "1", PRD/PCM
// give "2" and EST/REA give "3". An unknown procedure or any other class gives "0", which
// Pode_Programar accepts on any tab.
std::string Verificacao::Bloco_Financiamento(const std::string& cmp, const std::string& pa) {
  const Procedimento_Ref* p = Procedimento(cmp, pa);
  if (!p) return "0";
  if (p->ctf == "PCA" || p->ctf == "PCF") return "1";
  if (p->ctf == "PRD" || p->ctf == "PCM") return "2";
  if (p->ctf == "EST" || p->ctf == "REA") return "3";
  return "0";
}

bool Verificacao::Tipo_Prestador_Compativel(const std::string& cmp, const std::string& pa,
                                            const std::string& tipo_ups) {
  const std::string chave = cmp + "|" + pa.substr(0, 9);
  auto it = patp_.find(chave);
  if (it == patp_.end()) {
    auto& q = (*q_)("select PATP_TP from S_PATP where PATP_CMP = :cmp and PATP_PA = :pa");
    q.Param("cmp", cmp);
    q.Param("pa", pa.substr(0, 9));
    std::vector<std::string> v;
    for (q.Abre(); !q.Eof(); q.Proximo()) v.push_back(Tt(q, "PATP_TP"));
    q.Fecha();
    it = patp_.emplace(chave, std::move(v)).first;
  }
  // A procedure with no S_PATP rows for the competence accepts every unit type. A row "00" also
  // accepts every type; otherwise the unit's trimmed type must be listed.
  if (it->second.empty()) return true;
  const std::string tipo = texto::Trim(tipo_ups);
  for (const auto& tp : it->second)
    if (tp == "00" || tp == tipo) return true;
  return false;
}

// ------------------------------------------------------------ phase 1

bool Verificacao::Critica_Fase_01(const std::string& r) {
  r_ = r;
  Linha("FASE 1: VERIFICANDO CADASTRO (ESTABELECIMENTO/MANTENEDORA/SERVICO/CBO/FORNEC/HABILITACAO)");
  Linha(" ");
  // Prints the two totals of one block, each indented by eight blanks, followed by two blank
  // lines.
  auto totais = [&](const char* a, long long na, const char* b, long long nb) {
    Linha(std::string("        ") + a + std::to_string(na));
    Linha(std::string("        ") + b + std::to_string(nb));
    Linha(" ");
    Linha(" ");
  };

  {  // units
    painel_.Texto("Label1", "Cadastro: CNES");
    Linha("        VERIFICANDO ESTABELECIMENTOS");
    Linha(" ");
    // max is used only as the bound of the progress status.
    const long long max = Registros_Lidos("S_UPS");
    long long total = 0, erros = 0;
    std::string anterior;
    auto& q = (*q_)("Select *\nfrom   s_ups\nOrder By UPS_ID");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      const std::string id = T(q, "UPS_ID"), nome = T(q, "UPS_NMFN"), mn = T(q, "UPS_MN"), mnt = T(q, "UPS_MNT");
      Registro_Erro rec(*this, 1, "S_UPS", T(q, "check_sum"), "CNES: " + id + " - " + nome);
      // Duplicate detection relies on the Order By UPS_ID above, which makes equal identifiers
      // arrive one after another. The total > 1 test keeps the first record from being compared
      // with the empty initial value.
      if (total > 1 && id == anterior) rec.Bloco("CNES: " + id + " - " + nome + " Duplicado");
      if (Nome_Municipio(mn) == kNaoEncontrado) rec.Erro("Codigo Municipio (" + mn + ") invalido.");
      // From LE_CMP 201304 on, any unit whose UPS_LOCNAC is not "2" is flagged.
      if (Caixa("LE_CMP") >= "201304" && Tt(q, "UPS_LOCNAC") != "2")
        rec.Erro("CNES: " + id + " - Codigo Municipio " + nome +
                 " - Atenção o TXT do CNES é Local, não vai ser possível gerar o QXV para envio.");
      // A blank maintainer field skips the maintainer checks.
      if (!texto::Trim(mnt).empty()) {
        const long long n = Qtd_Mantenedoras(mnt);
        if (n == 0) rec.Erro("Mantenedora " + mnt + " nao encontrada no cadastro de mantenedoras");
        if (n > 1) rec.Erro("Mantenedora " + mnt + " duplicada no cadastro de mantenedoras");
      }
      // A unit counts once, however many errors its record collected.
      if (rec.Fecha()) ++erros;
      anterior = id;
      Status(1, "1/4: ", total, max, erros);
    }
    q.Fecha();
    totais("TOTAL ESTABELECIMENTOS VERIFICADOS:", total, "TOTAL ESTABELECIMENTOS COM ERRO   :", erros);
  }

  {  // maintainers
    painel_.Texto("Label1", "Cadastro: Mantenedoras");
    Linha("        VERIFICANDO MANTENEDORAS");
    Linha(" ");
    const long long max = Registros_Lidos("S_MNT");
    long long total = 0, erros = 0;
    auto& q = (*q_)("Select *\nfrom   s_mnt\nOrder By MNT_ID,MNT_CGCFI,MNT_CGCDV");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      const std::string id = T(q, "MNT_ID"), fi = T(q, "MNT_CGCFI"), dv = T(q, "MNT_CGCDV"), mn = T(q, "MNT_MN");
      Registro_Erro rec(*this, 1, "S_MNT", T(q, "check_sum"),
                        "Mantenedora: " + id + "/" + fi + "-" + dv + " - " + T(q, "MNT_RZSC"));
      // Only maintainers with MNT_TPCC "1" must have a unit. The key passed joins the identifier,
      // branch and check digits, the form UPS_MNT is compared in.
      if (Tt(q, "MNT_TPCC") == "1" && !Mantenedora_Tem_UPS(id + fi + dv))
        rec.Erro("Mantenedora sem Mantida no cadastro de Estabelecimentos");
      if (Nome_Municipio(mn) == kNaoEncontrado) rec.Erro("Codigo Municipio (" + mn + ") invalido.");
      if (rec.Fecha()) ++erros;
      Status(1, "2/4: ", total, max, erros);
    }
    q.Fecha();
    totais("TOTAL MANTENEDORAS VERIFICADAS:", total, "TOTAL MANTENEDORAS COM ERROS  :", erros);
  }

  {  // services
    painel_.Texto("Label1", "Cadastro: Serviços           ");
    Linha("        VERIFICANDO SERVICOS");
    Linha(" ");
    const long long max = Conta("select count(*) from S_SRV");
    long long total = 0, erros = 0;
    auto& q = (*q_)("Select *\nfrom   s_srv\nOrder By SRV_UID,SRV_SR,SRV_CSF");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      // Records of other competences still advance total and the progress line but get no check.
      if (Tt(q, "SRV_CMP") == cmp_) {
        const std::string uid = T(q, "SRV_UID");
        if (!UPS_Cadastrada(uid)) {
          Registro_Erro rec(*this, 1, "S_SRV", T(q, "check_sum"),
                            "Estabelecimento: " + uid + "     Serviço: " + T(q, "SRV_SR"));
          rec.Erro("Estabelecimento não Cadastrado");
          if (rec.Fecha()) ++erros;
        }
      }
      Status(1, "3/4: ", total, max, erros);
    }
    q.Fecha();
    // The printed count of verified services is the count(*) taken before the loop, which covers
    // records of every competence.
    totais("TOTAL SERVIÇOS VERIFICADOS:", max, "TOTAL SERVIÇOS COM ERROS  :", erros);
  }

  {  // occupations
    painel_.Texto("Label1", "Cadastro: CBO            ");
    Linha("        VERIFICANDO CBO");
    Linha(" ");
    const long long max = Conta("select count(*) from S_EMU");
    long long total = 0, erros = 0;
    auto& q = (*q_)("Select *\nfrom   s_emu\nOrder By EMU_UID,EMU_EMA");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      if (Tt(q, "EMU_CMP") == cmp_) {
        const std::string uid = T(q, "EMU_UID"), cbo = T(q, "EMU_EMA");
        Registro_Erro rec(*this, 1, "S_EMU", T(q, "check_sum"), "Estabelecimento: " + uid + "     CBO: " + cbo);
        // Each of the two errors is its own count and ends with its own two-blank line.
        if (!CBO_Valido(cbo)) {
          rec.Erro("Codigo de CBO invalido");
          Linha("  ");
          ++erros;
        }
        if (!UPS_Cadastrada(uid)) {
          rec.Erro("Estabelecimento não Cadastrado");
          Linha("  ");
          ++erros;
        }
      }
      Status(1, "4/4: ", total, max, erros);
    }
    q.Fecha();
    totais("TOTAL CBO VERIFICADOS:", total, "TOTAL CBO COM ERROS  :", erros);
  }
  // The phase result comes from erro_[1], not from the local error counters, which only feed the
  // report.
  return !erro_[1];
}

// ------------------------------------------------------------ phase 2

int Verificacao::Pode_Programar(const std::string& r, const std::string& pa, long long qt, const std::string& linha,
                                const std::string& tpfin, const std::string& tipo_ups, const std::string& descricao,
                                const std::string& cmp, const std::string& ups) {
  (void)qt;  // the quantity takes part in no rule of this phase
  r_ = r;
  // The record gets no checksum here; Define_Registro supplies its line instead, which
  // Critica_Fase_02 finds through Registro_Da_Chave.
  Registro_Erro rec(*this, 2, "S_IPU", "",
                    "Financ:" + Rotulo_Financiamento(tpfin) + " - CNES: " + ups + " - Proc: " + pa + " - " + descricao);
  rec.Define_Registro(linha);
  // The result adds one value per failed check: 1 for an unknown unit, 2 for an unknown procedure,
  // 8 when the financing block differs from the tab and 48 for an incompatible unit type. For
  // example, an unknown unit with an unknown procedure returns 3. The checks worth 8 and 48 run
  // only when the procedure exists.
  int codigo = 0;
  if (!UPS_Cadastrada(ups)) {
    rec.Erro("Estabelecimento não Cadastrado");
    codigo += 1;
  }
  if (!Procedimento(cmp, pa)) {
    rec.Erro("Código de Procedimento Invalido");
    codigo += 2;
  } else {
    const std::string bloco = Bloco_Financiamento(cmp, pa);
    // Example: a procedure of class PRD gives block "2". Programmed with tpfin "1", the message
    // reads "Procedimento MAC não pode ser Orçado na ABA PAB".
    if (bloco != "0" && bloco != texto::Trim(tpfin)) {
      rec.Erro("Procedimento " + Rotulo_Financiamento(bloco) + " não pode ser Orçado na ABA " +
               Rotulo_Financiamento(tpfin));
      codigo += 8;
    }
    if (!Tipo_Prestador_Compativel(cmp, pa, tipo_ups)) {
      rec.Erro("Procedimento Incompativel com Tipo de Prestador");
      codigo += 48;
    }
  }
  rec.Fecha();
  return codigo;
}

bool Verificacao::Critica_Fase_02(const std::string& r) {
  r_ = r;
  Linha("FASE 2: VERIFICANDO PROGRAMAÇÃO FÍSICO ORÇAMENTÁRIA (FPO)");
  Linha(" ");
  const long long max = Conta("select count(*) from S_IPU");
  long long total = 0, erros = 0;
  auto& q = (*q_)(
      "Select IPU_UID,IPU_PA,IPU_TPFIN,IPU_NAPU,IPU_QT_O,IPU_VU_O,check_sum\nfrom   s_ipu\nOrder By "
      "IPU_UID,IPU_TPFIN,IPU_PA");
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    ++total;
    const std::string ups = T(q, "IPU_UID"), pa = T(q, "IPU_PA");
    const std::string linha = Registro_Da_Chave(T(q, "check_sum"));
    // Any nonzero code counts the record once. The unit type and the description come from the
    // cached look-ups before the call.
    if (Pode_Programar(r, pa, q["IPU_QT_O"].Inteiro(), linha, T(q, "IPU_TPFIN"), Tipo_UPS(ups),
                       Descricao_Procedimento(cmp_, pa), cmp_, ups) > 0)
      ++erros;
    Status(2, "", total, max, erros);
  }
  q.Fecha();
  // Like the service block, this reports the count(*) taken before the loop.
  Linha("        TOTAL REGISTROS VERIFICADOS:" + std::to_string(max));
  Linha("        TOTAL REGISTROS COM ERRO   :" + std::to_string(erros));
  Linha(" ");
  Linha(" ");
  return !erro_[2];
}

}  // namespace talmir
