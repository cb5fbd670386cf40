// The VEPE report: the statement of gross values of a verified month, its
// attestation number and the S_VEPE rows the consolidation copies.
#include "vepe.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "carga_juv.h"
#include "chaves.h"
#include "cifra.h"
#include "configuracao.h"
#include "estado.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"
#include "verificacao_interna.h"

namespace talmir {

namespace {

using Item = Verificacao::TVetItensVEPE;

// Configuration key holding the integer weight w that multiplies every term of the attestation
// sum.
const char* const kPesoAtestado = "peso_atestado_vepe";

// Separator lines of the report; kTotal pads its label so the amount that follows lands in the
// same column as the item amounts.
const std::string kTraco = "      -----------------------------------------------------------------";
const std::string kIgual = "      =================================================================";
const std::string kTotal = "      TOTAL                                             ";

// Trimmed text of a named column of the current row.
std::string Tt(const fb::Consulta& q, const char* campo) { return texto::Trim(q[campo].Texto()); }
// Money as fixed-point with four decimals (ten-thousandths of a real).
long long Dinheiro_Campo(const fb::Consulta& q, const char* campo) {
  const fb::Campo& c = q[campo];
  // A NULL column, such as a SUM over no rows, counts as 0. For example, 12.3456 becomes 123456.
  return c.Nulo() ? 0 : std::llround(c.Real() * 10000.0);
}

// "###,###,##0.00": two decimals rounded half away from zero, thousands
// grouped with a comma, a point before the decimals.
std::string Valor_Formatado(long long v) {
  const bool negativo = v < 0;
  // Negates through unsigned arithmetic, so LLONG_MIN converts without overflow.
  unsigned long long a = negativo ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  // Turns ten-thousandths into cents by adding 50 and dividing by 100. For example, 12345678 gives
  // 123457 cents, with 1234 before the point and 57 after, printed as "1,234.57".
  const unsigned long long centavos = (a + 50) / 100;
  std::string inteiro = std::to_string(centavos / 100);
  std::string agrupado;
  for (std::size_t i = 0; i < inteiro.size(); ++i) {
    // Puts a comma before each digit that has a multiple of three digits after it. For "1234567"
    // that gives "1,234,567".
    if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado += ',';
    agrupado += inteiro[i];
  }
  const unsigned long long c = centavos % 100;
  std::string s = agrupado + "." + static_cast<char>('0' + c / 10) + static_cast<char>('0' + c % 10);
  // A negative that rounds to zero cents, such as -40, prints as "0.00" without a minus sign.
  return negativo && centavos > 0 ? "-" + s : s;
}

// Every amount is padded on the left to 15 characters so the report's columns line up.
std::string Montante(long long v) { return Alinha_Direita(Valor_Formatado(v), 15); }
// The shortest decimal form of a money value (no grouping, no trailing zeros).
std::string Curto(long long v) { return Texto_Numero(static_cast<double>(v) / 10000.0); }

int Tamanho(const std::string& s) { return static_cast<int>(s.size()); }

// A code read as an integer ("0" when empty); a non-number fails the conversion.
long long Inteiro_De(const std::string& texto) {
  const std::string t = texto::Trim(texto);
  // Trim removes surrounding blanks, so " 12 " reads as 12. std::stoll throws
  // std::invalid_argument when no digits lead and std::out_of_range beyond long long. Trailing
  // characters, as in "12a", fail through the size check.
  if (t.empty()) return 0;
  std::size_t fim = 0;
  long long v = std::stoll(t, &fim);
  if (fim != t.size()) throw std::invalid_argument("'" + t + "' não é um número inteiro válido");
  return v;
}

std::string Agora_Curto() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // Local time through the POSIX reentrant call, formatted as day/month/year hour:minute:second.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
  return buf;
}

}  // namespace

void Verificacao::CarregarVetorVEPE(int grupo, long long item, long long valor, const std::string& descricao) {
  // Items are kept in call order; AtualizarTB_VEPE exports them in that order and numbers them
  // from 1.
  itens_vepe_.push_back({grupo, item, descricao, valor});
}

void Verificacao::Linha_VEPE(const std::string& texto, bool inicio) {
  // inicio clears the in-memory copy before the failure check, so a new statement always starts
  // empty.
  const std::string arquivo = Arquivo_VEPE(Caixa("LE_GESTAO"), Caixa("LE_CMP"));
  if (inicio) vepe_conteudo_.clear();
  if (gravacao_falhou_) return;  // the writer showed its message once; the statement is lost anyway
  vepe_conteudo_ += texto + "\r\n";
  Grava_Linha(texto, arquivo, inicio);
  std::error_code ec;
  // After each write, the file on disk must be exactly as long as everything written so far, CRLF
  // endings included. Any difference, or a file that cannot be measured, stops further writing and
  // records the first failure message.
  const auto tamanho = std::filesystem::file_size(Estado().pasta + arquivo, ec);
  if (ec || tamanho != vepe_conteudo_.size()) {
    gravacao_falhou_ = true;
    if (falha_vepe_.empty()) falha_vepe_ = "Erro na gravação do arquivo: " + Estado().pasta + arquivo;
  }
}

// The message is shown for every failed section, but only the first failure is kept. A non-empty
// falha_vepe_ makes Gera_VEPE return false and drops the attestation number.
void Verificacao::Erro_Secao_VEPE(const std::string& secao, const std::string& erro) {
  Mensagem("Atenção. Ocorreu o seguinte erro.\r" + secao + "\r" + erro);
  if (falha_vepe_.empty()) falha_vepe_ = secao + ": " + erro;
}

// One insert per collected item, with the same statement parameters reused on every row.
void Verificacao::AtualizarTB_VEPE(long long n, const std::string& gestor, const std::string& cmp) {
  fb::Consulta& ins = dm_.Insercao("VEPE_Query_Insert");
  const long long max = static_cast<long long>(itens_vepe_.size());
  const std::string numero = std::to_string(n);
  for (long long i = 0; i < max; ++i) {
    const Item& e = itens_vepe_[static_cast<std::size_t>(i)];
    painel_.Progresso("Gauge7", i + 1, max);
    painel_.Texto("Label13", "17/17 - Exportando dados do VEPE (" + std::to_string(i + 1) + "/" + std::to_string(max) + ")");
    const std::string valor = Curto(e.valor);
    // The check-sum key is built from the row number formatted by Formata_Numero to width 8, the
    // attestation number, the gestor, the description, the short value and the competência. This
    // text goes through Texto_Chave and then Cifra_Texto. Changing any part, or its order, changes
    // the key stored for the row.
    const std::string chave = Cifra_Texto(Texto_Chave(Formata_Numero(i + 1, 8) + texto::Trim(numero) + texto::Trim(gestor) +
                                                      texto::Trim(e.descricao) + valor + texto::Trim(cmp)));
    ins.Param("vNU_CHAVE", numero);
    ins.Param("vCO_GESTOR", gestor);
    ins.Param("vGRUPO", std::to_string(e.grupo));
    ins.Param("vITEM", std::to_string(e.item));
    ins.Param("vDESCRICAO", e.descricao);
    ins.Param("vVALOR", valor);
    ins.Param("vDT_MVM", cmp);
    ins.Param("vcheck_sum", chave);
    ins.Executa();
    // Lets the window repaint the gauge between rows.
    painel_.Processa_Mensagens();
  }
}

bool Verificacao::Gera_VEPE() {
  // The item list restarts with one value-initialized item at index 0. It is counted in max and
  // exported as row 1.
  itens_vepe_.assign(1, Item{});
  atestado_.reset();
  falha_vepe_.clear();
  gravacao_falhou_ = false;
  fb::Transacao& tr = dm_.JUV_IBTransaction;
  tr.Inicia_Se_Inativa();
  const std::string gestao = Caixa("LE_GESTAO"), cmp = Caixa("LE_CMP");
  const std::string arquivo = Arquivo_VEPE(gestao, cmp);
  painel_.Texto("Label10", "Aguarde, gerando relatório VEPE");
  painel_.Processa_Mensagens();
  // The table holds one statement: a second run on the same load replaces it.
  dm_.Juv_Local_IBDatabase.Executa("delete from S_VEPE", tr);

  // The attestation sum in ten-thousandths: every term with its four decimals.
  __int128 a = 0;
  try {
    const long long w = cfg::Atual().Inteiro(kPesoAtestado);
    auto soma = [&](long long valor) { a += static_cast<__int128>(w) * valor; };
    long long m = 0;
    {
      auto& q = (*q_)(
          "Select SUM(PRD_VL_A) as valor\nFrom  S_PRD\nWhere SUBSTRING(PRD_RUB from 1 for 2)='02'\nAnd   "
          "((prd_rc='0000') or (prd_rc='    '))");
      q.Abre();
      // m is the approved value of financing type 02. It enters the sum only at the end of the
      // financing section, so it is left out when that section has no rows or fails before that
      // point.
      m = q.Eof() ? 0 : Dinheiro_Campo(q, "valor");
      q.Fecha();
    }

    Linha_VEPE("JUV/KAZ      RELATÓRIO DE VALORES BRUTOS DE PROD.AMBULAT.      PÁGINA " + std::string("1"), true);
    Linha_VEPE("Emissão " + Agora_Curto() + "      Versão: " + Estado().versao + "      Competência: " + cmp);
    Linha_VEPE(" ");
    Linha_VEPE("Gestor: " + Caixa("LE_EM") + " " + gestao + " (" + Caixa("LE_HA") + ") - " + texto::Trim(Caixa("LE_SS")) +
               "  (" + Caixa("LE_UF") + ")");
    Linha_VEPE(" ");
    // The competência and the gestor code enter the sum as whole numbers, scaled to
    // ten-thousandths. A non-numeric code throws here and is handled by the outer "VEPE" handler.
    soma(Inteiro_De(cmp) * 10000);
    soma(Inteiro_De(gestao) * 10000);

    // Committed values by payee nature: always written.
    {
      long long pf = 0, pj = 0;
      auto& q = (*q_)(
          "select CRD_IN_PF, SUM(CRD_VL)    as ValorTotal,\n                  SUM(CRDBDP)    as ValorBDP\nfrom  "
          "s_crd\ngroup By crd_in_pf\norder By crd_in_pf");
      // Any value of CRD_IN_PF other than "F", including an empty one, is counted as pessoa
      // jurídica.
      for (q.Abre(); !q.Eof(); q.Proximo()) (Tt(q, "CRD_IN_PF") == "F" ? pf : pj) += Dinheiro_Campo(q, "ValorTotal");
      q.Fecha();
      soma(pf + pj);
      Linha_VEPE("      ================ VALORES EXCLUSIVOS PARA EMPENHO (*) ============");
      Linha_VEPE("      NATUREZA                                              VALOR BRUTO");
      Linha_VEPE("      PESSOA FÍSICA                                     " + Montante(pf));
      CarregarVetorVEPE(1, 1, pf, "PESSOA FÍSICA");
      Linha_VEPE("      PESSOA JURÍDICA                                   " + Montante(pj));
      CarregarVetorVEPE(1, 2, pj, "PESSOA JURÍDICA");
      Linha_VEPE(kTraco);
      Linha_VEPE(kTotal + Montante(pf + pj));
      Linha_VEPE(kIgual);
      Linha_VEPE("      (*) EXCETO Medicamentos e Regras Contratuais. Já descontado BDP. ");
      Linha_VEPE("      (*) EXCETO BDP Excluidos do Total do VEPE ");
      Linha_VEPE(" ");
      Linha_VEPE(" ");
    }

    // Payment differences outside financing type 02 and outside contractual rules.
    const std::string bdp =
        "select pa.pa_ctf as tpfin,cdn.cdn_dscr as descr,sum(dpg.dpg_vl_ef) as ValorBDP\nfrom s_pa pa, s_dpg dpg, "
        "s_cdn cdn\nwhere pa.pa_id  = dpg.dpg_pa\nand   pa.pa_cmp = dpg.dpg_cmp\n";
    try {
      auto& q = (*q_)(bdp +
                      "and   (dpg.DPG_RC = '0000' or dpg.DPG_RC = '    ')\nand   cdn.cdn_tb='46'\nand   "
                      "cdn.cdn_it=pa.pa_ctf\nand   pa.pa_ctf  <> '02'\ngroup by pa.pa_ctf,cdn.cdn_dscr\norder by "
                      "pa.pa_ctf,cdn.cdn_dscr");
      q.Abre();
      if (!q.Eof()) {
        long long total = 0;
        Linha_VEPE("      =============== BOLETIM DE DIFERENÇA DE PAGAMENTO ===============");
        for (; !q.Eof(); q.Proximo()) {
          const std::string tpfin = Tt(q, "tpfin"), descr = q["descr"].Texto();
          const long long v = Dinheiro_Campo(q, "ValorBDP");
          Linha_VEPE("      " + tpfin + ": " + descr + Espacos(46 - Tamanho(descr)) + Montante(v));
          // The group-2 item number is the financing type read as an integer, for example "07"
          // becomes 7. A non-numeric type throws and ends this section.
          CarregarVetorVEPE(2, Inteiro_De(tpfin), v, descr);
          total += v;
        }
        Linha_VEPE(kTraco);
        Linha_VEPE("      TOTAL DE BDP                                      " + Montante(total));
        Linha_VEPE(kIgual);
        Linha_VEPE(" ");
        Linha_VEPE(" ");
        soma(total);
      }
      q.Fecha();
    } catch (const std::exception& e) {
      Erro_Secao_VEPE("BDP", e.what());
    }

    // Payment differences left out of the total: type 02, then the contractual rules.
    try {
      auto& q = (*q_)(bdp +
                      "and   cdn.cdn_tb='46'\nand   cdn.cdn_it=pa.pa_ctf\nand   pa.pa_ctf  =  '02'\ngroup by "
                      "pa.pa_ctf,cdn.cdn_dscr\norder by pa.pa_ctf,cdn.cdn_dscr");
      q.Abre();
      if (!q.Eof()) {
        long long total = 0;
        Linha_VEPE("      =BOLETIM DE DIFERENCA DE PAGAMENTO EXCLUIDOS DO TOTAL DO VEPE (*)=");
        Linha_VEPE("      =============== BOLETIM DE DIFERENÇA DE PAGAMENTO ===============");
        for (; !q.Eof(); q.Proximo()) {
          const std::string tpfin = Tt(q, "tpfin"), descr = q["descr"].Texto();
          const long long v = Dinheiro_Campo(q, "ValorBDP");
          Linha_VEPE("        " + tpfin + ": " + descr + Espacos(44 - Tamanho(descr)) + Montante(v));
          CarregarVetorVEPE(2, Inteiro_De(tpfin), v, descr);
          total += v;
        }
        q.Fecha();
        // The rows for contractual rules of types other than 02 are added to the same total, and
        // are listed only when the type-02 query returned rows.
        auto& rc = (*q_)(
            "select dpg_rc,sum(dpg.dpg_vl_ef) as ValorBDP\nfrom s_pa pa, s_dpg dpg, s_cdn cdn\nwhere pa.pa_id  = "
            "dpg.dpg_pa\nand   pa.pa_cmp = dpg.dpg_cmp\nand   cdn.cdn_tb='46'\nand   cdn.cdn_it=pa.pa_ctf\nand  "
            "pa.pa_ctf <> '02' and (dpg.dpg_rc <> '0000' and dpg.dpg_rc <> '    ')\ngroup by dpg_rc\norder by dpg_rc");
        for (rc.Abre(); !rc.Eof(); rc.Proximo()) {
          const long long r = Inteiro_De(rc["dpg_rc"].Texto());
          // The rule code is looked up in table 49 in its integer form, for example "0012" as
          // "12", while the line prints the trimmed original code.
          const std::string d = Descricao_CDN("49", std::to_string(r));
          const long long v = Dinheiro_Campo(rc, "ValorBDP");
          Linha_VEPE("      " + Tt(rc, "dpg_rc") + ": " + d + Espacos(44 - Tamanho(d)) + Montante(v));
          CarregarVetorVEPE(2, r, v, d);
          total += v;
        }
        rc.Fecha();
        Linha_VEPE(kTraco);
        Linha_VEPE(kTotal + Montante(total));
        Linha_VEPE(kIgual);
        Linha_VEPE("      (*) BDP de Medicamentos e Procedimentos afetados por Regras Contratuais");
        Linha_VEPE(" ");
        Linha_VEPE(" ");
        soma(total);
      }
      q.Fecha();
    } catch (const std::exception& e) {
      Erro_Secao_VEPE("BDP 02", e.what());
    }

    // Approved values by complexity, less their payment differences.
    try {
      auto& q = (*q_)(
          "select prd.prd_cpx as complex,cdn.cdn_dscr as descr,sum(prd.prd_vl_a) as Valor\nfrom s_prd prd, s_cdn "
          "cdn\nwhere cdn.cdn_tb='45'\nand   cdn.cdn_it=prd.prd_cpx\nand ((prd.prd_rc='0000') or "
          "(prd.prd_rc='    '))\nand   substring(prd.prd_rub from 1 for 2) <> '02'\ngroup by "
          "prd.prd_cpx,cdn.cdn_dscr\norder by prd.prd_cpx,cdn.cdn_dscr");
      struct Linha_Cpx {
        std::string complex, descr;
        long long valor;
      };
      // All rows are read and q is closed before the per-complexity difference query runs.
      std::vector<Linha_Cpx> linhas;
      for (q.Abre(); !q.Eof(); q.Proximo())
        linhas.push_back({Tt(q, "complex"), q["descr"].Texto(), Dinheiro_Campo(q, "Valor")});
      q.Fecha();
      if (!linhas.empty()) {
        long long total = 0;
        Linha_VEPE("      ============= VALORES APROVADOS POR COMPLEXIDADE (*) ============");
        auto& b = (*q_)(
            "select pa.pa_cpx as complex,sum(dpg.dpg_vl_ef) as Valor\nFrom  s_dpg dpg, s_pa pa\nwhere pa.pa_id  = "
            "dpg.dpg_pa\nand   pa.pa_cmp = dpg.dpg_cmp\nand  (dpg.dpg_rc ='0000' or dpg.dpg_rc='    ')\nand   pa_ctf "
            "<> '02'\nand   pa.pa_cpx=:parametro\ngroup by pa.pa_cpx");
        for (const auto& l : linhas) {
          b.Param("parametro", l.complex);
          b.Abre();
          const long long bdp_cpx = b.Eof() ? 0 : Dinheiro_Campo(b, "Valor");
          b.Fecha();
          // Net equals the approved value minus that complexity's payment differences. For
          // example, 500000 minus 120000 gives 380000, printed as "38.00".
          const long long net = l.valor - bdp_cpx;
          const std::string d = texto::Trim(l.descr);
          Linha_VEPE("      " + l.complex + ": " + d + Espacos(47 - Tamanho(d)) + Montante(net));
          CarregarVetorVEPE(3, Inteiro_De(l.complex), net, l.descr);
          total += net;
        }
        Linha_VEPE(kTraco);
        Linha_VEPE(kTotal + Montante(total));
        Linha_VEPE(kIgual);
        Linha_VEPE("      (*) EXCETO Medicamentos e Regras Contratuais. Já descontado BDP. ");
        Linha_VEPE("      (*) EXCETO BDP Excluidos do Total do VEPE ");
        Linha_VEPE(" ");
        Linha_VEPE(" ");
        soma(total);
      }
    } catch (const std::exception& e) {
      Erro_Secao_VEPE("COMPLEXIDADE", e.what());
    }

    // Approved values by financing type and subtype, less their payment differences.
    try {
      auto& q = (*q_)(
          "select prd.prd_rub as Rubrica,sum(prd.prd_vl_a) as valor\nfrom   s_prd prd\nWhere  ((prd.prd_rc='0000') "
          "or (prd.prd_rc='    '))\nGroup By prd.prd_rub\nOrder By prd.prd_rub");
      std::vector<std::pair<std::string, long long>> linhas;
      for (q.Abre(); !q.Eof(); q.Proximo()) linhas.emplace_back(q["Rubrica"].Texto(), Dinheiro_Campo(q, "valor"));
      q.Fecha();
      if (!linhas.empty()) {
        long long total = 0, faec = 0;
        Linha_VEPE("      ==== VALORES APROVADOS POR TIPO/SUBTIPO DE FINANCIAMENTO (*) ====");
        auto& b = (*q_)(
            "select pa.pa_ctf,sum(dpg.dpg_vl_ef) as Valor\nFrom  s_dpg dpg, s_pa pa\nwhere pa.pa_id  = "
            "dpg.dpg_pa\nand   pa.pa_cmp = dpg.dpg_cmp\nand   pa.pa_ctf  <> '02'\nand   (dpg.DPG_RC = '0000' or "
            "dpg.DPG_RC = '    ')\nand   pa.pa_ctf = :parametro1\nand   pa.pa_rub = :parametro2\ngroup by pa.pa_ctf");
        auto& rub = (*q_)("Select RUB_DC\nFrom  S_RUB\nWhere RUB_ID = :parametro0");
        for (const auto& [codigo, valor] : linhas) {
          // The first two characters are the type and the next up to four are the subtype. For
          // example, "041234" gives type "04" and subtype "1234", and a two-character code gives
          // an empty subtype.
          const std::string tipo = codigo.substr(0, 2), subtipo = codigo.size() > 2 ? codigo.substr(2, 4) : "";
          long long bdp_fin = 0;
          // Type 02 is never reduced by payment differences. When the query returns several rows,
          // the last row's value is the one kept.
          if (tipo != "02") {
            b.Param("parametro1", tipo);
            b.Param("parametro2", subtipo);
            for (b.Abre(); !b.Eof(); b.Proximo()) bdp_fin = Dinheiro_Campo(b, "Valor");
            b.Fecha();
          }
          const long long net = valor - bdp_fin;
          std::string rotulo, descricao;
          // Type 04 takes its label from S_RUB by subtype and shows the whole code. Only type 04
          // counts toward the FAEC total.
          if (tipo != "04") {
            descricao = Descricao_CDN("46", tipo);
            rotulo = tipo + "    : " + descricao;
          } else {
            rub.Param("parametro0", subtipo);
            rub.Abre();
            descricao = rub.Eof() ? std::string("Não Encontrado na tabela S_RUB") : rub["RUB_DC"].Texto();
            rub.Fecha();
            rotulo = codigo + ": " + descricao;
            faec += net;
          }
          Linha_VEPE("      " + rotulo + Espacos(50 - Tamanho(rotulo)) + Montante(net));
          // Group 4 items are numbered by the whole code read as an integer, so "041234" becomes
          // 41234.
          CarregarVetorVEPE(4, Inteiro_De(codigo), net, descricao);
          total += net;
          // Each row's net is added here, and the section total is added again below together with
          // m.
          soma(net);
        }
        Linha_VEPE(kTraco);
        Linha_VEPE(kTotal + Montante(total));
        Linha_VEPE(kTraco);
        Linha_VEPE("      TOTAL FAEC                                        " + Montante(faec));
        Linha_VEPE(kIgual);
        Linha_VEPE("      (*) EXCETO Regras Contratuais. Já descontado BDP. ");
        Linha_VEPE("      (*) EXCETO BDP Excluidos do Total do VEPE ");
        soma(total);
        soma(m);
        Linha_VEPE(" ");
        Linha_VEPE(" ");
      }
    } catch (const std::exception& e) {
      Erro_Secao_VEPE("TIPO E SUBTIPO DE FINANCIAMENTO", e.what());
    }

    // Contractual rules, the attestation and the rows share one handler.
    try {
      auto& q = (*q_)(
          "select   prd.prd_rc as RC,cdn.cdn_dscr as DESCR,sum(prd_vl_a) as valor\nfrom     s_prd prd,s_cdn "
          "cdn\nWhere    cdn.cdn_tb = '49'\nand      cdn.cdn_it =  prd.prd_rc\nand      prd.prd_rc <> '0000'\nand      "
          "prd.prd_rc <> '    '\ngroup by prd.prd_rc,cdn.cdn_dscr\nOrder By prd.prd_rc,cdn.cdn_dscr");
      q.Abre();
      if (!q.Eof()) {
        long long total = 0;
        Linha_VEPE("      ========= VALORES APROVADOS PARA REGRAS CONTRATUAIS (*) =========");
        for (; !q.Eof(); q.Proximo()) {
          const std::string rc = Tt(q, "RC"), descr = q["DESCR"].Texto();
          const long long v = Dinheiro_Campo(q, "valor");
          Linha_VEPE("      " + rc + ": " + descr + Espacos(44 - Tamanho(descr)) + Montante(v));
          CarregarVetorVEPE(5, Inteiro_De(rc), v, descr);
          total += v;
        }
        Linha_VEPE(kTraco);
        Linha_VEPE(kTotal + Montante(total));
        Linha_VEPE(kIgual);
        Linha_VEPE("      (*) Conforme Portaria TOV Nº 629 de 25 de agosto de 2006");
        soma(total);
        Linha_VEPE(" ");
        Linha_VEPE(" ");
      }
      q.Fecha();

      Linha_VEPE("ATESTO QUE OS VALORES CONSTANTES DESTE RELATORIO PROCESSAMENTO DA COMPETENCIA ");
      Linha_VEPE(cmp + ", REFEREM-SE A SERVICOS PRESTADOS NA ASSISTENCIA AMBULATORIAL.");
      Linha_VEPE(" ");
      // Truncated toward zero; the number must fit a signed 32-bit integer.
      const __int128 n = a / 10000;
      // A number outside the signed 32-bit range throws with its decimal digits. The number is
      // then not printed, the rows are not exported and atestado_ stays empty.
      if (n > INT32_MAX || n < INT32_MIN) {
        const bool negativo = n < 0;
        unsigned __int128 u = negativo ? static_cast<unsigned __int128>(-n) : static_cast<unsigned __int128>(n);
        std::string digitos;
        do {
          digitos.insert(digitos.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
          u /= 10;
        } while (u > 0);
        throw std::overflow_error("'" + std::string(negativo ? "-" : "") + digitos +
                                  "' não é um número inteiro válido de 32 bits");
      }
      const long long numero = static_cast<long long>(n);
      Linha_VEPE(std::to_string(numero) + " DATA ____/____/_____    ASSINATURA DO GESTOR ____________________________");
      atestado_ = numero;
      painel_.Texto("Label10", Espacos(31));
      painel_.Processa_Mensagens();
      // Rows are exported only after the attestation number is printed, so every row carries that
      // number as its key.
      AtualizarTB_VEPE(numero, gestao, cmp);
    } catch (const std::exception& e) {
      atestado_.reset();
      Erro_Secao_VEPE("REGRAS CONTRATUAIS", e.what());
    }
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    // Outside the sections' own handlers (the heading, the committed values).
    Erro_Secao_VEPE("VEPE", e.what());
  }
  // Blanks the status line with 31 spaces, clearing the earlier wait message.
  painel_.Texto("Label10", Espacos(31));

  // The report counts as written only when the file holds every line.
  if (falha_vepe_.empty()) {
    // Reads the whole file back and compares it byte for byte with what was written; a short or
    // unreadable file counts as a write failure.
    std::ifstream f(Estado().pasta + arquivo, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    if (!f || ss.str() != vepe_conteudo_) falha_vepe_ = "Erro na gravação do arquivo: " + Estado().pasta + arquivo;
  }
  // Any recorded failure drops the attestation number, so a caller never sees a number for an
  // incomplete statement.
  if (!falha_vepe_.empty()) atestado_.reset();
  return falha_vepe_.empty();
}

std::optional<long long> Numero_Atestado_VEPE(TTALMIR_Data_Module& dm) {
  fb::Transacao& tr = dm.JUV_IBTransaction;
  // The transaction is committed at the end only if this function started it; a transaction that
  // was already active is left open for its owner.
  const bool ativa = tr.Ativa();
  tr.Inicia_Se_Inativa();
  std::optional<long long> n;
  {
    fb::Consulta q(dm.Juv_Local_IBDatabase, tr, "select first 1 CHAVE from S_VEPE");
    q.Abre();
    if (!q.Eof() && !q[std::size_t{0}].Nulo()) {
      const std::string t = texto::Trim(q[std::size_t{0}].Texto());
      long long v = 0;
      // An empty table, a NULL key, or text that cfg::Le_Inteiro rejects within the signed 32-bit
      // bounds returns an empty optional.
      if (cfg::Le_Inteiro(t, INT32_MIN, INT32_MAX, v)) n = v;
    }
    q.Fecha();
  }
  if (!ativa) tr.Commit();
  return n;
}

}  // namespace talmir
