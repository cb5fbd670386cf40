// The verification run on a kit built from generated reference files and a
// generated month loaded through the load driver: each rule of the first
// three phases on a month changed to break it, the report conventions, the
// summary, the error list and the control row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "amostra.h"
#include "atualiza_banco.h"
#include "apoio_carga.h"
#include "banco_teste.h"
#include "carga_juv.h"
#include "estado.h"
#include "inicio.h"
#include "kit.h"
#include "rotinas.h"
#include "texto.h"
#include "verificacao.h"

namespace fs = std::filesystem;

namespace {

using teste::Linhas;
using teste::Casa;

using talmir::Carga_DBF_JUV;
using talmir::Resultado_Carga;
using talmir::Verificacao;

// The identification line and the description line next to each other, then
// every error line of the list inside that record's block (before its "  "),
// and none of the lines of fora in it.
bool Tem_Bloco(const std::vector<std::string>& r, const std::vector<std::string>& bloco,
               const std::vector<std::string>& fora = {}) {
  // Looks at every pair of neighbouring report lines. The test is i + 1 < r.size() and not i <
  // r.size() - 1, so an empty report skips the loop instead of wrapping the unsigned subtraction.
  // bloco must hold at least two entries because bloco[0] and bloco[1] are read without a check;
  // the main test sends one-entry blocks to Tem_Linha instead.
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    // The identification and description patterns must match two consecutive lines; any other pair
    // is skipped.
    if (!Casa(r[i], bloco[0]) || !Casa(r[i + 1], bloco[1])) continue;
    // k is the index of the next error pattern still to find. It starts at 2 because entries 0 and
    // 1 are the two anchors just matched.
    std::size_t k = 2;
    bool limpo = true;
    // The record's block runs from the line after the description to the first line that is
    // exactly two blanks, or to the end of the report. Error lines of later records are never
    // counted for this one.
    for (std::size_t j = i + 2; j < r.size() && r[j] != "  "; ++j) {
      // Patterns are found in order, and each report line can advance k only once. For example,
      // with error patterns E1, E2, E3 and a block that reads E1, E3, E2, k goes 2→3 on E1, stays
      // on E3 and goes 3→4 on E2. k ends at 4, not 5, so that candidate fails.
      if (k < bloco.size() && Casa(r[j], bloco[k])) ++k;
      // Every block line is tested against every forbidden pattern, including lines that also
      // matched an error pattern. A single hit spoils this candidate, but the scan still runs to
      // the block's end.
      for (const auto& f : fora) limpo = limpo && !Casa(r[j], f);
    }
    // Both conditions are needed: all error patterns were seen and no forbidden line was met. A
    // failing candidate does not end the search, so a later pair with the same anchors can still
    // succeed.
    if (k == bloco.size() && limpo) return true;
  }
  // No anchored pair satisfied both conditions. An empty report also ends here.
  return false;
}

// Whole-report search with the same pattern matcher as Tem_Bloco. It has no block boundaries, so
// it suits totals and the generator's single-line faults.
bool Tem_Linha(const std::vector<std::string>& r, const std::string& l) {
  for (const auto& x : r)
    if (Casa(x, l)) return true;
  return false;
}

// Fixture for the verification tests. Carrega leaves a month loaded in the kit's database, and the
// tests then build Verificacao objects on the kept load driver.
class Verifica : public teste::Base_Com_Kit {
 protected:
  // Generates the month (with generator faults) and loads it; the load's
  // own verification hook stays empty unless asked for.
  void Carrega(std::set<std::string> falhas = {}, bool verifica = false) {
    // The JUV folder is wiped before generating. RodadaComErros loads twice, and the second month
    // must not pick up files left by the first.
    fs::remove_all(juv);
    amostra::Opcoes o;
    // The phase 3 totals the cases expect, "VERIFICADOS:60", are for a month generated with this
    // record count.
    o.registros = 60;
    // The set is taken by value so it can be moved into the options. The names select generator
    // faults such as "ups_municipio".
    o.falhas = std::move(falhas);
    amostra::Gera_Processado(juv, o);
    carga = std::make_unique<Carga_DBF_JUV>(*dm, painel);
    // The hook has to be registered before the load runs. Only then is sb_carregaClick expected to
    // report Verificada, and only then is resultado set. Otherwise resultado stays null.
    if (verifica) resultado = talmir::Registra_Verificacao(*carga, *dm, painel);
    // Choosing the folder is what sets confirmar. ASSERT in a void helper only leaves Carrega,
    // which is why every caller wraps it in ASSERT_NO_FATAL_FAILURE.
    carga->DirectoryListBox1Click(juv);
    ASSERT_TRUE(carga->confirmar) << testing::PrintToString(carga->falhas);
    // One queued "yes" for the load's confirmation. If the result differs from the expected one,
    // every message shown is printed.
    mensagens.respostas = {true};
    ASSERT_EQ(carga->sb_carregaClick(), verifica ? Resultado_Carga::Verificada : Resultado_Carga::Carregada)
        << testing::PrintToString(mensagens.Textos());
  }

  // Names as the loader stored them, with their field's width.
  std::string Nomes(std::string s) {
    // Each token maps to a name read back from the database as the loader stored it, padding
    // included. Hardcoded names would miss that padding. {M1} takes whichever mantenedora the
    // query returns first.
    const std::pair<const char*, std::string> nomes[] = {
        {"{N1}", Valor("select UPS_NMFN from S_UPS where UPS_ID = '2400017'")},
        {"{N2}", Valor("select UPS_NMFN from S_UPS where UPS_ID = '2400024'")},
        {"{M1}", Valor("select first 1 MNT_RZSC from S_MNT")}};
    // Every occurrence of each token is replaced. The search restarts from the start of the string
    // after each replacement.
    for (const auto& [k, v] : nomes)
      for (auto p = s.find(k); p != std::string::npos; p = s.find(k)) s.replace(p, std::string(k).size(), v);
    return s;
  }

  // The verification report sits in the state folder, named after gestor 230440, the gestor of the
  // generated month.
  std::vector<std::string> Relatorio() { return Linhas(talmir::Estado().pasta + "TLM_230440.TXT"); }

  // Kept for the whole test: the Verificacao objects and the hook calls use this driver after
  // Carrega returns.
  std::unique_ptr<Carga_DBF_JUV> carga;
  // Set only by a Carrega that asked for verification, and replaced by every such call.
  std::shared_ptr<talmir::Resultado_Verificacao> resultado;
};

// One rule check. When bloco has a single entry, the case only requires that line to appear
// anywhere, usually a total that proves nothing was flagged. The phase is then not required to
// fail.
struct Caso {
  const char* nome;
  // 1 and 2 select those phases; any other value runs phase 3.
  int fase;
  std::vector<std::string> sql;        // changes to the loaded month, undone after the case
  std::vector<std::string> bloco;      // identification, description, error lines
  std::vector<std::string> ausentes = {};  // lines that must not appear
  std::vector<std::string> fora = {};      // lines that must not appear in the block
};

// The BPA-C record the production cases change: first unit, sheet 201, line 01.
const std::string kAlvo = " where PRD_UID = '2400017' and PRD_FLH = '201' and PRD_SEQ = '01'";
// Gives the target record known values: procedure 0301010016 and CBO 225125. Phase 3 cases start
// with it so their expected descriptions do not depend on what the generator put there. The rule
// tables in those cases use the nine-digit code 030101001.
const std::string kFixaAlvo = "update S_PRD set PRD_PA = '0301010016', PRD_CBO = '225125'" + kAlvo;
// Texts keep the width the loader stored them with (the APAC number 13, the card 15).
std::string Desc(const std::string& uid, const std::string& pa, const std::string& cbo, const std::string& cmp = "201512",
                 const std::string& seq = "01") {
  // Builds the description line of a sheet-201 record. For example, Desc("9999999", "0301010016",
  // "225125") gives "Competencia: 201512 - CNES: 9999999 - Proc: 0301010016 - CBO: 225125 - Folha:
  // 201 - SEQ: 01 - APAC: " followed by 13 blanks, " - CNS MED: " and 15 blanks.
  return "Competencia: " + cmp + " - CNES: " + uid + " - Proc: " + pa + " - CBO: " + cbo +
         " - Folha: 201 - SEQ: " + seq + " - APAC: " + std::string(13, ' ') + " - CNS MED: " + std::string(15, ' ');
}
// The target record's description after kFixaAlvo.
const std::string kDescAlvo = Desc("2400017", "0301010016", "225125");
// The record number is a wildcard because the target's position in S_PRD is not fixed.
const std::string kIdAlvo = "Tabela: S_PRD - Registro: *";
// The AD form: the instrument prefix and a filled card number. The case with the team uses
// substr(5) to drop the five characters "AD - " and keep the bare description.
const std::string kDescAD = "AD - Competencia: 201512 - CNES: 2400017 - Proc: 0301010016 - CBO: 225125 - Folha: 201 - "
                            "SEQ: 01 - APAC: " + std::string(13, ' ') + " - CNS MED: 700000000000001";
// Removes procedure 030101001's service requirements. The CBO and AD cases use it together with
// kFixaAlvo.
const std::string kSemServicos = "delete from S_PASRV where PASRV_PA = '030101001'";
// The first APAC (sheet 601) and the first BPA-I (sheet 001) of the first unit.
const std::string kApac = " where PRD_UID = '2400017' and PRD_FLH = '601' and PRD_SEQ = '01'";
// Sets the first APAC record's procedure to 0304020010, as kDescApac expects. Its APAC number
// 2315000000012 is the one the "APAC nao cadastrada" case deletes from S_APA.
const std::string kFixaApac = "update S_PRD set PRD_PA = '0304020010'" + kApac;
const std::string kDescApac =
    "Competencia: 201512 - CNES: 2400017 - Proc: 0304020010 - CBO: 225125 - Folha: 601 - SEQ: 01 - APAC: "
    "2315000000012 - CNS MED: *";
const std::string kBpi = " where PRD_UID = '2400017' and PRD_FLH = '001' and PRD_SEQ = '01'";
// Gives the first BPA-I record a known procedure and CBO, matching kDescBpi. The card is left as a
// wildcard there.
const std::string kFixaBpi = "update S_PRD set PRD_PA = '0211020017', PRD_CBO = '223505'" + kBpi;
const std::string kDescBpi = "Competencia: 201512 - CNES: 2400017 - Proc: 0211020017 - CBO: 223505 - Folha: 001 - SEQ: 01 - APAC: " +
                             std::string(13, ' ') + " - CNS MED: *";
// Picks one programming row, the unit's smallest programmed procedure, through a subquery. No case
// then needs to know the generated codes.
const std::string kIpu =
    " where IPU_UID = '2400017' and IPU_PA = (select min(IPU_PA) from S_IPU where IPU_UID = '2400017')";
// The same subquery used as a value, so the S_PA and S_PATP changes hit the very procedure that
// kIpu selects.
const std::string kPaIpu = "(select min(IPU_PA) from S_IPU where IPU_UID = '2400017')";

// The case table is built once and reused. The test copies each case before filling in names.
const std::vector<Caso>& Casos() {
  // A function-local static: built on the first call and kept for the rest of the program, so
  // returning a reference to it is valid.
  static const std::vector<Caso> v = {
      // ---------------------------------------------------------------- phase 1
      {"municipio da unidade", 1, {"update S_UPS set UPS_MN = '999999' where UPS_ID = '2400017'"},
       {"Tabela: S_UPS - Registro: 00000001", "CNES: 2400017 - {N1}", "Codigo Municipio (999999) invalido."}},
      {"unidade duplicada", 1,
       {"update S_UPS set UPS_ID = '2400017', UPS_NMFN = '{N1}' where UPS_ID = '2400024'"},
       {"Tabela: S_UPS - Registro: *", "CNES: 2400017 - {N1} Duplicado"}},
      {"cnes local", 1, {"update S_UPS set UPS_LOCNAC = '1' where UPS_ID = '2400017'"},
       {"Tabela: S_UPS - Registro: 00000001", "CNES: 2400017 - {N1}",
        "CNES: 2400017 - Codigo Municipio {N1} - Atenção o TXT do CNES é Local, não vai ser possível "
        "gerar o QXV para envio."}},
      {"mantenedora ausente", 1, {"update S_UPS set UPS_MNT = '99999999000100' where UPS_ID = '2400017'"},
       {"Tabela: S_UPS - Registro: 00000001", "CNES: 2400017 - {N1}",
        "Mantenedora 99999999000100 nao encontrada no cadastro de mantenedoras"}},
      {"mantenedora duplicada; UPS_MNT em branco pula as duas regras", 1,
       {"insert into S_MNT select * from S_MNT", "update S_UPS set UPS_MNT = '' where UPS_ID = '2400017'"},
       {"Tabela: S_UPS - Registro: 00000002", "CNES: 2400024 - {N2}",
        "Mantenedora 20000000000100 duplicada no cadastro de mantenedoras"},
       {"CNES: 2400017 - {N1}"}},
      {"mantenedora sem mantida", 1, {"update S_UPS set UPS_MNT = ''"},
       {"Tabela: S_MNT - Registro: 00000001", "Mantenedora: 20000000/0001-00 - {M1}",
        "Mantenedora sem Mantida no cadastro de Estabelecimentos"}},
      {"MNT_TPCC 2 sem mantida", 1, {"update S_UPS set UPS_MNT = ''", "update S_MNT set MNT_TPCC = '2'"},
       {"        TOTAL MANTENEDORAS COM ERROS  :0"}, {"Mantenedora sem Mantida no cadastro de Estabelecimentos"}},
      {"municipio da mantenedora", 1, {"update S_MNT set MNT_MN = '999999'"},
       {"Tabela: S_MNT - Registro: 00000001", "Mantenedora: 20000000/0001-00 - {M1}",
        "Codigo Municipio (999999) invalido."}},
      {"servico de unidade nao cadastrada; CMP-1 nao conta", 1,
       {"insert into S_SRV (SRV_UID, SRV_CMP, SRV_SR, SRV_CSF) values ('9999999', '201512', '135', '001')",
        "insert into S_SRV (SRV_UID, SRV_CMP, SRV_SR, SRV_CSF) values ('9999998', '201511', '135', '001')"},
       {"Tabela: S_SRV - Registro: ", "Estabelecimento: 9999999     Serviço: 135", "Estabelecimento não Cadastrado"},
       {"Estabelecimento: 9999998     Serviço: 135"}},
      {"CBO invalido", 1,
       {"insert into S_EMU (EMU_UID, EMU_CMP, EMU_EMA) values ('2400017', '201512', '999999')"},
       {"Tabela: S_EMU - Registro: ", "Estabelecimento: 2400017     CBO: 999999", "Codigo de CBO invalido"}},
      {"CBO invalido de unidade nao cadastrada conta duas vezes", 1,
       {"insert into S_EMU (EMU_UID, EMU_CMP, EMU_EMA) values ('9999999', '201512', '999998')"},
       {"Tabela: S_EMU - Registro: ", "Estabelecimento: 9999999     CBO: 999998", "Codigo de CBO invalido"},
       {}},
      // ---------------------------------------------------------------- phase 2
      {"procedimento programado invalido", 2, {"update S_IPU set IPU_PA = '030199999'" + kIpu},
       {"Tabela: S_IPU - Registro: *",
        "Financ:MAC - CNES: 2400017 - Proc: 030199999 - ERRO - Código do Procedimento não encontrado na tabela",
        "Código de Procedimento Invalido"}},
      {"programacao de unidade nao cadastrada com procedimento invalido", 2,
       {"update S_IPU set IPU_PA = '030199999', IPU_UID = '9999999'" + kIpu},
       {"Tabela: S_IPU - Registro: *",
        "Financ:MAC - CNES: 9999999 - Proc: 030199999 - ERRO - Código do Procedimento não encontrado na tabela",
        "Estabelecimento não Cadastrado", "Código de Procedimento Invalido"},
       {"Procedimento Incompativel com Tipo de Prestador"}},
      {"PCF na aba MAC", 2, {"update S_PA set PA_CTF = 'PCF' where PA_ID = " + kPaIpu},
       {"Tabela: S_IPU - Registro: *", "Financ:MAC - CNES: 2400017 - Proc: *",
        "Procedimento PAB não pode ser Orçado na ABA MAC"}},
      {"tipo de prestador na programacao", 2,
       {"insert into S_PATP (PATP_CMP, PATP_PA, PATP_TP) select '201512', " + kPaIpu + ", '99' from RDB$DATABASE"},
       {"Tabela: S_IPU - Registro: *", "Financ:MAC - CNES: 2400017 - Proc: *",
        "Procedimento Incompativel com Tipo de Prestador"}},
      // ---------------------------------------------------------------- phase 3
      {"1 unidade nao cadastrada", 3, {kFixaAlvo, "update S_PRD set PRD_UID = '9999999'" + kAlvo},
       {kIdAlvo, Desc("9999999", "0301010016", "225125"),
        "Estabelecimento não Cadastrado"}},
      {"2 servico exigido", 3, {kFixaAlvo, "delete from S_SRV where SRV_UID = '2400017'"},
       {kIdAlvo, kDescAlvo, "Procedimento exige serviço/classificação não cadastrado no estabelecimento"}},
      {"4 bits 1 e 2", 3,
       {kFixaAlvo, kSemServicos, "delete from S_EMU where EMU_UID = '2400017'",
        "insert into S_EMU (EMU_UID, EMU_CMP, EMU_EMA) values ('2400017', '201512', '999999')"},
       {kIdAlvo, kDescAlvo, "Procedimento exige CBO não cadastrado no estabelecimento",
        "CBO digitado na produção não cadastrado no estabelecimento"}},
      {"4 bit 2: 515105 fora da unidade", 3,
       {kFixaAlvo, kSemServicos, "update S_PRD set PRD_CBO = '515105'" + kAlvo,
        "delete from S_EMU where EMU_UID = '2400017' and EMU_EMA = '515105'"},
       {kIdAlvo, Desc("2400017", "0301010016", "515105"),
        "CBO digitado na produção não cadastrado no estabelecimento"},
       {"CBO digitado na produção incompativel com procedimento"}},
      {"4 bit 4", 3,
       {kFixaAlvo, kSemServicos, "delete from S_PACBO where PACBO_PA = '030101001' and PACBO_CBO = '225125'"},
       {kIdAlvo, kDescAlvo, "CBO digitado na produção incompativel com procedimento"}},
      {"4 CBO vazio nunca liga os bits 2 e 4", 3,
       {kFixaAlvo, kSemServicos, "update S_PRD set PRD_CBO = ''" + kAlvo,
        "delete from S_PACBO where PACBO_PA = '030101001' and PACBO_CBO = '225125'"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:60"},
       {Desc("2400017", "0301010016", "")}},
      {"5 habilitacao; autorizacao de outra unidade nao vale", 3,
       {kFixaAlvo,
        "insert into S_PAHA (PAHA_CMP, PAHA_PA, PAHA_GRP, PAHA_HA) values ('201512', '030101001', '0001', '0801')",
        "insert into S_UPSAUT (UPSAUT_UPS, UPSAUT_HA, UPSAUT_INI, UPSAUT_FIM) values ('240000', '0801', '200801', "
        "'209912')"},
       {kIdAlvo, kDescAlvo, "Procedimento exige habilitação não cadastrada no estabelecimento"}},
      {"5 grupo de habilitacoes que a unidade tem", 3,
       {kFixaAlvo,
        "insert into S_PAHA (PAHA_CMP, PAHA_PA, PAHA_GRP, PAHA_HA) values ('201512', '030101001', '0001', '0801')",
        "insert into S_PAHA (PAHA_CMP, PAHA_PA, PAHA_GRP, PAHA_HA) values ('201512', '030101001', '0002', '0601')"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:60"},
       {"Procedimento exige habilitação não cadastrada no estabelecimento"}},
      {"5 autorizacao da propria unidade", 3,
       {kFixaAlvo,
        "insert into S_PAHA (PAHA_CMP, PAHA_PA, PAHA_GRP, PAHA_HA) values ('201512', '030101001', '0001', '0801')",
        "insert into S_UPSAUT (UPSAUT_UPS, UPSAUT_HA, UPSAUT_INI, UPSAUT_FIM) values ('240001', '0801', '200801', "
        "'209912')"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:60"}, {kDescAlvo}},
      {"6 incremento 20% x 10% informado 32, calculado 10", 3,
       {kFixaAlvo, "update S_PRD set PRD_INCOUT = '0601', PRD_INCURG = '2701'" + kAlvo,
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '2701', 20)",
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '0601', 10)"},
       {kIdAlvo, kDescAlvo, "Incremento (32) Inválido para Procedimento, CALC (10)"}},
      {"6 incremento 32 informado e calculado", 3,
       {kFixaAlvo, "update S_PRD set PRD_INCOUT = '0601', PRD_INCURG = '2701'" + kAlvo,
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '2701', 20)",
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '0601', 10)",
        "insert into S_UPSHA (UPSHA_UPS, UPSHA_HA, UPSHA_INI, UPSHA_FIM) values ('2400017', '2701', '200801', '209912')"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:60"}, {kDescAlvo}},
      {"6 regra 0002 aceita o informado fora do FAEC", 3,
       {kFixaAlvo, "update S_PRD set PRD_INCOUT = '0601', PRD_INCURG = '2701'" + kAlvo,
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '2701', 20)",
        "insert into S_PAREGR (REG_CMP, REG_PA, REG_REGRA) values ('201512', '030101001', '0002')"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:60"}, {kDescAlvo}},
      {"6 regra 0004 com a habilitacao 0203 zera o calculado", 3,
       {kFixaAlvo, "update S_PRD set PRD_CIDPRI = 'E661', PRD_CIDSEC = 'X999'" + kAlvo,
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '2701', 20)",
        "insert into S_UPSHA (UPSHA_UPS, UPSHA_HA, UPSHA_INI, UPSHA_FIM) values ('2400017', '2701', '200801', '209912')",
        "insert into S_UPSHA (UPSHA_UPS, UPSHA_HA, UPSHA_INI, UPSHA_FIM) values ('2400017', '0203', '200801', '209912')",
        "insert into S_PAREGR (REG_CMP, REG_PA, REG_REGRA) values ('201512', '030101001', '0004')"},
       {kIdAlvo, kDescAlvo, "Codigo CID Secundario (*"}, {}, {"Incremento (*"}},
      {"6 regra 0004 com CID E660 mantem o calculado", 3,
       {kFixaAlvo, "update S_PRD set PRD_CIDPRI = 'E660', PRD_CIDSEC = 'X999'" + kAlvo,
        "insert into S_PAIN (PAIN_CMP, PAIN_PA, PAIN_HA, PAIN_IN) values ('201512', '030101001', '2701', 20)",
        "insert into S_UPSHA (UPSHA_UPS, UPSHA_HA, UPSHA_INI, UPSHA_FIM) values ('2400017', '2701', '200801', '209912')",
        "insert into S_UPSHA (UPSHA_UPS, UPSHA_HA, UPSHA_INI, UPSHA_FIM) values ('2400017', '0203', '200801', '209912')",
        "insert into S_PAREGR (REG_CMP, REG_PA, REG_REGRA) values ('201512', '030101001', '0004')"},
       {kIdAlvo, kDescAlvo, "Incremento (0) Inválido para Procedimento, CALC (20)"}},
      {"7 regra 0005", 3,
       {kFixaAlvo, "update S_PRD set PRD_IDADE = 55" + kAlvo,
        "insert into S_PAREGR (REG_CMP, REG_PA, REG_REGRA) values ('201512', '030101001', '0005')"},
       {kIdAlvo, kDescAlvo + "- Rubrica:060000",
        "Erro, Regra condicionada 0005, Procedimento (0301010016) Inválido para rubrica, (060000)"}},
      {"8 movimento, complexidade e rubrica", 3,
       {kFixaAlvo, "update S_PRD set PRD_MVM = '201511', PRD_CPX = '', PRD_RUB = ''" + kAlvo},
       {kIdAlvo, kDescAlvo, "Campo Movimento (201511) não pode ser diferente de 201512",
        "Campo complexidade não pode estar em branco",
        "Campo Tipo e Sub-tipo de Financiamento (RUBRICA) não pode estar em branco"}},
      {"8 movimento vazio", 3, {kFixaAlvo, "update S_PRD set PRD_MVM = ''" + kAlvo},
       {kIdAlvo, kDescAlvo, "Campo Movimento (PRD_MVM) não pode estar em vazio"}},
      {"9 CID secundario", 3, {kFixaAlvo, "update S_PRD set PRD_CIDSEC = 'X999'" + kAlvo},
       {kIdAlvo, kDescAlvo, "Codigo CID Secundario (X999) inexistente"}},
      {"9 CIDs da APAC", 3, {kFixaApac, "update S_PRD set PRD_CIDPRI = 'X999', PRD_CIDCAS = 'Y999'" + kApac},
       {"Tabela: S_PRD - Registro: *", kDescApac, "Codigo CID Principal (X999) inexistente (APAC)",
        "Codigo CID Causas Associadas (Y999) inexistente (APAC)"}},
      {"9 CID principal do BPA-I", 3,
       {kFixaBpi, "update S_PRD set PRD_CIDPRI = 'X999'" + kBpi,
        "insert into S_PACID (PACID_CMP, PACID_PA, PACID_CID, PACID_PRIN) values ('201512', '021102001', 'X999', 'S')"},
       {"Tabela: S_PRD - Registro: *", kDescBpi, "Codigo CID Principal (X999) inexistente (BPA-I)"}},
      {"10 valor sem quantidade", 3, {kFixaAlvo, "update S_PRD set PRD_QT_A = 0, PRD_VL_A = 12.5" + kAlvo},
       {kIdAlvo, kDescAlvo, "Valor Aprovado (12.5) Inválido para Quantidade Aprovada (0)"}},
      {"10 quantidade negativa", 3, {kFixaAlvo, "update S_PRD set PRD_QT_A = -1" + kAlvo},
       {kIdAlvo, kDescAlvo, "Quantidade Aprovada (-1) invalida. Tem que ser maior ou igual a zero"}},
      {"11 tipo de prestador", 3,
       {kFixaAlvo, "insert into S_PATP (PATP_CMP, PATP_PA, PATP_TP) values ('201512', '030101001', '99')"},
       {kIdAlvo, kDescAlvo, "Procedimento Incompativel com Tipo de Prestador"}},
      {"12 procedimento inexistente", 3, {kFixaAlvo, "update S_PRD set PRD_PA = '0301999990'" + kAlvo},
       {kIdAlvo, Desc("2400017", "0301999990", "225125"),
        "Procedimento não encontrado na tabela de procedimentos"}},
      {"13 BPA-C idade 120 sem exigir idade", 3, {kFixaAlvo, "update S_PRD set PRD_IDADE = 120" + kAlvo},
       {kIdAlvo, "BPA-C - " + kDescAlvo, "Idade (120) invalida para procedimento que não exige idade"}},
      {"13 BPA-C idade 999 e 45", 3,
       {kFixaAlvo, "update S_PRD set PRD_IDADE = 999" + kAlvo,
        "update S_PRD set PRD_IDADE = 45 where PRD_UID = '2400017' and PRD_FLH = '201' and PRD_SEQ = '02'"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) COM ERRO   :0"}, {"Idade (*"}},
      {"13 BPA-C que exige idade", 3,
       {kFixaAlvo, "update S_PRD set PRD_IDADE = 70" + kAlvo,
        "update S_PA set PA_IDEBPA = 'S', PA_IDADEMN = 18, PA_IDADEMX = 60 where PA_ID = '030101001'"},
       {kIdAlvo, "BPA-C - " + kDescAlvo, "Idade (70) incompativel com procedimento"}},
      {"13 BPA-I fora da faixa; APAC de procedimento sem idade", 3,
       {kFixaBpi, "update S_PRD set PRD_IDADE = 45" + kBpi,
        "update S_PA set PA_IDADEMN = 18, PA_IDADEMX = 20 where PA_ID = '021102001'",
        "update S_PA set PA_IDADEMN = 999 where PA_ID starting with '0304020'",
        "update S_PRD set PRD_IDADE = 200 where PRD_APANUM <> ''"},
       {"Tabela: S_PRD - Registro: *", "BPA-I - " + kDescBpi,
        "Idade (45) incompativel com procedimento (tem que estar entre 18 e 20)"},
       {"Idade (200*"}},
      {"14 instrumento BPA-C", 3, {kFixaAlvo, "update S_PA set PA_DOC = '1' where PA_ID = '030101001'"},
       {kIdAlvo, "BPA-C - " + kDescAlvo, "Instrumento de Registro (BPA-C) incompativel com procedimento"}},
      {"14 instrumento BPA-I", 3, {kFixaBpi, "update S_PA set PA_DOC = '3' where PA_ID = '021102001'"},
       {"Tabela: S_PRD - Registro: *", "BPA-I - " + kDescBpi,
        "Instrumento de Registro (BPA-I) incompativel com procedimento"}},
      {"14 instrumento APAC e APAC nao cadastrada", 3,
       {kFixaApac, "update S_PA set PA_DOC = '1' where PA_ID = '030402001'",
        "delete from S_APA where APA_NUM = '2315000000012'"},
       {"Tabela: S_PRD - Registro: *", "APAC - " + kDescApac,
        "Instrumento de Registro (APAC) incompativel com procedimento",
        "APAC (2315000000012) não encontrada no cadastro de APAC"}},
      {"14 instrumento PSI", 3,
       {"update S_PRD set PRD_PA = '0301080013' where PRD_UID = '2400017' and PRD_FLH = '801' and PRD_SEQ = '01'",
        "update S_PA set PA_DOC = '1' where PA_ID = '030108001'"},
       {"Tabela: S_PRD - Registro: *",
        "PSI - Competencia: 201512 - CNES: 2400017 - Proc: 0301080013 - CBO: 223505 - Folha: 801 - SEQ: 01*",
        "Instrumento de Registro (PSI) incompativel com procedimento"}},
      {"4 AD: CBO fora da unidade e sem profissional na equipe", 3,
       {kFixaAlvo,
        "update S_PRD set PRD_INSRG = 'AD', PRD_INE = '0000000001', PRD_CNSMED = '700000000000001'" + kAlvo,
        kSemServicos, "delete from S_EMU where EMU_UID = '2400017' and EMU_EMA = '225125'",
        "insert into S_EQUIPE (EQP_CMP, EQP_CNES, EQP_AREA, EQP_SEQ, EQP_MUN, EQP_TP, EQP_DTINI, EQP_DTFIM, EQP_INE) "
        "values ('201512', '2400017', '0001', '00000009', '230440', '23', '20100101', '20991231', '0000000001')"},
       {kIdAlvo, kDescAD.substr(5), "CBO digitado na produção não cadastrado no estabelecimento",
        "Instrumento de Registro (AD) incompativel com procedimento"}},
      {"4 AD: equipe 23 com o profissional e o CBO zera o resultado", 3,
       {kFixaAlvo,
        "update S_PRD set PRD_INSRG = 'AD', PRD_INE = '0000000001', PRD_CNSMED = '700000000000001'" + kAlvo,
        kSemServicos, "delete from S_EMU where EMU_UID = '2400017' and EMU_EMA = '225125'",
        "insert into S_EQUIPE (EQP_CMP, EQP_CNES, EQP_AREA, EQP_SEQ, EQP_MUN, EQP_TP, EQP_DTINI, EQP_DTFIM, EQP_INE) "
        "values ('201512', '2400017', '0001', '00000009', '230440', '23', '20100101', '20991231', '0000000001')",
        "insert into S_UPSPRF (PRF_CMP, PRF_CNES, PRF_MUN, PRF_AREA, PRF_SEQ, PRF_CNS, PRF_DTINI, PRF_DTFIM, PRF_CBO) "
        "values ('201512', '2400017', '230440', '0001', '00000009', '700000000000001', '20100101', '20991231', "
        "'225125')"},
       {kIdAlvo, kDescAD, "Instrumento de Registro (AD) incompativel com procedimento"}, {},
       {"CBO digitado na produção não cadastrado no estabelecimento"}},
      {"14 instrumento AD", 3, {kFixaAlvo, "update S_PRD set PRD_INSRG = 'AD'" + kAlvo},
       {kIdAlvo, "AD - " + kDescAlvo, "Instrumento de Registro (AD) incompativel com procedimento"}},
      {"14 020101056 no BPA-I em 200811", 3,
       {"update S_PRD set PRD_PA = '0201010569', PRD_CMP = '200811'" + kBpi,
        "insert into S_PA (PA_CMP, PA_ID, PA_DOC, PA_IDADEMN, PA_IDADEMX, PA_DC) values ('200811', '020101056', '3', 0, "
        "110, 'X')"},
       {"Tabela: S_PRD - Registro: *", "Competencia: 200811 - CNES: 2400017 - Proc: 0201010569*",
        "Instrumento de Registro (BPA-I) incompativel com procedimento"}},
      {"14 020101056 no BPA-I em 200810", 3,
       {"update S_PRD set PRD_PA = '0201010569', PRD_CMP = '200810'" + kBpi,
        "insert into S_PA (PA_CMP, PA_ID, PA_DOC, PA_IDADEMN, PA_IDADEMX, PA_DC) values ('200810', '020101056', '3', 0, "
        "110, 'X')"},
       {"        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:*"},
       {"Instrumento de Registro (BPA-I) incompativel com procedimento"}},
      {"14 portaria 1.362", 3,
       {kFixaAlvo, "update S_PRD set PRD_CMP = '201401'" + kAlvo,
        "insert into S_PA (PA_CMP, PA_ID, PA_DOC, PA_IDADEMN, PA_IDADEMX, PA_DC) values ('201401', '030101001', '0', 0, "
        "110, 'X')",
        "insert into S_PRDHST (PRD_CMP, PRD_PA, PRD_UID, PRD_INSRG) values ('201401', '0301010016', '2400017', 'BPI')"},
       {kIdAlvo, "BPA-C - " + Desc("2400017", "0301010016", "225125", "201401"),
        "A portaria Nº 1.362 no Art. 2º O Estabelecimento deverá registrar os procedimentos utilizando um mesmo "
        "instrumento de registro durante a competência."}},
      {"15 linha de cobranca com ~ e &", 3, {kFixaAlvo, "update S_PRD set PRD_RC = 'A~&B'" + kAlvo},
       {kIdAlvo, kDescAlvo,
        "Linha de Cobrança (2400017201512030101001620101225125" + std::string(13, ' ') + "6A~&B" + std::string(18, ' ') +
            "000000000000K0) com caracter diferente de letra ou número"}},
      {"15 Ç vale; PRD_FLQT 1 so confere a linha", 3,
       {kFixaAlvo, "update S_PRD set PRD_RC = 'AÇB'" + kAlvo,
        "update S_PRD set PRD_PA = '0301010016', PRD_CBO = '225125', PRD_FLQT = '1', PRD_QT_A = 0, PRD_RC = '~' "
        "where PRD_UID = '2400017' and PRD_FLH = '201' and PRD_SEQ = '02'"},
       {"Tabela: S_PRD - Registro: *", Desc("2400017", "0301010016", "225125", "201512", "02"),
        "Linha de Cobrança (2400017201512030101001620102225125" + std::string(13, ' ') + "6~" + std::string(18, ' ') +
            "00000000000010) com caracter diferente de letra ou número"},
       {kDescAlvo, "Valor Aprovado (*"}},
      {"DPG", 3,
       {"insert into S_DPG (DPG_CMP, DPG_FLH, DPG_SEQ, DPG_UID, DPG_PA) values ('201512', '001', '01', '9999999', "
        "'030199999')",
        "insert into S_PATP (PATP_CMP, PATP_PA, PATP_TP) values ('201512', '030199999', '99')"},
       {"Tabela: S_DPG - Registro: ", "Competencia: 201512 - CNES: 9999999 - Proc: 030199999 - Folha: 001 - SEQ: 01",
        "Estabelecimento não Cadastrado", "Procedimento Incompativel com Tipo de Prestador",
        "Procedimento não encontrado na tabela de procedimentos"}},
  };
  return v;
}

// One loaded month; each case changes it, runs its phase and undoes the change.
TEST_F(Verifica, CadaRegraEscreveSeuBlocoEAAmostraLimpaNenhum) {
  // No generator faults and no verification hook: the phases are run by hand below.
  ASSERT_NO_FATAL_FAILURE(Carrega());
  auto& tr = dm->JUV_IBTransaction;
  // A scratch report name. The phases write it under the state folder, which is where Linhas reads
  // it back.
  const std::string r = "T.TXT";
  {
    // Baseline: the untouched month must pass all three phases with no "Tabela:" line. Without
    // this, a case's block could come from the sample itself and not from its change.
    Verificacao v(*dm, painel, *carga);
    // A blank line is written with true before every run. The absence checks (ausentes, fora) need
    // T.TXT to hold only the current run's lines.
    talmir::Grava_Relatorio(" ", r, true);
    EXPECT_TRUE(v.Critica_Fase_01(r));
    EXPECT_TRUE(v.Critica_Fase_02(r));
    EXPECT_TRUE(v.Critica_Fase_03(r));
    auto l = Linhas(talmir::Estado().pasta + r);
    EXPECT_FALSE(Tem_Linha(l, "Tabela: *")) << testing::PrintToString(l);
    EXPECT_TRUE(Tem_Linha(l, "        TOTAL REGISTROS PRODUÇÃO (PRD) VERIFICADOS:60"));
    EXPECT_TRUE(Tem_Linha(l, "        VERIFICANDO PRODUÇÃO AMBULATORIAL (DPG)"));
  }
  // All cases share one loaded month. Each makes its changes inside the transaction and rolls them
  // back, so case order does not matter as long as every change is a rollbackable statement.
  for (const auto& c0 : Casos()) {
    SCOPED_TRACE(c0.nome);
    // The case is copied because the table is const, while its patterns and SQL still carry tokens
    // that Nomes must fill.
    Caso c = c0;
    for (auto& l : c.bloco) l = Nomes(l);
    for (auto& l : c.ausentes) l = Nomes(l);
    // SQL is expanded too; "unidade duplicada" writes {N1}'s stored name into the copied unit.
    for (auto& l : c.sql) l = Nomes(l);
    // Opens the transaction that the Rollback at the end of this loop undoes.
    tr.Inicia_Se_Inativa();
    for (const auto& s : c.sql) dm->Juv_Local_IBDatabase.Executa(s, tr);
    // A fresh Verificacao per case, so Fase_Com_Erro reflects only this run.
    Verificacao v(*dm, painel, *carga);
    talmir::Grava_Relatorio(" ", r, true);
    // Dispatches on fase in the same way the Caso comment describes: anything other than 1 or 2
    // goes to phase 3.
    bool ok = c.fase == 1 ? v.Critica_Fase_01(r) : c.fase == 2 ? v.Critica_Fase_02(r) : v.Critica_Fase_03(r);
    auto l = Linhas(talmir::Estado().pasta + r);
    // For example, "MNT_TPCC 2 sem mantida" expects "TOTAL MANTENEDORAS COM ERROS  :0" and checks
    // that the mantida error is absent.
    const bool so_ausencia = c.bloco.size() == 1;
    if (so_ausencia) {
      EXPECT_TRUE(Tem_Linha(l, c.bloco[0])) << testing::PrintToString(l);
    } else {
      // A block case must make the phase both return false and mark its own phase as failed.
      EXPECT_FALSE(ok);
      EXPECT_TRUE(v.Fase_Com_Erro(c.fase));
      EXPECT_TRUE(Tem_Bloco(l, c.bloco, c.fora)) << testing::PrintToString(l);
    }
    // Absences are checked against the whole report, for both kinds of case.
    for (const auto& a : c.ausentes) EXPECT_FALSE(Tem_Linha(l, a)) << a << testing::PrintToString(l);
    // Undoes this case's SQL before the next case starts.
    tr.Rollback();
  }
}

// The whole run on a month whose only faults are the generator's phase 1 to 3
// faults: the header, each phase's block, the marks, the summary, the error
// list, the control row committed, and a second run replacing the first.
TEST_F(Verifica, RodadaComErros) {
  // Five generator faults spread over phases 1 to 3. verifica=true runs the whole verification
  // through the load hook and fills resultado.
  ASSERT_NO_FATAL_FAILURE(Carrega({"ups_municipio", "emu_cbo_invalido", "ipu_procedimento", "prd_procedimento",
                                   "prd_valor_sem_quantidade"},
                                  true));
  ASSERT_TRUE(resultado);
  EXPECT_FALSE(resultado->Sem_Erros());
  using talmir::Resultado_Fase;
  // fases holds phases 1 to 5 at indices 0 to 4. The faults touch only the first three, so 4 and 5
  // stay clean.
  EXPECT_EQ(resultado->fases[0], Resultado_Fase::Com_Erros);
  EXPECT_EQ(resultado->fases[1], Resultado_Fase::Com_Erros);
  EXPECT_EQ(resultado->fases[2], Resultado_Fase::Com_Erros);
  EXPECT_EQ(resultado->fases[3], Resultado_Fase::Sem_Erros);
  EXPECT_EQ(resultado->fases[4], Resultado_Fase::Sem_Erros);
  // With errors, no statement is made: no path, no attestation number, and no VEPE file further
  // down.
  EXPECT_TRUE(resultado->vepe.empty());
  EXPECT_FALSE(resultado->atestado);

  auto l = Relatorio();
  ASSERT_GT(l.size(), 20u);
  // The header has fixed positions: competence at index 4, gestor at 5, the folders at 9 and 10,
  // the versions from 12 and the phase 1 title at 17. Adding a header line shifts all of them.
  EXPECT_EQ(l[4], "Verificando Competencia: 201512");
  // A 25-character label; only the gestor code is checked after it, because the text that follows
  // the code is not fixed.
  EXPECT_EQ(l[5].substr(0, 25), "            Gestor     : ");
  EXPECT_NE(l[5].find(" 230440 ("), std::string::npos) << l[5];
  EXPECT_EQ(l[9], "Pasta indicada do JUV  : " + juv);
  EXPECT_EQ(l[10], "Pasta do TALMIR        : " + talmir::Estado().pasta);
  EXPECT_EQ(l[12], "Versões utilizadas no processamento do JUV");
  EXPECT_EQ(l[15], "            BDJUV      : 201512A");
  EXPECT_EQ(l[17], "FASE 1: VERIFICANDO CADASTRO (ESTABELECIMENTO/MANTENEDORA/SERVICO/CBO/FORNEC/HABILITACAO)");
  // Each generator fault must appear as its own record block: identification, description, then
  // its error line.
  EXPECT_TRUE(Tem_Bloco(l, {"Tabela: S_UPS - Registro: 00000001", Nomes("CNES: 2400017 - {N1}"),
                            "Codigo Municipio (999999) invalido."}));
  EXPECT_TRUE(Tem_Bloco(l, {"Tabela: S_EMU - Registro: *", "Estabelecimento: 2400017     CBO: 999999",
                            "Codigo de CBO invalido"}));
  EXPECT_TRUE(Tem_Bloco(l, {"Tabela: S_IPU - Registro: *", "Financ:MAC - CNES: 2400017 - Proc: 030199999*",
                            "Código de Procedimento Invalido"}));
  EXPECT_TRUE(Tem_Bloco(l, {"Tabela: S_PRD - Registro: *", "Competencia: 201512 - CNES: 2400017 - Proc: 0301999990*",
                            "Procedimento não encontrado na tabela de procedimentos"}));
  // The amount is a wildcard, so only the line is looked for, not its block.
  EXPECT_TRUE(Tem_Linha(l, "Valor Aprovado (*) Inválido para Quantidade Aprovada (0)"));
  EXPECT_TRUE(Tem_Linha(l, "FASE 5: VERIFICANDO REGISTROS DE CREDITO E TABELA LOCAL DE VALORES"));
  EXPECT_TRUE(Tem_Linha(l, "* - FIM DA VERIFICAÇÃO --------------------------------------------------"));
  EXPECT_FALSE(fs::exists(talmir::Estado().pasta + "VEPE_230440_201512.TXT"));

  // The panel fields are per phase: EditN belongs to phase N, as Seta_Erro("2") colouring Edit2
  // shows in ResumoDeUmaBaseSemErros. Phases 1 and 3 show "ERRO", phase 5 shows "OK".
  EXPECT_EQ(painel.textos["Edit1"].substr(0, 10), "ERRO 4/4: ");
  EXPECT_EQ(painel.textos["Edit3"].substr(0, 10), "ERRO 2/2: ");
  EXPECT_EQ(painel.textos["Edit5"].substr(0, 3), "OK ");
  EXPECT_EQ(painel.textos["Label1"], "Cadastro: CBO            ");
  EXPECT_EQ(painel.cores["Gauge2"], Carga_DBF_JUV::kVermelho);
  // With errors, the remittance button stays usable and consolidation stays off.
  EXPECT_TRUE(painel.habilitado["SB_REMESSA"]);
  EXPECT_FALSE(painel.habilitado["SB_CONSOLIDA"]);
  EXPECT_FALSE(painel.textos["MaskEdit2"].empty());
  EXPECT_EQ(mensagens.Textos().back(), "Verificação Concluida com erros. Verifique os relatórios REL_TALMIR e RESUMO.");

  // Committed by the run: a later rollback of the same transaction keeps it.
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  // This rolls back whatever is open. "9" surviving it shows the run committed the control row
  // itself.
  dm->JUV_IBTransaction.Rollback();
  // "9" is the not-verified mark; the clean second run below expects "0".
  EXPECT_EQ(texto::Trim(Valor("select CTR_RESULT from S_CTR")), "9");

  // The summary also has fixed indices: phase lines at every second index from 12 to 20, and the
  // two closing sentences at 22 and 24, which the clean summary of 22 lines does not have.
  auto resumo = Linhas(talmir::Estado().pasta + "RESUMO.TXT");
  ASSERT_GE(resumo.size(), 25u);
  EXPECT_EQ(resumo[4], "TALMIR FINALIZADO COM SUCESSO");
  EXPECT_EQ(resumo[5], "Competencia: 201512");
  EXPECT_EQ(resumo[12], "FASE 1: Cadastro (UPS/MNT/SRV/EMU/FORNEC/UPSHA): COM ERROS");
  EXPECT_EQ(resumo[14], "FASE 2: Programação (IPU)                      : COM ERROS");
  EXPECT_EQ(resumo[16], "FASE 3: Produção (PRD/DPG)                     : COM ERROS");
  EXPECT_EQ(resumo[18], "FASE 4: Produção (BPA-I/APAC)                  : SEM ERROS");
  EXPECT_EQ(resumo[20], "FASE 5: Credito (CRD/VPA)                      : SEM ERROS");
  EXPECT_EQ(resumo[22],
            "As informações ambulatoriais verificadas deste Gestor não estão aptas para serem transmitidas ao Korvane/RJ ");
  EXPECT_EQ(resumo[24], "Favor consultar o relatorio que detalha os erros identificados em cada fase ");
  EXPECT_EQ(resumo.size(), 27u);

  // One heading row, then one row per error, split by ";" into phase, table, record, description
  // and error.
  auto csv = Linhas(talmir::Estado().pasta + "TLM_230440.CSV");
  ASSERT_GE(csv.size(), 6u);
  EXPECT_EQ(csv[0], "FASE;TABELA;REGISTRO;DESCRICAO;ERRO");
  // The first error row is the phase 1 municipality fault, with the unit's stored name.
  EXPECT_EQ(csv[1], Nomes("1;S_UPS;00000001;CNES: 2400017 - {N1};Codigo Municipio (999999) invalido."));

  // A second run, on a clean month, leaves only its own lines.
  ASSERT_NO_FATAL_FAILURE(Carrega({}, true));
  auto l2 = Relatorio();
  EXPECT_FALSE(Tem_Linha(l2, "Tabela: *")) << testing::PrintToString(l2);
  // A single competence line shows the report was replaced, not appended to.
  EXPECT_EQ(std::count(l2.begin(), l2.end(), "Verificando Competencia: 201512"), 1);
  auto csv2 = Linhas(talmir::Estado().pasta + "TLM_230440.CSV");
  EXPECT_EQ(csv2.size(), 1u);  // the heading alone
  // On a clean month the statement is written and the control row goes to "0".
  EXPECT_TRUE(fs::exists(talmir::Estado().pasta + "VEPE_230440_201512.TXT"));
  EXPECT_EQ(texto::Trim(Valor("select CTR_RESULT from S_CTR")), "0");
}

// Every verification fault of the sample generator at once, each on its own
// record: the lines its description promises are in the report.
TEST_F(Verifica, FalhasDoGeradorDasFases1a3) {
  // Takes every fault the generator files under the first three families.
  std::set<std::string> falhas;
  for (const auto& f : amostra::Falhas())
    if (f.familia == "fase1" || f.familia == "fase2" || f.familia == "fase3") falhas.insert(f.nome);
  // The lower bound stops a renamed family from leaving the set empty, which would let the test
  // pass with nothing checked.
  ASSERT_GE(falhas.size(), 20u);
  // All faults in one month; the generator puts each on its own record.
  ASSERT_NO_FATAL_FAILURE(Carrega(falhas, true));
  const auto l = Relatorio();
  for (const auto& f : amostra::Falhas()) {
    if (!falhas.count(f.nome)) continue;
    SCOPED_TRACE(f.nome);
    // The quoted lines of the description, its <placeholders> matching anything.
    std::vector<std::string> linhas;
    const std::string& texto = f.relato;
    // i sits on an opening quote and fim on its closing one. Setting i = fim makes the loop's next
    // search start past the closing quote. For example, "Tabela: S_UPS - Registro: <n>" then
    // "Codigo..." yields two patterns, the first being "Tabela: S_UPS - Registro: *".
    for (std::size_t i = texto.find('"'); i != std::string::npos; i = texto.find('"', i + 1)) {
      const std::size_t fim = texto.find('"', i + 1);
      std::string x = texto.substr(i + 1, fim - i - 1);
      // Each <...> placeholder becomes one "*". The search restarts from the start because "*"
      // never brings back a '<'.
      for (auto a = x.find('<'); a != std::string::npos; a = x.find('<')) x.replace(a, x.find('>', a) - a + 1, "*");
      linhas.push_back(x);
      i = fim;
    }
    ASSERT_FALSE(linhas.empty());
    // Descriptions come in three shapes: a full block that starts with its table line; description
    // and errors without a table line, which get a wildcard identification put in front; or a
    // single line that may appear anywhere.
    if (linhas[0].rfind("Tabela:", 0) == 0)
      EXPECT_TRUE(Tem_Bloco(l, linhas)) << testing::PrintToString(linhas);
    else if (linhas.size() > 1) {
      linhas.insert(linhas.begin(), "Tabela: *");
      EXPECT_TRUE(Tem_Bloco(l, linhas)) << testing::PrintToString(linhas);
    } else {
      EXPECT_TRUE(Tem_Linha(l, linhas[0])) << linhas[0];
    }
  }
}

// A database error stops the run with the engine's reason; the base stays
// not verified and the outcome says why.
TEST_F(Verifica, ErroDoBancoParaAVerificacao) {
  // Loads without the hook, so the verification can be started by hand after the base is broken.
  ASSERT_NO_FATAL_FAILURE(Carrega());
  // Installs the hook that carga->verificacao runs below; r receives that run's outcome.
  auto r = talmir::Registra_Verificacao(*carga, *dm, painel);
  // Drops a table the phases read (the tipo de prestador rule uses S_PATP), so the run meets a
  // database error.
  Sql("drop table S_PATP");
  // Cleared so that exactly the run's own messages are counted: one.
  mensagens.itens.clear();
  carga->verificacao(*carga);
  EXPECT_FALSE(r->erro.empty());
  EXPECT_FALSE(r->Sem_Erros());
  ASSERT_EQ(mensagens.itens.size(), 1u);
  EXPECT_EQ(mensagens.itens[0].texto.rfind("Erro na verificação da base; a base não foi verificada.\r", 0), 0u);
  // The message carries the engine's reason, which names the missing table.
  EXPECT_NE(mensagens.itens[0].texto.find("S_PATP"), std::string::npos) << mensagens.itens[0].texto;
  // The control row stays at the not-verified mark.
  EXPECT_EQ(texto::Trim(Valor("select CTR_RESULT from S_CTR")), "9");
}

// The summary and the phase marks, driven directly on a Verificacao without a full run.
TEST_F(Verifica, ResumoDeUmaBaseSemErros) {
  ASSERT_NO_FATAL_FAILURE(Carrega());
  Verificacao v(*dm, painel, *carga);
  talmir::Resultado_Verificacao limpo;
  // Every phase marked clean, as a run without errors would leave them.
  limpo.fases.fill(talmir::Resultado_Fase::Sem_Erros);
  v.Grava_Resumo(limpo);
  // Only "1" to "5" name a phase.
  for (const char* t : {"0", "6", "12", ""}) v.Seta_Erro(t);
  for (int n = 1; n <= 5; ++n) EXPECT_FALSE(v.Fase_Com_Erro(n));
  EXPECT_TRUE(painel.cores.empty() || !painel.cores.count("Gauge6"));
  // A valid name marks its phase and colours that phase's edit red.
  v.Seta_Erro("2");
  EXPECT_TRUE(v.Fase_Com_Erro(2));
  EXPECT_EQ(painel.cores["Edit2"], Carga_DBF_JUV::kVermelho);
  auto r = Linhas(talmir::Estado().pasta + "RESUMO.TXT");
  // A clean summary is 22 lines and ends with a blank line; it has no closing sentences about
  // transmission or the error report.
  ASSERT_EQ(r.size(), 22u);
  EXPECT_EQ(r[12], "FASE 1: Cadastro (UPS/MNT/SRV/EMU/FORNEC/UPSHA): SEM ERROS");
  EXPECT_EQ(r[20], "FASE 5: Credito (CRD)                          : SEM ERROS");
  EXPECT_EQ(r[21], " ");
}

}  // namespace
