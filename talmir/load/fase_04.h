#pragma once
// The rules of the individual production that need no database: patient
// data, dates, the billing reason and the coded clinical report of an APAC.
// Texts are Windows-1252; keep non-ASCII literals in the .cpp files.
#include <functional>
#include <string>
#include <vector>

namespace talmir {

// The national health-card number: 15 digits, first digit 1, 2, 7, 8 or 9,
// digits weighted 15 down to 1 summing to a multiple of 11.
bool CNS_Valido(const std::string& cartao);
// A letter or one of ! # $ % * , - / < > ? @ [ ] ^ { } ~ anywhere in the card.
bool Cartao_Com_Caracter_Invalido(const std::string& cartao);

bool Sexo_Valido(const std::string& sexo);
// Exactly 8 digits once trimmed.
bool CEP_Valido(const std::string& cep);
// A YYYYMMDD text that names a day of the calendar.
bool Data_Valida(const std::string& data);

// 1 blank competence; 2 birth date invalid or after the care date; 3 care
// date invalid or in a later month than the competence; 0 otherwise.
int Datas_BPI(const std::string& cmp, const std::string& nascimento, const std::string& atendimento);
// Born no later than the validity start, and not in a later month than the competence.
bool Nascimento_Compativel(const std::string& nascimento, const std::string& inicio, const std::string& cmp);
// The billing reason's complaint for an APAC type, or empty.
std::string Motivo_Cobranca(const std::string& tipo, const std::string& motivo, const std::string& saida);
// The last competence of a fixed validity of twelve competences that starts
// in the given one (the start counts as the first).
std::string Fim_Validade_12(const std::string& inicio);

// The lines of the clinical report APA_VARIA of one APAC that break its
// layout, by the procedure's report code; cid_inexistente answers for the
// CID items.
std::vector<std::string> Critica_Laudo(const std::string& laudo, const std::string& varia, const std::string& cmp,
                                       const std::string& tpaten,
                                       const std::function<bool(const std::string&)>& cid_inexistente);

}  // namespace talmir
