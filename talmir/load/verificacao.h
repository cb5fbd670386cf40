#pragma once
// The verification run after a clean load: the phases that check the loaded
// month against the national tables, the text report with its conventions,
// the machine-readable error list, the summary and the control row.
// Texts are Windows-1252; keep non-ASCII literals in the .cpp files.
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui { class Painel; }
namespace fb { class Consulta; }

namespace talmir {

class Carga_DBF_JUV;
class TTALMIR_Data_Module;

enum class Resultado_Fase { Sem_Erros, Com_Erros, Nao_Disponivel };

struct Resultado_Verificacao {
  std::array<Resultado_Fase, 5> fases{Resultado_Fase::Nao_Disponivel, Resultado_Fase::Nao_Disponivel,
                                      Resultado_Fase::Nao_Disponivel, Resultado_Fase::Nao_Disponivel,
                                      Resultado_Fase::Nao_Disponivel};
  // Records each phase went through and its wall time (for the benchmark).
  std::array<long long, 5> registros{};
  std::array<double, 5> segundos{};
  // The engine's reason when the run stopped on a database error.
  std::string erro;
  // A clean run's VEPE report (its path) and attestation number; when the
  // report could not be written, why (and the base stays not verified).
  std::string vepe;
  std::optional<long long> atestado;
  std::string erro_vepe;
  double segundos_vepe = 0;  // the statement's wall time (for the benchmark)
  // Only a base whose five phases ran and passed is verified without errors.
  bool Sem_Erros() const;
};

class Verificacao {
 public:
  Verificacao(TTALMIR_Data_Module& dm, ui::Painel& painel, Carga_DBF_JUV& carga);
  ~Verificacao();

  // The whole run; commits the control row before it returns.
  Resultado_Verificacao RODA_TALMIR();

  bool Critica_Fase_01(const std::string& r);
  bool Critica_Fase_02(const std::string& r);
  bool Critica_Fase_03(const std::string& r);
  bool Critica_Fase_04(const std::string& r);
  bool Critica_Fase_05(const std::string& r);
  int Pode_Programar(const std::string& r, const std::string& pa, long long qt, const std::string& linha,
                     const std::string& tpfin, const std::string& tipo_ups, const std::string& descricao,
                     const std::string& cmp, const std::string& ups);
  void Seta_Erro(const std::string& fase);

  // Lookups (public so that their rules can be tested on their own).
  bool Exige_Servico(const std::string& pa, const std::string& ups, const std::string& cmp, const std::string& mvm);
  int Confere_CBO(const std::string& pa, const std::string& ups, const std::string& cmp,
                  const std::string& instrumento, bool servico_ok, const std::string& mvm, const std::string& cbo);
  bool Exige_Habilitacao(const std::string& pa, const std::string& ups, const std::string& cmp);
  double Incremento_Informado(const std::string& cmp, const std::string& pa, const std::string& ha1,
                              const std::string& ha2);
  double Incremento_Calculado(const std::string& pa, const std::string& ups, const std::string& cmp);
  bool Regra_Condicionada(const std::string& cmp, const std::string& pa, const std::string& regra);
  bool CID_Inexistente(const std::string& cid, const std::string& cmp);
  bool CID_do_Procedimento(const std::string& cid, const std::string& pa, const std::string& cmp);
  bool APAC_Cadastrada(const std::string& ups, const std::string& cmp, const std::string& apac,
                       const std::string& mvm);
  bool Equipe_AD_Valida(const std::string& pa, const std::string& ups, const std::string& cmp,
                        const std::string& ine, const std::string& equipe, const std::string& cns,
                        const std::string& cbo);
  bool Instrumento_Diferente(const std::string& ups, const std::string& pa, const std::string& cmp,
                             const std::string& instrumento);
  static bool Linha_Valida(const std::string& texto);

  // ---- phase 4 (fase_04.cpp)
  enum class Faixa_Numero { APAC, RAAS };
  // CDN_DSCR of a national code table item, kept for the run.
  std::string Descricao_CDN_Cache(const std::string& tb, const std::string& it);
  // 1 invalid card, 9 blank card for a procedure that asks for one, 0 otherwise.
  int Cartao_Paciente(const std::string& cartao, const std::string& pa, const std::string& cmp);
  bool Orgao_Emissor_Valido(const std::string& codigo);
  bool Numero_Usado(Faixa_Numero faixa, const std::string& numero);
  // 1..5 for the first value (produced, approved, federal, local, increment)
  // that an accepted secondary record of the APAC carries; 0 when none.
  int Secundario_Com_Valor(const std::string& ups, const std::string& cmp, const std::string& pa,
                           const std::string& apac);
  // The APAC has production records; cid_diferente tells whether one of them
  // states another principal CID than its first procedure.
  bool APAC_na_Producao(const std::string& ups, const std::string& cmp, const std::string& mvm,
                        const std::string& apac, bool& cid_diferente);
  bool RAAS_na_Producao(const std::string& ups, const std::string& cmp, const std::string& insrg,
                        const std::string& cns, const std::string& inicio);
  bool Habilitacao_1705(const std::string& cmp, const std::string& pa, const std::string& ups);
  std::string Nome_Gestor_Cache(const std::string& codigo);

 private:
  struct Procedimento_Individual {
    std::string sexo, cnspcn, exigcas, apacont, laudo, eletiva;
  };
  const Procedimento_Individual* Procedimento_4(const std::string& cmp, const std::string& pa);
  void Critica_BPI(const std::string& r);
  void Critica_APA(const std::string& r);
  void Critica_RAS(const std::string& r);
  std::map<std::string, std::optional<Procedimento_Individual>> pa4_;
  std::map<std::string, std::string> cdn4_, gestor_;

 public:

  // ---- phase 5 and the VEPE report (fase_05.cpp, vepe.cpp)
  bool CNPJ_Cadastrado(const std::string& cnpj);
  // PA_CTF of the procedure in the competence, trimmed; "ERRO" when absent.
  std::string Classificacao_Procedimento(const std::string& cmp, const std::string& pa);
  bool Procedimento_na_Producao(const std::string& cmp, const std::string& pa);

  // One line of the VEPE statement; the value in ten-thousandths of a real.
  struct TVetItensVEPE {
    int grupo = 0;
    long long item = 0;
    std::string descricao;
    long long valor = 0;
  };
  // Writes the VEPE report and its S_VEPE rows in the production transaction
  // (not committed here). True only when every section, the attestation and
  // every row were written; otherwise Falha_VEPE says why.
  bool Gera_VEPE();
  void CarregarVetorVEPE(int grupo, long long item, long long valor, const std::string& descricao);
  void AtualizarTB_VEPE(long long n, const std::string& gestor, const std::string& cmp);
  const std::vector<TVetItensVEPE>& Itens_VEPE() const { return itens_vepe_; }
  // The attestation number of the last report written by this run.
  std::optional<long long> Numero_Atestado() const { return atestado_; }
  const std::string& Falha_VEPE() const { return falha_vepe_; }
  static std::string Arquivo_VEPE(const std::string& gestao, const std::string& cmp) {
    return "VEPE_" + gestao + "_" + cmp + ".TXT";
  }

 private:
  std::vector<TVetItensVEPE> itens_vepe_;
  std::optional<long long> atestado_;
  std::string falha_vepe_;
  std::string vepe_conteudo_;  // what the report should hold, to confirm it was written
  bool gravacao_falhou_ = false;
  void Linha_VEPE(const std::string& texto, bool inicio = false);
  void Erro_Secao_VEPE(const std::string& secao, const std::string& erro);

 public:

  // The summary file for a run's phase results.
  void Grava_Resumo(const Resultado_Verificacao& r);

  // Phase n's outcome as the run keeps it (not read back from a colour).
  bool Fase_Com_Erro(int n) const { return erro_[static_cast<std::size_t>(n)]; }

  // Reference rows read once per run, keyed by competence and procedure.
  struct Procedimento_Ref {
    std::string dc, ctf, doc, idebpa, exigcbo, rub;
    long long idademn = 999, idademx = 999;
  };

 private:
  friend class Registro_Erro;
  struct Consultas;

  std::string Caixa(const std::string& nome) const;
  void Status(int fase, const std::string& prefixo, long long pos, long long max, long long erros);
  void Linha(const std::string& texto);
  void Csv(int fase, const std::string& tabela, const std::string& registro, const std::string& descricao,
           const std::string& erro);
  std::string Registro_Da_Chave(const std::string& check_sum);
  long long Conta(const std::string& sql);
  long long Registros_Lidos(const std::string& tabela);

  // Shared lookups.
  bool UPS_Cadastrada(const std::string& ups);
  std::string Tipo_UPS(const std::string& ups);
  std::string Nome_Municipio(const std::string& codigo);
  long long Qtd_Mantenedoras(const std::string& ups_mnt);
  bool Mantenedora_Tem_UPS(const std::string& mnt);
  bool CBO_Valido(const std::string& cbo);
  const Procedimento_Ref* Procedimento(const std::string& cmp, const std::string& pa);
  std::string Descricao_Procedimento(const std::string& cmp, const std::string& pa);
  std::string Bloco_Financiamento(const std::string& cmp, const std::string& pa);
  bool Tipo_Prestador_Compativel(const std::string& cmp, const std::string& pa, const std::string& tipo_ups);
  const std::vector<std::pair<std::string, std::string>>& Servicos_Exigidos(const std::string& cmp,
                                                                           const std::string& pa9);
  const std::vector<std::pair<std::string, std::string>>& Servicos_UPS(const std::string& ups, const std::string& cmp);
  const std::vector<std::string>& CBOs_Procedimento(const std::string& cmp, const std::string& pa9);
  const std::set<std::string>& CBOs_UPS(const std::string& ups, const std::string& cmp);
  const std::vector<std::array<std::string, 3>>& Habilitacoes_UPS(const std::string& ups7);
  bool Habilitacao_Valida(const std::string& ups, const std::string& ha, const std::string& cmp);
  const std::vector<std::pair<std::string, double>>& Incrementos(const std::string& cmp, const std::string& pa9);
  void Esquece_Unidade();

  void Critica_PRD(const std::string& r, long long& total, long long& com_erro, long long max);
  void Critica_DPG(const std::string& r);

  TTALMIR_Data_Module& dm_;
  ui::Painel& painel_;
  Carga_DBF_JUV& carga_;
  std::string cmp_;
  std::string r_;  // the report file the current phase writes
  std::array<bool, 6> erro_{};
  std::array<std::string, 6> status_;
  long long lidos_ = 0;  // records the phases went through, one per status update
  std::unique_ptr<Consultas> q_;
  std::ofstream csv_;
  std::string csv_caminho_;

  // Run-long caches: bounded by the reference tables, not by the month's size.
  std::map<std::string, std::optional<Procedimento_Ref>> pa_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> pasrv_;
  std::map<std::string, std::vector<std::string>> pacbo_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> paha_;
  std::map<std::string, std::vector<std::pair<std::string, double>>> pain_;
  std::map<std::string, std::vector<std::string>> patp_;
  std::map<std::string, bool> regra_, cid_, pacid_, cdn_, ups_;
  std::map<std::string, std::string> tipo_ups_, municipio_;
  // Per unit of production: cleared when the next unit starts.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> srv_;
  std::map<std::string, std::set<std::string>> emu_;
  std::map<std::string, std::vector<std::array<std::string, 3>>> upsha_;
};

// Hooks the verification run into a load: the window and the command line
// call this once after building the load core. The answer holds the outcome
// of the last run.
std::shared_ptr<Resultado_Verificacao> Registra_Verificacao(Carga_DBF_JUV& carga, TTALMIR_Data_Module& dm,
                                                            ui::Painel& painel);

}  // namespace talmir
