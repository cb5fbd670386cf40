// Production checks: every approved record of the month unit by unit, then
// the payment differences.
#include <array>
#include <cmath>

#include "carga_juv.h"
#include "chaves.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"
#include "verificacao.h"
#include "verificacao_interna.h"

namespace talmir {

namespace {

std::string T(const fb::Consulta& q, const char* campo) { return q[campo].Texto(); }
std::string Tt(const fb::Consulta& q, const char* campo) { return texto::Trim(q[campo].Texto()); }
// Trims and keeps the first nine characters, the procedure key every S_PA* look-up here uses; "
// 0301010072 " becomes "030101007".
std::string Pa9(const std::string& pa) { return texto::Trim(pa).substr(0, 9); }
// Exact comparison against each listed code; nothing is trimmed here.
bool Um_De(const std::string& v, std::initializer_list<const char*> lista) {
  for (const char* x : lista)
    if (v == x) return true;
  return false;
}
// Percentages keep four decimals.
long long Em_Decimos_De_Milesimo(double v) { return std::llround(v * 10000.0); }
// Em_Decimos_De_Milesimo rounds to a whole count of ten-thousandths, half away from zero, so
// 32.00004 gives 320000. Quatro_Casas turns that count back into a double, here 32.0.
double Quatro_Casas(double v) { return static_cast<double>(Em_Decimos_De_Milesimo(v)) / 10000.0; }

}  // namespace

// ------------------------------------------------------------ lookups

void Verificacao::Esquece_Unidade() {
  // Empties the caches keyed by unit (services, occupations, habilitations), so Critica_PRD holds
  // only the current unit's entries. The caches keyed by competence and procedure are kept.
  srv_.clear();
  emu_.clear();
  upsha_.clear();
}

const std::vector<std::pair<std::string, std::string>>& Verificacao::Servicos_Exigidos(const std::string& cmp,
                                                                                       const std::string& pa9) {
  // Keyed by competence and nine-character procedure. An empty result, a procedure that needs no
  // service, is cached as well.
  const std::string chave = cmp + "|" + pa9;
  auto it = pasrv_.find(chave);
  if (it != pasrv_.end()) return it->second;
  auto& q = (*q_)("select PASRV_SRV, PASRV_CSF from S_PASRV where PASRV_CMP = :cmp and PASRV_PA = :pa");
  q.Param("cmp", cmp);
  q.Param("pa", pa9);
  std::vector<std::pair<std::string, std::string>> v;
  for (q.Abre(); !q.Eof(); q.Proximo()) v.emplace_back(Tt(q, "PASRV_SRV"), Tt(q, "PASRV_CSF"));
  q.Fecha();
  // Returns a reference to the vector stored in the cache, not to the local.
  return pasrv_[chave] = std::move(v);
}

const std::vector<std::pair<std::string, std::string>>& Verificacao::Servicos_UPS(const std::string& ups,
                                                                                  const std::string& cmp) {
  // Keyed by unit and competence; Esquece_Unidade empties this cache at each new unit.
  const std::string chave = ups + "|" + cmp;
  auto it = srv_.find(chave);
  if (it != srv_.end()) return it->second;
  auto& q = (*q_)("select SRV_SR, SRV_CSF from S_SRV where SRV_CMP = :cmp and SRV_UID = :ups");
  q.Param("cmp", cmp);
  q.Param("ups", ups);
  std::vector<std::pair<std::string, std::string>> v;
  for (q.Abre(); !q.Eof(); q.Proximo()) v.emplace_back(Tt(q, "SRV_SR"), Tt(q, "SRV_CSF"));
  q.Fecha();
  return srv_[chave] = std::move(v);
}

const std::vector<std::string>& Verificacao::CBOs_Procedimento(const std::string& cmp, const std::string& pa9) {
  const std::string chave = cmp + "|" + pa9;
  auto it = pacbo_.find(chave);
  if (it != pacbo_.end()) return it->second;
  auto& q = (*q_)("select PACBO_CBO from S_PACBO where PACBO_CMP = :cmp and PACBO_PA = :pa order by PACBO_CBO");
  q.Param("cmp", cmp);
  q.Param("pa", pa9);
  std::vector<std::string> v;
  for (q.Abre(); !q.Eof(); q.Proximo()) v.push_back(Tt(q, "PACBO_CBO"));
  q.Fecha();
  return pacbo_[chave] = std::move(v);
}

// Kept as a set so that Confere_CBO can test the typed occupation with count.
const std::set<std::string>& Verificacao::CBOs_UPS(const std::string& ups, const std::string& cmp) {
  const std::string chave = ups + "|" + cmp;
  auto it = emu_.find(chave);
  if (it != emu_.end()) return it->second;
  auto& q = (*q_)("select EMU_EMA from S_EMU where EMU_CMP = :cmp and EMU_UID = :ups order by EMU_EMA");
  q.Param("cmp", cmp);
  q.Param("ups", ups);
  std::set<std::string> v;
  for (q.Abre(); !q.Eof(); q.Proximo()) v.insert(Tt(q, "EMU_EMA"));
  q.Fecha();
  return emu_[chave] = std::move(v);
}

// Keyed by the first seven characters of the trimmed unit, as Habilitacao_Valida and
// Exige_Habilitacao pass it. Each entry holds the code, the start competence and the end
// competence.
const std::vector<std::array<std::string, 3>>& Verificacao::Habilitacoes_UPS(const std::string& ups7) {
  auto it = upsha_.find(ups7);
  if (it != upsha_.end()) return it->second;
  auto& q = (*q_)("select UPSHA_HA, UPSHA_INI, UPSHA_FIM from S_UPSHA where UPSHA_UPS = :ups");
  q.Param("ups", ups7);
  std::vector<std::array<std::string, 3>> v;
  for (q.Abre(); !q.Eof(); q.Proximo()) v.push_back({Tt(q, "UPSHA_HA"), Tt(q, "UPSHA_INI"), Tt(q, "UPSHA_FIM")});
  q.Fecha();
  return upsha_[ups7] = std::move(v);
}

bool Verificacao::Habilitacao_Valida(const std::string& ups, const std::string& ha, const std::string& cmp) {
  for (const auto& h : Habilitacoes_UPS(texto::Trim(ups).substr(0, 7)))
    if (h[0] == ha && h[1] <= cmp && cmp <= h[2]) return true;
  return false;
}

const std::vector<std::pair<std::string, double>>& Verificacao::Incrementos(const std::string& cmp,
                                                                            const std::string& pa9) {
  const std::string chave = cmp + "|" + pa9;
  auto it = pain_.find(chave);
  if (it != pain_.end()) return it->second;
  auto& q = (*q_)("select PAIN_HA, PAIN_IN from S_PAIN where PAIN_CMP = :cmp and PAIN_PA = :pa");
  q.Param("cmp", cmp);
  q.Param("pa", pa9);
  std::vector<std::pair<std::string, double>> v;
  for (q.Abre(); !q.Eof(); q.Proximo()) v.emplace_back(Tt(q, "PAIN_HA"), q["PAIN_IN"].Real());
  q.Fecha();
  return pain_[chave] = std::move(v);
}

bool Verificacao::Exige_Servico(const std::string& pa, const std::string& ups, const std::string& cmp,
                                const std::string& mvm) {
  // Before 200809 no service is demanded. When the load stored service records of an earlier
  // competence of the window, the record's own competence is looked up; otherwise the movement
  // competence is.
  if (cmp < "200809") return true;
  const std::string c = carga_.srv_anterior ? cmp : mvm;
  const auto& exigidos = Servicos_Exigidos(c, Pa9(pa));
  if (exigidos.empty()) return true;
  const auto& da_ups = Servicos_UPS(ups, c);
  for (const auto& u : da_ups)
    for (const auto& e : exigidos)
      if (u.first + u.second == e.first + e.second) return true;
  return false;
}

int Verificacao::Confere_CBO(const std::string& pa, const std::string& ups, const std::string& cmp,
                             const std::string& instrumento, bool servico_ok, const std::string& mvm,
                             const std::string& cbo) {
  const std::string cbo_t = texto::Trim(cbo), pa9 = Pa9(pa);
  const Procedimento_Ref* p = Procedimento(cmp, pa);
  // From 201008, BPA-C records with no occupation typed pass when the procedure's PA_EXIGCBO is
  // "N". The instrument must be exactly "BPC" for this to apply.
  if (p && texto::Trim(instrumento) == "BPC" && cmp >= "201008" && cbo_t.empty() && p->exigcbo == "N") return 0;
  if (cmp < "200809") return 0;
  // Same choice of look-up competence as Exige_Servico, here driven by emu_anterior.
  const std::string c = carga_.emu_anterior ? cmp : mvm;
  // When the services check passed and the procedure demands services, the occupation checks are
  // skipped.
  if (servico_ok && !Servicos_Exigidos(c, pa9).empty()) return 0;
  // Procedures starting with "0604" are not checked in 201306 and 201307.
  if (cmp >= "201306" && cmp <= "201307" && pa9.rfind("0604", 0) == 0) return 0;
  const bool quatro = cmp == "200809";  // that month an equal family (first 4 characters) is enough
  auto igual = [&](const std::string& a, const std::string& b) {
    return quatro ? a.substr(0, 4) == b.substr(0, 4) : a == b;
  };
  // Bit 1: the unit has occupations and the procedure lists allowed ones, but none of them match;
  // this uses competence c. Bit 2: the typed six-character occupation is not among the unit's at
  // cmp. Bit 4: it is not among the procedure's allowed ones at cmp. Critica_PRD turns each bit
  // into its own message.
  int r = 0;
  const auto& permitidos = CBOs_Procedimento(c, pa9);
  const auto& da_ups = CBOs_UPS(ups, c);
  // An empty list on either side skips bit 1.
  if (!permitidos.empty() && !da_ups.empty()) {
    bool achou = false;
    for (const auto& u : da_ups)
      for (const auto& x : permitidos) achou = achou || igual(u, x);
    if (!achou) r += 1;
  }
  // A typed occupation of any length other than six skips bits 2 and 4.
  if (cbo_t.size() == 6) {
    if (!CBOs_UPS(ups, cmp).count(cbo_t)) r += 2;
    const auto& do_mes = CBOs_Procedimento(cmp, pa9);
    bool achou = false;
    // In 200809 a typed "223110" matches an allowed "223105", because both start with "2231".
    for (const auto& x : do_mes) achou = achou || igual(cbo_t, x);
    if (!do_mes.empty() && !achou) r += 4;
  }
  return r;
}

bool Verificacao::Exige_Habilitacao(const std::string& pa, const std::string& ups, const std::string& cmp) {
  // The span from 200807 to 200812, compared as text.
  const bool janela = cmp > "200806" && cmp < "200901";
  const std::string pa_t = texto::Trim(pa);
  // In that span the six listed procedures always pass. The required habilitations 0503 and 0504
  // are also dropped below.
  if (janela && Um_De(pa_t, {"0405040024", "0405040083", "0405040091", "0405040148", "0405040156", "0405040164"}))
    return true;
  // This look-up is not cached: every call runs this query, plus one query per required
  // habilitation in the authorisation fallback.
  auto& q = (*q_)("select PAHA_GRP, PAHA_HA from S_PAHA where PAHA_CMP = :cmp and PAHA_PA = :pa order by PAHA_GRP, PAHA_HA");
  q.Param("cmp", cmp);
  q.Param("pa", Pa9(pa));
  std::vector<std::pair<std::string, std::string>> exigidas;
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    std::string ha = Tt(q, "PAHA_HA");
    if (janela && (ha == "0503" || ha == "0504")) continue;
    exigidas.emplace_back(Tt(q, "PAHA_GRP"), ha);
  }
  q.Fecha();
  // A procedure with no required habilitation left passes.
  if (exigidas.empty()) return true;
  const std::string ups7 = texto::Trim(ups).substr(0, 7);
  bool tem = false;
  // Groups are examined only when the unit holds at least one habilitation, of any code, that is
  // valid at cmp.
  for (const auto& h : Habilitacoes_UPS(ups7)) tem = tem || (h[1] <= cmp && cmp <= h[2]);
  if (tem) {
    std::map<std::string, bool> grupo_completo;
    // Required habilitations with the same PAHA_GRP form a group, and the procedure passes when
    // every habilitation of some group is valid for the unit. A unit holding only 0501 fails a
    // group (0501, 0502) but passes a group (0501).
    for (const auto& [grp, ha] : exigidas) {
      auto [it, novo] = grupo_completo.emplace(grp, true);
      it->second = it->second && Habilitacao_Valida(ups7, ha, cmp);
    }
    for (const auto& [grp, completo] : grupo_completo)
      if (completo) return true;
  }
  // Authorisations of the unit stand in for a missing habilitation.
  auto& a = (*q_)(
      "select first 1 UPSAUT_HA from S_UPSAUT where UPSAUT_UPS = :parametro0 and UPSAUT_INI <= :cmp and "
      "UPSAUT_FIM >= :cmp and UPSAUT_HA = :ha");
  // A single required habilitation authorised for the unit in S_UPSAUT at cmp passes, whatever its
  // group. This query takes the first six characters of the unit, while the habilitation look-ups
  // take seven.
  for (const auto& e : exigidas) {
    a.Param("parametro0", texto::Trim(ups).substr(0, 6));
    a.Param("cmp", cmp);
    a.Param("ha", e.second);
    a.Abre();
    const bool achou = !a.Eof();
    a.Fecha();
    if (achou) return true;
  }
  return false;
}

double Verificacao::Incremento_Informado(const std::string& cmp, const std::string& pa, const std::string& ha1,
                                         const std::string& ha2) {
  const std::string h1 = texto::Trim(ha1), h2 = texto::Trim(ha2);
  double fator = 1;
  for (const auto& [ha, in] : Incrementos(cmp, Pa9(pa)))
    if (ha == h1 || ha == h2) fator = Quatro_Casas(fator * (in > 0 ? 1 + in / 100 : 1));
  // With no matching row the factor stays 1 and the result is 0.
  return Quatro_Casas((fator - 1) * 100);
}

double Verificacao::Incremento_Calculado(const std::string& pa, const std::string& ups, const std::string& cmp) {
  double urgencia = 0, outros = 0;
  // Only increments of habilitations the unit holds at cmp count. The largest urgency increment
  // (2701–2703) and the largest other one are kept; a negative value never beats the starting 0.
  for (const auto& [ha, in] : Incrementos(cmp, Pa9(pa))) {
    if (!Habilitacao_Valida(ups, ha, cmp)) continue;
    double& m = Um_De(ha, {"2701", "2702", "2703"}) ? urgencia : outros;
    if (in > m) m = in;
  }
  if (urgencia == 0 && outros == 0) return 0;
  // The two maxima are combined by multiplying: urgency 20 and other 10 give 1.32, so 32, the same
  // figure Incremento_Informado yields when both codes are informed.
  const double f = Quatro_Casas((1 + urgencia / 100) * (1 + outros / 100));
  return Quatro_Casas((f - 1) * 100);
}

bool Verificacao::Regra_Condicionada(const std::string& cmp, const std::string& pa, const std::string& regra) {
  // Caches both hits and misses per competence, procedure and rule.
  const std::string chave = cmp + "|" + Pa9(pa) + "|" + regra;
  auto it = regra_.find(chave);
  if (it != regra_.end()) return it->second;
  auto& q = (*q_)("select first 1 REG_REGRA from S_PAREGR where REG_CMP = :cmp and REG_PA = :pa and REG_REGRA = :regra");
  q.Param("cmp", cmp);
  q.Param("pa", Pa9(pa));
  q.Param("regra", regra);
  q.Abre();
  const bool achou = !q.Eof();
  q.Fecha();
  return regra_[chave] = achou;
}

// Returns true when the code is missing, the reverse sense of the other look-ups here.
bool Verificacao::CID_Inexistente(const std::string& cid, const std::string& cmp) {
  const std::string c = texto::Trim(cid);
  const bool vigencia = cmp > "201605";
  // After 201605 the code must be valid at the competence, so the key carries the competence. For
  // earlier competences the key's competence part is empty, and one entry serves all of them.
  const std::string chave = (vigencia ? cmp : std::string()) + "|" + c;
  auto it = cid_.find(chave);
  if (it != cid_.end()) return it->second;
  auto& q = vigencia ? (*q_)("select first 1 CD_COD from S_CID where CD_COD = :cid and CMP_INI <= :cmp and CMP_FIM >= :cmp")
                     : (*q_)("select first 1 CD_COD from S_CID where CD_COD = :cid");
  q.Param("cid", c);
  if (vigencia) q.Param("cmp", cmp);
  q.Abre();
  const bool inexistente = q.Eof();
  q.Fecha();
  return cid_[chave] = inexistente;
}

// True when S_PACID lists the CID for the procedure at the competence; misses are cached too.
bool Verificacao::CID_do_Procedimento(const std::string& cid, const std::string& pa, const std::string& cmp) {
  const std::string chave = cmp + "|" + Pa9(pa) + "|" + texto::Trim(cid);
  auto it = pacid_.find(chave);
  if (it != pacid_.end()) return it->second;
  auto& q = (*q_)("select first 1 PACID_CID from S_PACID where PACID_PA = :pa and PACID_CMP = :cmp and PACID_CID = :cid");
  q.Param("pa", Pa9(pa));
  q.Param("cmp", cmp);
  q.Param("cid", texto::Trim(cid));
  q.Abre();
  const bool achou = !q.Eof();
  q.Fecha();
  return pacid_[chave] = achou;
}

bool Verificacao::APAC_Cadastrada(const std::string& ups, const std::string& cmp, const std::string& apac,
                                  const std::string& mvm) {
  try {
    auto& q = (*q_)(
        "select APA_TPAPAC from S_APA where APA_CMP = :cmp and APA_MVM = :mvm and APA_UID = :ups and APA_NUM = :num");
    q.Param("cmp", cmp);
    q.Param("mvm", mvm);
    q.Param("ups", ups);
    q.Param("num", apac);
    bool achou = false;
    // Rows of type "4" are skipped. The first row of any other type ends the scan with true.
    for (q.Abre(); !q.Eof() && !achou; q.Proximo()) achou = Tt(q, "APA_TPAPAC") != "4";
    q.Fecha();
    return achou;
  } catch (const std::exception& e) {
    Mensagem("Erro:2127 - Erro ao verificar se a APAC " + apac + " existe na TB_APA " + e.what());
    return false;
  }
}

bool Verificacao::Equipe_AD_Valida(const std::string& pa, const std::string& ups, const std::string& cmp,
                                   const std::string& ine, const std::string& equipe, const std::string& cns,
                                   const std::string& cbo) {
  (void)pa;
  (void)ups;
  // After 201507 the team is found by its INE. Up to then, equipe holds the sequence in its first
  // eight characters and the area in the next four; the area is empty when the text is eight
  // characters or shorter.
  const bool por_ine = cmp > "201507";
  auto& q = por_ine ? (*q_)("select first 1 EQP_TP, EQP_CNES from S_EQUIPE where EQP_CMP = :cmp and EQP_INE = :ine")
                    : (*q_)("select first 1 EQP_TP, EQP_CNES from S_EQUIPE where EQP_CMP = :cmp and EQP_AREA = :area "
                            "and EQP_SEQ = :seq");
  q.Param("cmp", cmp);
  if (por_ine) {
    q.Param("ine", ine);
  } else {
    q.Param("area", equipe.size() > 8 ? equipe.substr(8, 4) : std::string());
    q.Param("seq", equipe.substr(0, 8));
  }
  q.Abre();
  // Only a team of type "23" is accepted. The professional's CNS with the trimmed occupation must
  // then be registered, in that competence, at the team's own CNES.
  if (q.Eof() || Tt(q, "EQP_TP") != "23") {
    q.Fecha();
    return false;
  }
  const std::string cnes = T(q, "EQP_CNES");
  q.Fecha();
  auto& p = (*q_)(
      "select first 1 PRF_CBO from S_UPSPRF where PRF_CMP = :cmp and PRF_CNES = :cnes and PRF_CNS = :cns and "
      "PRF_CBO = :cbo");
  p.Param("cmp", cmp);
  p.Param("cnes", cnes);
  p.Param("cns", cns);
  p.Param("cbo", texto::Trim(cbo));
  p.Abre();
  const bool achou = !p.Eof();
  p.Fecha();
  return achou;
}

bool Verificacao::Instrumento_Diferente(const std::string& ups, const std::string& pa, const std::string& cmp,
                                        const std::string& instrumento) {
  // True when the history holds a record of this unit, procedure prefix and competence registered
  // with a different instrument.
  auto& q = (*q_)(
      "select first 1 PRD_INSRG from S_PRDHST where PRD_UID = :ups and substring(PRD_PA from 1 for 9) = :pa and "
      "PRD_CMP = :cmp and PRD_INSRG <> :insrg");
  q.Param("ups", ups);
  q.Param("pa", Pa9(pa));
  q.Param("cmp", cmp);
  q.Param("insrg", instrumento);
  q.Abre();
  const bool achou = !q.Eof();
  q.Fecha();
  return achou;
}

bool Verificacao::Linha_Valida(const std::string& texto) {
  // Built once, on the first call, from the bytes of the literal, so every byte as the source
  // encoding stores it is marked valid. Any other byte makes the line fail.
  static const std::array<bool, 256> validos = [] {
    std::array<bool, 256> v{};
    const std::string s =
        " AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890-/*+.,()%#@!:;<>?\\{}[]"
        "áàãâäåÁÀÃÂÄÅéèêëÉÈÊËíìîïÍÌÎÏóòõôöÓÒÕÔÖúùûüÚÙÛÜçÇñÑÿŸ";
    for (unsigned char c : s) v[c] = true;
    return v;
  }();
  // An empty line passes.
  for (unsigned char c : texto)
    if (!validos[c]) return false;
  return true;
}

// ------------------------------------------------------------ phase 3

bool Verificacao::Critica_Fase_03(const std::string& r) {
  r_ = r;
  Linha("FASE 3: VERIFICANDO PRODUCAO AMBULATORIAL (PRD/DPG)");
  Linha(" ");
  Linha("        VERIFICANDO PRODUÇÃO AMBULATORIAL (PRD)");
  Linha(" ");
  // max serves both as the progress bound and as the printed count of verified records.
  const long long max = Conta("select count(*) from S_PRD");
  long long total = 0, com_erro = 0;
  Critica_PRD(r, total, com_erro, max);
  Linha("        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:" + std::to_string(max));
  Linha("        TOTAL REGISTROS PRODUÇÃO (PRD) COM ERRO   :" + std::to_string(com_erro));
  Linha(" ");
  Linha(" ");
  Critica_DPG(r);
  return !erro_[3];
}

void Verificacao::Critica_PRD(const std::string& r, long long& total, long long& com_erro, long long max) {
  r_ = r;
  std::vector<std::string> unidades;
  {
    // The units are read first, so that each unit's records are checked with freshly emptied
    // per-unit caches. The parameterised query below is reopened once per unit.
    auto& u = (*q_)("Select distinct prd_uid from S_PRD\nOrder By PRD_UID");
    for (u.Abre(); !u.Eof(); u.Proximo()) unidades.push_back(u[0].Texto());
    u.Fecha();
  }
  auto& q = (*q_)("Select * from S_PRD\nWhere PRD_UID = :CNES\nOrder By PRD_UID,PRD_CMP,PRD_FLH,PRD_SEQ,PRD_PA");
  for (const auto& unidade : unidades) {
    Libera_Memoria();
    Esquece_Unidade();
    q.Param("CNES", unidade);
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      const std::string ups = T(q, "PRD_UID"), cmp = Tt(q, "PRD_CMP"), mvm = Tt(q, "PRD_MVM"), pa = Tt(q, "PRD_PA");
      const std::string apanum = Tt(q, "PRD_APANUM"), cnsmed = Tt(q, "PRD_CNSMED"), cbo = T(q, "PRD_CBO");
      const std::string insrg = Tt(q, "PRD_INSRG"), flqt = Tt(q, "PRD_FLQT");
      // An APAC number makes the record APAC; failing that, a medical CNS makes it BPA-I, and
      // neither makes it BPA-C. Exactly one of the three flags is true.
      const bool apac = !apanum.empty(), bpc = apanum.empty() && cnsmed.empty(), bpi = apanum.empty() && !cnsmed.empty();
      const std::string descricao = "Competencia: " + T(q, "PRD_CMP") + " - CNES: " + ups + " - Proc: " + T(q, "PRD_PA") +
                                    " - CBO: " + cbo + " - Folha: " + T(q, "PRD_FLH") + " - SEQ: " + T(q, "PRD_SEQ") +
                                    " - APAC: " + T(q, "PRD_APANUM") + " - CNS MED: " + T(q, "PRD_CNSMED");
      Registro_Erro rec(*this, 3, "S_PRD", T(q, "check_sum"), descricao);
      // Only records whose PRD_FLQT is a single letter among K, L, M, N, O, R, S and T run checks
      // 1 to 14. Every record runs check 15.
      const bool aceito = flqt.size() == 1 && std::string("KLMNORST").find(flqt[0]) != std::string::npos;

      if (aceito) {
        const std::string tipo_registro = bpc ? "BPA-C - " : bpi ? "BPA-I - " : "APAC - ";
        // 1
        if (!UPS_Cadastrada(ups)) rec.Erro("Estabelecimento não Cadastrado");
        // 2
        bool servico_ok = true;
        if (!Exige_Servico(pa, ups, cmp, mvm)) {
          rec.Erro("Procedimento exige serviço/classificação não cadastrado no estabelecimento");
          servico_ok = false;
        }
        // 3
        std::string instrumento;
        // Before 201204 the instrument is "BPAC" for BPA-C and empty otherwise. From 201204, a
        // filled PRD_INSRG wins.
        if (cmp < "201204")
          instrumento = bpc ? "BPAC" : "";
        else
          instrumento = !insrg.empty() ? insrg : bpc ? "BPAC" : "";
        // 4
        int cbo_r = Confere_CBO(pa, ups, cmp, instrumento, servico_ok, mvm, cbo);
        // For the AD instrument, a valid home-care team clears every occupation error at once.
        if (cbo_r > 0 && texto::Trim(instrumento) == "AD" &&
            Equipe_AD_Valida(pa, ups, cmp, Tt(q, "PRD_INE"), T(q, "PRD_EQUIP"), cnsmed, cbo))
          cbo_r = 0;
        if (cbo_r & 1) rec.Erro("Procedimento exige CBO não cadastrado no estabelecimento");
        if (cbo_r & 2) rec.Erro("CBO digitado na produção não cadastrado no estabelecimento");
        if (cbo_r & 4) rec.Erro("CBO digitado na produção incompativel com procedimento");
        // 5
        if (!Exige_Habilitacao(pa, ups, cmp)) rec.Erro("Procedimento exige habilitação não cadastrada no estabelecimento");
        // 6
        {
          const double informado = Incremento_Informado(cmp, pa, Tt(q, "PRD_INCOUT"), Tt(q, "PRD_INCURG"));
          double calculado = Incremento_Calculado(pa, ups, cmp);
          // Under rule 0004, a unit holding habilitation 0203 gets an expected increment of zero
          // unless its main CID is one of the four listed.
          if (Regra_Condicionada(cmp, pa, "0004") && Habilitacao_Valida(ups, "0203", cmp) &&
              !Um_De(Tt(q, "PRD_CIDPRI"), {"E660", "E662", "E668", "E669"}))
            calculado = 0;
          // Under rule 0002 the informed increment is accepted unless the financing type is "3".
          if (Regra_Condicionada(cmp, pa, "0002") && Tt(q, "PRD_TPFIN") != "3") calculado = informado;
          // Compared at four-decimal resolution, so 32.00004 and 32 count as equal.
          if (Em_Decimos_De_Milesimo(informado) != Em_Decimos_De_Milesimo(calculado))
            rec.Erro("Incremento (" + Texto_Numero(informado) + ") Inválido para Procedimento, CALC (" +
                     Texto_Numero(calculado) + ")");
        }
        // 7
        const long long idade = q["PRD_IDADE"].Inteiro();
        // From 201312, patients aged 50 to 69 on a procedure under rule 0005 must have rubric
        // 040046.
        if (cmp >= "201312" && idade >= 50 && idade <= 69 && Regra_Condicionada(cmp, pa, "0005") &&
            Tt(q, "PRD_RUB") != "040046")
          rec.Erro("Erro, Regra condicionada 0005, Procedimento (" + pa + ") Inválido para rubrica, (" + T(q, "PRD_RUB") +
                       ")",
                   descricao + "- Rubrica:" + T(q, "PRD_RUB"));
        // 8
        if (mvm.empty())
          rec.Erro("Campo Movimento (PRD_MVM) não pode estar em vazio");
        else if (mvm != cmp_)
          rec.Erro("Campo Movimento (" + mvm + ") não pode ser diferente de " + cmp_);
        // A blank competence, complexity or rubric each adds its own message.
        if (cmp.empty()) rec.Erro("Campo competencia não pode estar em branco");
        if (Tt(q, "PRD_CPX").empty()) rec.Erro("Campo complexidade não pode estar em branco");
        if (Tt(q, "PRD_RUB").empty()) rec.Erro("Campo Tipo e Sub-tipo de Financiamento (RUBRICA) não pode estar em branco");
        // 9
        const std::string cidpri = Tt(q, "PRD_CIDPRI"), cidsec = Tt(q, "PRD_CIDSEC"), cidcas = Tt(q, "PRD_CIDCAS");
        if (apac && !cidpri.empty() && CID_Inexistente(cidpri, cmp))
          rec.Erro("Codigo CID Principal (" + cidpri + ") inexistente (APAC)");
        // For a record with a medical CNS, the main CID is checked only when S_PACID lists it for
        // the procedure.
        if (!cnsmed.empty() && !cidpri.empty() && CID_do_Procedimento(cidpri, pa, cmp) && CID_Inexistente(cidpri, cmp))
          rec.Erro("Codigo CID Principal (" + cidpri + ") inexistente (BPA-I)");
        if (!cidsec.empty() && CID_Inexistente(cidsec, cmp)) rec.Erro("Codigo CID Secundario (" + cidsec + ") inexistente");
        if (apac && !cidcas.empty() && CID_Inexistente(cidcas, cmp))
          rec.Erro("Codigo CID Causas Associadas (" + cidcas + ") inexistente (APAC)");
        // 10
        const long long qt_a = q["PRD_QT_A"].Inteiro();
        const double vl_a = q["PRD_VL_A"].Real();
        // A positive approved value with zero quantity is an error, and so is a negative quantity.
        // Zero quantity with zero value passes.
        if (qt_a == 0 && vl_a > 0)
          rec.Erro("Valor Aprovado (" + Texto_Numero(vl_a) + ") Inválido para Quantidade Aprovada (" +
                   std::to_string(qt_a) + ")");
        if (qt_a < 0)
          rec.Erro("Quantidade Aprovada (" + std::to_string(qt_a) + ") invalida. Tem que ser maior ou igual a zero");
        // 11
        if (!Tipo_Prestador_Compativel(cmp, pa, Tipo_UPS(ups)))
          rec.Erro("Procedimento Incompativel com Tipo de Prestador");
        // 12
        const Procedimento_Ref* p = Procedimento(cmp, pa);
        // Without a procedure row, checks 13 and 14 are skipped.
        if (!p) {
          rec.Erro("Procedimento não encontrado na tabela de procedimentos");
        } else {
          // 13
          const std::string d_idade = tipo_registro + descricao;
          if (bpc) {
            // For BPA-C, a procedure that does not require an age (PA_IDEBPA not "S", or no
            // minimum) only needs an age from 0 to 110, or 999. Otherwise the age must lie within
            // the limits, a null maximum counting as 999; limits 18 to 999 accept 40 and reject
            // 17.
            if (p->idebpa != "S" || p->idademn == 999) {
              if (idade != 999 && (idade < 0 || idade > 110))
                rec.Erro("Idade (" + std::to_string(idade) + ") invalida para procedimento que não exige idade", d_idade);
            } else if (idade < p->idademn || idade > p->idademx) {
              rec.Erro("Idade (" + std::to_string(idade) + ") incompativel com procedimento", d_idade);
            }
          } else if (p->idademn != 999 && (idade < p->idademn || idade > p->idademx)) {
            // For BPA-I and APAC, the limits apply only when the minimum is defined.
            rec.Erro("Idade (" + std::to_string(idade) + ") incompativel com procedimento (tem que estar entre " +
                         std::to_string(p->idademn) + " e " + std::to_string(p->idademx) + ")",
                     d_idade);
          }
          // 14
          const std::string& doc = p->doc;
          // This procedure in 200810 skips the BPA-I instrument check.
          const bool excecao = Pa9(pa) == "020101056" && cmp == "200810";
          const std::string e_bpc = "Instrumento de Registro (BPA-C) incompativel com procedimento";
          const std::string e_bpi = "Instrumento de Registro (BPA-I) incompativel com procedimento";
          const std::string e_apa = "Instrumento de Registro (APAC) incompativel com procedimento";
          // Only APAC records are looked up, by unit, competence, number and movement.
          auto apac_lookup = [&](const std::string& d) {
            if (apac && !APAC_Cadastrada(ups, cmp, apanum, mvm))
              rec.Erro("APAC (" + apanum + ") não encontrada no cadastro de APAC", d);
          };
          auto portaria = [&](const std::string& instr, const std::string& d) {
            // Up to 201401, unless the document code is "E" or rule 0001 applies, the unit must
            // register the procedure with one instrument throughout the competence; S_PRDHST is
            // searched for any other instrument.
            if (cmp <= "201401" && doc != "E" && !Regra_Condicionada(cmp, pa, "0001") &&
                Instrumento_Diferente(ups, pa, cmp, instr))
              rec.Erro(
                  "A portaria Nº 1.362 no Art. 2º O Estabelecimento deverá registrar os procedimentos utilizando um "
                  "mesmo instrumento de registro durante a competência.",
                  d);
          };
          // Before 201204 the record's own kind picks the checks, with narrower document code
          // sets. From 201204 PRD_INSRG picks the branch, and the BPI and APA branches test the
          // document code whatever the record kind. Any other instrument gets no check here.
          if (cmp < "201204") {
            const std::string d = tipo_registro + descricao;
            if (bpc && !Um_De(doc, {"0", "4"})) rec.Erro(e_bpc, d);
            if (bpi && !Um_De(doc, {"1", "2"}) && !excecao) rec.Erro(e_bpi, d);
            if (apac && !Um_De(doc, {"2", "3", "4"})) rec.Erro(e_apa, d);
            apac_lookup(d);
          } else if (insrg == "BPC") {
            const std::string d = "BPA-C - " + descricao;
            if (bpc && !Um_De(doc, {"0", "4", "6", "B", "C", "D", "E"})) rec.Erro(e_bpc, d);
            portaria("BPC", d);
          } else if (insrg == "BPI") {
            const std::string d = "BPA-I - " + descricao;
            if (!Um_De(doc, {"1", "2", "7", "9", "B", "C", "D", "E"}) && !excecao) rec.Erro(e_bpi, d);
            portaria("BPI", d);
          } else if (insrg == "APA") {
            const std::string d = "APAC - " + descricao;
            if (!Um_De(doc, {"2", "3", "4", "8", "9", "D", "E"})) rec.Erro(e_apa, d);
            apac_lookup(d);
          } else if (insrg == "PSI") {
            if (doc != "A") rec.Erro("Instrumento de Registro (PSI) incompativel com procedimento", "PSI - " + descricao);
          } else if (insrg == "AD") {
            if (!Um_De(doc, {"5", "6", "7", "9", "C", "E"}))
              rec.Erro("Instrumento de Registro (AD) incompativel com procedimento", "AD - " + descricao);
          }
        }
      }
      // 15, every record
      std::string linha = ups + T(q, "PRD_CMP") + T(q, "PRD_PA") + T(q, "PRD_FLH") + T(q, "PRD_SEQ") + cbo +
                          T(q, "PRD_APANUM") + T(q, "PRD_TPFIN") + T(q, "PRD_RC") + T(q, "PRD_CIDPRI") +
                          T(q, "PRD_CIDSEC") + T(q, "PRD_CIDCAS") + T(q, "PRD_INCOUT") + T(q, "PRD_INCURG") +
                          T(q, "PRD_FLPA") + T(q, "PRD_FLCBO") + T(q, "PRD_FLCA") + T(q, "PRD_FLIDA") +
                          T(q, "PRD_FLQT") + T(q, "PRD_FLER");
      // The raw fields are joined untrimmed and only the whole line is trimmed, so blanks between
      // fields stay in the line; Linha_Valida accepts them.
      linha = texto::Trim(linha);
      if (!Linha_Valida(linha))
        rec.Erro("Linha de Cobrança (" + linha + ") com caracter diferente de letra ou número");
      // A record counts once, however many errors it collected.
      if (rec.Fecha()) ++com_erro;
      Status(3, "1/2: ", total, max, com_erro);
    }
    q.Fecha();
  }
}

void Verificacao::Critica_DPG(const std::string& r) {
  r_ = r;
  Linha("        VERIFICANDO PRODUÇÃO AMBULATORIAL (DPG)");
  Linha(" ");
  const long long max = Conta("select count(*) from S_DPG");
  long long total = 0, erros = 0;
  // With an empty S_DPG the query is skipped, but the zero totals are still printed.
  if (max > 0) {
    auto& q = (*q_)("Select * from S_DPG\nOrder By DPG_UID,DPG_CMP,DPG_FLH,DPG_SEQ,DPG_PA");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      const std::string ups = T(q, "DPG_UID"), cmp = Tt(q, "DPG_CMP"), pa = Tt(q, "DPG_PA");
      Registro_Erro rec(*this, 3, "S_DPG", T(q, "check_sum"),
                        "Competencia: " + T(q, "DPG_CMP") + " - CNES: " + ups + " - Proc: " + pa.substr(0, 9) +
                            " - Folha: " + T(q, "DPG_FLH") + " - SEQ: " + T(q, "DPG_SEQ"));
      // These three checks reuse the look-ups already cached during the PRD pass.
      if (!UPS_Cadastrada(ups)) rec.Erro("Estabelecimento não Cadastrado");
      if (!Tipo_Prestador_Compativel(cmp, pa, Tipo_UPS(ups)))
        rec.Erro("Procedimento Incompativel com Tipo de Prestador");
      if (!Procedimento(cmp, pa)) rec.Erro("Procedimento não encontrado na tabela de procedimentos");
      if (rec.Fecha()) ++erros;
      Status(3, "2/2: ", total, max, erros);
    }
    q.Fecha();
  }
  Linha("        TOTAL REGISTROS PRODUÇÃO (DPG) VERIFICADOS:" + std::to_string(max));
  Linha("        TOTAL REGISTROS PRODUÇÃO (DPG) COM ERRO   :" + std::to_string(erros));
  Linha(" ");
  Linha(" ");
}

}  // namespace talmir
