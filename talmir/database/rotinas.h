#pragma once
// Small routines every window uses: the message box, the report writer, the
// window fades, the memory trim and text and number formatting.
#include <string>

namespace talmir {

// Every message box of the program.
void Mensagem(const std::string& texto);

// Writes one line to the report file in the installation folder; with inicio,
// or when the file is missing, starts the file anew with the report header.
void Grava_Relatorio(const std::string& linha, const std::string& arquivo, bool inicio);
// The same without the header.
void Grava_Linha(const std::string& linha, const std::string& arquivo, bool inicio);
// The three header lines and separator (without line ends), for a moment given
// as "dd/mm/yy hh:mm:ss".
std::string Cabecalho_Relatorio(const std::string& data_hora);

void Esmaece_Janela(const std::string& chave, int piso);
void Revela_Janela(const std::string& chave, int inicio);
void Libera_Memoria();

std::string Formata_Numero(long long valor, int largura);
std::string Espacos(int n);
std::string Alinha_Direita(const std::string& texto, int largura);
std::string Completa_Zeros(const std::string& texto, int largura);
bool Existem_Gestores_Consolidados();
std::string Sigla_UF(const std::string& codigo);

// The engine's reason for a failed connection, as a sentence to add to the
// system's message; a base held by another program is said plainly.
std::string Motivo_Conexao(const std::string& erro_banco);

}  // namespace talmir
