/*
 * Builds sample production data: dialect 1 Firebird databases filled with random hospital or
 * outpatient rows, plus a set of dBase lookup tables. Gera drives the whole run, and one Sorteio
 * seeded from the options makes every draw, so a seed reproduces the same draws. For each system
 * wanted, Gera constructs a Banco_Producao, which creates the database and its two tables and
 * prepares one insert for each. Rows then go in through the Insere overloads that match that
 * system. Conclui must end the run: it releases the statements, commits the connection's
 * transaction and disconnects. The dBase tables are written last, from fixed code lists and from
 * drawn averages.
 */
#include "amostra_quirnola.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <filesystem>
#include <random>
#include <set>

#include "dbf.h"
#include "melvor.h"
#include "municipios.h"
#include "nucleo.h"

namespace amostra {
namespace {

namespace fs = std::filesystem;
using namespace Firebird;

// The production databases are dialect 1, which the layer's own creation does
// not make; created here through the engine's interface, forced writes off (samples).
void Cria_Dialeto1(const std::string& caminho, const std::string& senha) {
  IMaster* m = fb_get_master_interface();
  // Each call throws FbException through this status wrapper; the catch turns the formatted status
  // into fb::Erro_Banco, and the status is disposed on both paths.
  ThrowStatusWrapper st(m->getStatus());
  try {
    IXpbBuilder* dpb = m->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_config, "Providers = Engine12");
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_password, senha.c_str());
    // Both the connection's dialect and the dialect stored in the new database are set to 1.
    dpb->insertInt(&st, isc_dpb_sql_dialect, 1);
    dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, 1);
    dpb->insertInt(&st, isc_dpb_page_size, 8192);
    // Pages are 8192 bytes, and with forced writes off the writes are not flushed synchronously.
    dpb->insertInt(&st, isc_dpb_force_write, 0);
    IAttachment* a = m->getDispatcher()->createDatabase(&st, caminho.c_str(), dpb->getBufferLength(&st),
                                                         dpb->getBuffer(&st));
    dpb->dispose();
    // The attachment only creates the file; it is detached at once, and the connection layer
    // attaches again afterwards.
    a->detach(&st);
  } catch (const FbException& e) {
    char buf[1024];
    m->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    st.dispose();
    throw fb::Erro_Banco(std::string(buf));
  }
  st.dispose();
}

// Portable draws from one seed.
class Sorteio {
 public:
  explicit Sorteio(unsigned semente) : g_(semente) {}
  // Uses the raw mt19937 output with modulo rather than a standard distribution, because the
  // engine's sequence is fixed by the standard while distributions may differ between libraries; n
  // must be positive.
  long Ate(long n) { return static_cast<long>(g_() % static_cast<unsigned long>(n)); }  // [0, n)
  // Chance(35) is true when a draw from 0 to 99 falls below 35, about 35 times in 100.
  bool Chance(int por_cento) { return Ate(100) < por_cento; }
  std::string Digitos(int n, const char* conjunto = "0123456789") {
    std::string s;
    std::size_t k = std::char_traits<char>::length(conjunto);
    // Each character is drawn uniformly from conjunto, so Digitos(7) gives seven decimal digits.
    for (int i = 0; i < n; ++i) s += conjunto[Ate(static_cast<long>(k))];
    return s;
  }
  template <typename T>
  const T& Um(const std::vector<T>& v) { return v[Ate(static_cast<long>(v.size()))]; }

 private:
  std::mt19937 g_;
};

}  // namespace

Banco_Producao::Banco_Producao(const std::string& caminho, Sistema s, const std::string& senha) {
  // The file is created in dialect 1 first; the connection then uses the same SYSDBA password and
  // dialect 1.
  Cria_Dialeto1(caminho, senha);
  con_.arquivo = caminho;
  con_.parametros.usuario = "SYSDBA";
  con_.parametros.senha = senha;
  con_.parametros.dialeto = 1;
  con_.Conecta();
  // Each DDL statement runs and commits through fb::Em_Transacao.
  auto ddl = [&](const std::string& sql) { fb::Em_Transacao(con_, [&](fb::Transacao& tr) { con_.Executa(sql, tr); }); };
  // The connection's own transaction carries the inserts and stays open until Conclui commits it.
  con_.transacao().Inicia();
  if (s == Sistema::Hospitalar) {
    ddl("create table TB_AIH (AH_SEQ integer, AH_SITUACAO char(1), AH_ESPECIALIDADE char(2), AH_NUM_AIH char(13),"
        " AH_CMPT char(6), AH_CNES char(7), AH_MUN_HOSP char(6), AH_PROC_REALIZADO char(10),"
        " AH_CAR_INTERNACAO char(2), AH_FINANCIAMENTO char(2))");
    ddl("create table tb_pa (PA_SEQ_PRINC integer, PA_CMPT char(6), PA_CNES char(7), PA_NUM_AIH char(13),"
        " PA_PROC char(10), PA_VALOR double precision)");
    // The inserts are prepared only after the tables exist; q1_ takes the main table's rows and
    // q2_ the detail table's, for whichever system was chosen.
    q1_ = std::make_unique<fb::Consulta>(con_,
        "insert into TB_AIH values (:seq, :sit, :esp, :num, :cmpt, :cnes, :mun, :proc, :car, :fin)");
    q2_ = std::make_unique<fb::Consulta>(con_, "insert into tb_pa values (:seq, :cmpt, :cnes, :num, :proc, :valor)");
  } else {
    ddl("create table TB_PRD (PRD_GESTOR char(6), PRD_UID char(7), PRD_CMP char(6), PRD_PA char(10),"
        " PRD_QT_A integer, PRD_VL_A double precision, PRD_APANUM char(13), PRD_RUB char(6))");
    ddl("create table TB_APA (APA_UID char(7), APA_NUM char(13), APA_CMP char(6), APA_CATEND char(2))");
    q1_ = std::make_unique<fb::Consulta>(con_,
        "insert into TB_PRD values (:gestor, :uid, :cmp, :pa, :qt, :vl, :apanum, :rub)");
    q2_ = std::make_unique<fb::Consulta>(con_, "insert into TB_APA values (:uid, :num, :cmp, :catend)");
  }
}

Banco_Producao::~Banco_Producao() {
  // Statements are released before the connection closes; after Conclui both pointers are already
  // empty.
  q1_.reset();
  q2_.reset();
  con_.Fecha_Silencioso();
}

void Banco_Producao::Insere(const Aih& a) {
  // Binds on q1_, so this overload belongs to a Hospitalar instance; the named parameters follow
  // the TB_AIH column order.
  fb::Consulta& q = *q1_;
  q.Param("seq", a.seq);
  q.Param("sit", a.situacao);
  q.Param("esp", a.espec);
  q.Param("num", a.num);
  q.Param("cmpt", a.cmpt);
  q.Param("cnes", a.cnes);
  q.Param("mun", a.mun);
  q.Param("proc", a.proc);
  q.Param("car", a.car);
  q.Param("fin", a.fin);
  q.Executa();
}

void Banco_Producao::Insere(const Pa& p) {
  // Uses q2_, the tb_pa insert of a Hospitalar instance.
  fb::Consulta& q = *q2_;
  q.Param("seq", p.seq_princ);
  q.Param("cmpt", p.cmpt);
  q.Param("cnes", p.cnes);
  q.Param("num", p.num_aih);
  q.Param("proc", p.proc);
  q.Param("valor", p.valor);
  q.Executa();
}

void Banco_Producao::Insere(const Prd& p) {
  // Uses q1_, the TB_PRD insert prepared only for an Ambulatorial instance.
  fb::Consulta& q = *q1_;
  q.Param("gestor", p.gestor);
  q.Param("uid", p.uid);
  q.Param("cmp", p.cmp);
  q.Param("pa", p.pa);
  q.Param("qt", p.qt);
  q.Param("vl", p.vl);
  q.Param("apanum", p.apanum);
  q.Param("rub", p.rub);
  q.Executa();
}

void Banco_Producao::Insere(const Apa& a) {
  // Uses q2_, the TB_APA insert of an Ambulatorial instance.
  fb::Consulta& q = *q2_;
  q.Param("uid", a.uid);
  q.Param("num", a.num);
  q.Param("cmp", a.cmp);
  q.Param("catend", a.catend);
  q.Executa();
}

void Banco_Producao::Conclui() {
  // The statements are freed before the commit and the disconnect; none of the inserted rows is
  // committed before this.
  q1_.reset();
  q2_.reset();
  con_.transacao().Commit();
  con_.Desconecta();
}

std::string Nome_Producao(const std::string& prefixo, const std::string& municipio, const std::string& competencia) {
  // For example, prefix AM, municipality 123456 and competence 202001 give AM12345601N202001.GDB.
  return prefixo + municipio + "01N" + competencia + ".GDB";
}

void Escreve_Tabelas_Melvor(const std::string& pasta, const std::vector<Linha_Media>& med15,
                            const std::vector<Linha_Media>& med18) {
  auto caminho = [&](const char* nome) { return (fs::path(pasta) / nome).string(); };
  {
    // Each table object ends with its block before the next file is made.
    dbf::Tabela t = dbf::Tabela::Cria(caminho("ctd.dbf"), melvor::Campos_Ctd());
    for (long c : {1, 2, 3, 4, 5, 6, 99}) {
      t.Novo();
      t.Define_Numero(0, c);
      // Codes 1 to 6 and 99, each with its description from quirnola.
      t.Define_Texto(1, quirnola::Descricao_Atendimento(c));
      t.Grava();
    }
  }
  {
    dbf::Tabela t = dbf::Tabela::Cria(caminho("fnc.dbf"), melvor::Campos_Fnc());
    for (long c : {1, 2, 4, 5, 6, 7, 8}) {
      t.Novo();
      // Codes are stored as two-character text, so 1 becomes 01.
      t.Define_Texto(0, "0" + std::to_string(c));
      t.Define_Texto(1, quirnola::Descricao_Financiamento(c));
      t.Grava();
    }
  }
  {
    dbf::Tabela t = dbf::Tabela::Cria(caminho("apaaih.dbf"), melvor::Campos_Apaaih());
    // Keys join 23, the two-digit year and the type, so year 19 with type 50 gives 231950; types
    // without a description are skipped, and 999999 closes the table as a catch-all.
    for (int ano = 18; ano <= 21; ++ano)
      for (long tipo = 10; tipo <= 60; ++tipo) {
        std::string d = quirnola::Descricao_Tipo(tipo);
        if (d.empty()) continue;
        t.Novo();
        t.Define_Texto(0, "23" + std::to_string(ano) + std::to_string(tipo));
        t.Define_Texto(1, d);
        t.Grava();
      }
    t.Novo();
    t.Define_Texto(0, "999999");
    t.Define_Texto(1, "OUTROS PROCEDIMENTOS");
    t.Grava();
  }
  // Both files get identical rows: every elective procedure code, numbered from 1 in its
  // description.
  for (const char* nome : {"tbfed19.dbf", "tbfed20.dbf"}) {
    dbf::Tabela t = dbf::Tabela::Cria(caminho(nome), melvor::Campos_Tbfed());
    int n = 0;
    for (const auto& c : quirnola::Procedimentos_Eletivos()) {
      t.Novo();
      t.Define_Texto(0, c);
      t.Define_Texto(1, "PROCEDIMENTO CIRURGICO ELETIVO " + std::to_string(++n));
      t.Grava();
    }
  }
  // Each pair names a file and points at its rows.
  for (auto [nome, linhas] : {std::pair{"medmnc15.dbf", &med15}, std::pair{"medmnc18.dbf", &med18}}) {
    dbf::Tabela t = dbf::Tabela::Cria(caminho(nome), melvor::Campos_Media());
    for (const auto& l : *linhas) {
      t.Novo();
      t.Define_Numero(0, l.codmnc);
      t.Define_Texto(1, l.nome);
      t.Define_Numero(2, l.media);
      t.Grava();
    }
  }
  // Created with their fields and no rows.
  dbf::Tabela::Cria(caminho("quirnola.dbf"), melvor::Campos_Quirnola());
  dbf::Tabela::Cria(caminho("vidmnc.dbf"), melvor::Campos_Vidmnc());
}

std::vector<Linha_Media> Medias_Sorteadas(unsigned semente) {
  Sorteio s(semente);
  std::vector<Linha_Media> v;
  const auto& tabela = quirnola::Tabela_Municipios();
  for (int slot = 0; slot < quirnola::kSlots; ++slot)
    if (!tabela[slot].empty()) v.push_back({slot + 10, tabela[slot], 5 + s.Ate(49500) / 100.0});
  return v;
}

void Gera(const Opcoes& o) {
  fs::create_directories(o.pasta);
  Sorteio s(o.semente);
  auto diz = [&](const std::string& t) { if (o.progresso) o.progresso(t); };
  // yy is the competence's third and fourth characters, so 200809 gives 08.
  const std::string yy = o.competencia.substr(2, 2);
  const std::string mun = o.municipio;
  // Nine of the ten entries repeat the chosen municipality, so about 90% of AIHs get it.
  const std::vector<std::string> vizinhos = {mun, mun, mun, mun, mun, mun, mun, mun, mun, "230370"};
  const std::vector<std::string> cnes = {"2480045", "2528800", "2561492", "3021114", "2372967"};
  // rotina includes an empty code, drawn as often as each of the others.
  const std::vector<std::string> rotina = {"0301010072", "0303140151", "0310010039", "0411010034", "0415010012",
                                           "0202010473", ""};
  const std::vector<std::string> especs = {"01", "01", "01", "02", "03", "09", "90", "91"};
  const std::vector<std::string> cars = {"01", "01", "01", "02", "02", "03", "05", "99"};
  const std::vector<std::string> fins = {"06", "06", "06", "06", "04", "01", "05"};
  auto procedimento = [&]() -> std::string {
    // 35% of procedures are elective codes cut to ten characters; the rest come from rotina and
    // can be empty.
    if (s.Chance(35)) return s.Um(quirnola::Procedimentos_Eletivos()).substr(0, 10);
    return s.Um(rotina);
  };
  if (o.hospitalar) {
    diz("Produção hospitalar: " + std::to_string(o.aihs) + " AIHs");
    Banco_Producao b((fs::path(o.pasta) / Nome_Producao("HM", mun, o.competencia)).string(),
                     Banco_Producao::Sistema::Hospitalar);
    const std::vector<std::string> tipos = {"50", "50", "10", "10", "10", "11", "17"};
    for (long i = 1; i <= o.aihs; ++i) {
      // A braced list is evaluated left to right, so one AIH's draws happen in a fixed order. The
      // situation is 0 with 92% chance, otherwise 1 or 5 equally; the number joins 23, yy, a type
      // and seven digits into thirteen characters.
      Aih a{i, s.Chance(92) ? "0" : (s.Chance(50) ? "1" : "5"), s.Um(especs),
            "23" + yy + s.Um(tipos) + s.Digitos(7), o.competencia, s.Um(cnes), s.Um(vizinhos), procedimento(),
            s.Um(cars), s.Um(fins)};
      b.Insere(a);
      // n is drawn once, from 0 to 4 lines; each line copies the AIH's CNES, number and procedure
      // and gets a value from 10.00 to 5009.99.
      for (long k = 0, n = s.Ate(5); k < n; ++k)  // some AIHs have no lines
        b.Insere(Pa{i, o.competencia, a.cnes, a.num, a.proc, (1000 + s.Ate(500000)) / 100.0});
      // Progress is reported every 100000 rows.
      if (i % 100000 == 0) diz("  " + std::to_string(i) + " AIHs");
    }
    b.Conclui();
  }
  if (o.ambulatorial) {
    diz("Produção ambulatorial: " + std::to_string(o.linhas) + " linhas");
    Banco_Producao b((fs::path(o.pasta) / Nome_Producao("AM", mun, o.competencia)).string(),
                     Banco_Producao::Sistema::Ambulatorial);
    std::set<std::string> apacs;
    std::string apac_atual;
    for (long i = 1; i <= o.linhas; ++i) {
      std::string uid = s.Um(cnes);
      // sorte splits the rows: below 45 there is no APAC number; 45 to 54 get a number drawn
      // without the digits 2 and 3, so it can never begin with 23; the rest get an APAC shared
      // with nearby rows.
      int sorte = static_cast<int>(s.Ate(100));
      std::string apanum;
      if (sorte < 45) apanum = "";
      else if (sorte < 55) apanum = s.Digitos(13, "01456789");  // a number without "23"
      else {
        // A new APAC is drawn when there is none yet or with 30% chance, so runs of rows share
        // one; 23, yy, 60 or 20, and seven digits make thirteen characters.
        if (apac_atual.empty() || s.Chance(30))
          apac_atual = "23" + yy + (s.Chance(60) ? "60" : "20") + s.Digitos(7);
        apanum = apac_atual;
        // apacs records each pair of unit and number, so TB_APA gets at most one row per pair; one
        // first sighting in ten gets no row.
        if (!apacs.count(uid + apanum)) {
          apacs.insert(uid + apanum);
          if (!s.Chance(10)) b.Insere(Apa{uid, apanum, o.competencia, s.Chance(75) ? "01" : "02"});  // some missing
        }
      }
      std::string pa = s.Chance(45) ? procedimento() : "0301010072";
      // An empty draw from rotina is replaced by a fixed code, so every row has a procedure.
      if (pa.empty()) pa = "0202010473";
      // qt is 0 with 8% chance, otherwise 1 to 4; the value is multiplied by qt, so a zero
      // quantity has value 0.
      long qt = s.Chance(8) ? 0 : 1 + s.Ate(4);
      b.Insere(Prd{mun, uid, o.competencia, pa, qt, qt * (50 + s.Ate(200000)) / 100.0,
                   apanum, s.Um(fins) + "0000"});
      if (i % 100000 == 0) diz("  " + std::to_string(i) + " linhas");
    }
    b.Conclui();
  }
  diz("Tabelas dBase");
  // The same drawn averages fill both medmnc files; a fresh Sorteio on the seed makes them
  // independent of how many draws the databases used.
  auto medias = Medias_Sorteadas(o.semente);
  Escreve_Tabelas_Melvor(o.pasta, medias, medias);
}

}  // namespace amostra
