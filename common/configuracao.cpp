/*
 * Holds the installation settings: a fixed table of known keys with defaults, a secrecy flag and
 * an optional rule, a loader that reads a "chave = valor" file over those defaults, and typed
 * accessors. Each rule both checks a value and rewrites it to its normal form, and both Carrega
 * and Define run it, so a value that passed through either is stored as the rule left it. Carrega
 * starts from a default-filled Configuracao, converts each line to Windows-1252 when the whole
 * file is UTF-8, and stops with an exception at the first line it cannot accept. Atual holds the
 * process-wide instance, which has only the defaults until a caller assigns to it.
 */
#include "configuracao.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "texto.h"

namespace cfg {

// Reads an optionally signed decimal with nothing else around it; valor changes only on success.
// The limit is the largest magnitude allowed on the sign's side: "-5" against [-10, 10] checks its
// digits against 10, while "-1" against [0, 10] gets a limit of 0 and is refused at its first
// digit.
bool Le_Inteiro(const std::string& texto, long long minimo, long long maximo, long long& valor) {
  if (texto.empty()) return false;
  const bool negativo = texto[0] == '-';
  std::size_t i = negativo || texto[0] == '+' ? 1 : 0;
  if (i == texto.size()) return false;
  // Beyond the range is refused digit by digit, before anything can overflow.
  const unsigned long long limite =
      negativo ? (minimo < 0 ? 0ULL - static_cast<unsigned long long>(minimo) : 0ULL)
               : (maximo > 0 ? static_cast<unsigned long long>(maximo) : 0ULL);
  unsigned long long v = 0;
  for (; i < texto.size(); ++i) {
    char c = texto[i];
    if (c < '0' || c > '9') return false;
    // Keeping v at most limite / 10 before multiplying makes v x 10 + digit at most limite + 9,
    // which cannot wrap even when limite is 2^63; anything above limite is refused right after.
    if (v > limite / 10) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limite) return false;
  }
  // The negative is built as -(v - 1) - 1 so that v = 2^63, allowed when minimo is LLONG_MIN,
  // gives LLONG_MIN without negating a value a long long cannot hold; "-0" gives 0.
  long long r = negativo ? (v == 0 ? 0 : -static_cast<long long>(v - 1) - 1) : static_cast<long long>(v);
  // Still needed when the range excludes zero: "3" against [5, 10] passes the digit checks (limit
  // 10) and is refused here.
  if (r < minimo || r > maximo) return false;
  valor = r;
  return true;
}

namespace {

// A non-empty value is taken as written; there is nothing to normalise.
std::string Nao_Vazio(std::string& v) { return v.empty() ? "não pode ficar vazio" : ""; }

// The default account and its password are normalised as the sign-in boxes
// normalise what a user types (upper case, at most 15 and 6 characters), so
// the kit stores exactly what sign-in later compares.
std::string Texto_Conta(std::string& v, std::size_t maximo, const char* o_que) {
  if (v.empty()) return std::string(o_que) + " não pode ficar vazio";
  // The limit counts bytes, which are characters in Windows-1252.
  if (v.size() > maximo) return std::string(o_que) + " deve ter no máximo " + std::to_string(maximo) + " caracteres";
  // Accented Windows-1252 letters are allowed; blanks, control bytes and unassigned codes are not.
  for (unsigned char c : v)
    if (c <= 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D || c == 0xA0)
      return std::string(o_que) + " deve ter apenas letras, dígitos e sinais, sem espaços";
  // Upper-casing happens only after every byte passed, so a refused value is left as the user
  // wrote it.
  v = texto::Maiusculas(v);
  return "";
}
std::string Conta(std::string& v) { return Texto_Conta(v, 15, "o nome da conta"); }
std::string Senha_Conta(std::string& v) { return Texto_Conta(v, 6, "a senha"); }

std::string Paginas_Cache(std::string& v) {
  long long n = 0;
  // The value is stored in canonical decimal, so "+0100" becomes "100".
  if (!Le_Inteiro(v, 0, 262144, n)) return "deve ser um número inteiro de 0 a 262144 (páginas)";
  v = std::to_string(n);
  return "";
}

// Zero is refused, since these keys serve as multiplier and divisor.
std::string Fator_Faixa(std::string& v) {
  long long n = 0;
  if (!Le_Inteiro(v, 1, 1000000, n)) return "deve ser um número inteiro de 1 a 1000000";
  v = std::to_string(n);
  return "";
}

// "a,b": the shift a + b x position; every digit shifted at the positions the
// rule serves (even or odd, 0 to 9) must stay a printable single-byte character.
std::string Deslocamento(std::string& v, int primeira_posicao) {
  // The first comma splits; a second comma ends up in b's text and fails Le_Inteiro.
  auto virgula = v.find(',');
  long long a = 0, b = 0;
  if (virgula == std::string::npos || !Le_Inteiro(texto::Trim(v.substr(0, virgula)), -1000, 1000, a) ||
      !Le_Inteiro(texto::Trim(v.substr(virgula + 1)), -1000, 1000, b))
    return "deve ter a forma a,b com inteiros de -1000 a 1000 (deslocamento a + b x posição)";
  // Even positions are 0, 2, 4, 6, 8 and odd ones 1, 3, 5, 7, 9. With the even default "17,3" the
  // shift runs from 17 to 17 + 3 x 8 = 41; '0' + 17 = 65 is at least 33 and '9' + 41 = 98 is at
  // most 126, so every digit at every position stays printable.
  for (int p = primeira_posicao; p < 10; p += 2) {
    long long d = a + b * p;
    if ('0' + d < 33 || '9' + d > 126) return "leva um dígito para fora dos caracteres imprimíveis";
  }
  // Stored without blanks, in the form Par reads back.
  v = std::to_string(a) + "," + std::to_string(b);
  return "";
}
std::string Deslocamento_Par(std::string& v) { return Deslocamento(v, 0); }
std::string Deslocamento_Impar(std::string& v) { return Deslocamento(v, 1); }

// Whether the bytes are well-formed UTF-8.
bool Utf8_Valido(const std::string& s) {
  // Each step reads a lead byte, works out how many continuation bytes must follow (n), checks
  // them and jumps past the sequence.
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // 9 marks a byte that cannot start a sequence: a stray continuation byte (0x80 to 0xBF) or
    // 0xF8 and above. For "é" as C3 A9, C3 >> 5 is 6, so n is 1, and A9 & 0xC0 is 0x80.
    std::size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    // C0 and C1 could only start overlong two-byte forms; i + n reaching the end means the last
    // sequence is cut off.
    if (n == 9 || (n == 1 && c < 0xC2) || (n > 0 && i + n >= s.size())) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// Built once on first call and never changed; its order is the order Listagem gives, and Carrega
// and Define search it linearly. The lambdas capture nothing, so they convert to the rule's
// function pointer.
const std::vector<Definicao>& Definicoes() {
  static const std::vector<Definicao> d = {
      {kSenhaSysdba, "pinecrest", true, "administrator password of every Firebird connection and service"},
      {kFraseChave, "LUPA_VERNOTA", true, "passphrase from which the key cipher derives its keys", Nao_Vazio},
      {kContaPadrao, "MESTRE", false, "account signed in by the splash window", Conta},
      {kSenhaContaPadrao, "Q", true, "password of the default account", Senha_Conta},
      {kFaixaMultiplicador, "7", false, "multiplier of the used-number range key", Fator_Faixa},
      {kFaixaDivisor, "3", false, "divisor of the used-number range key", Fator_Faixa},
      {kFaixaDeslocPar, "17,3", false, "range-key shift at even positions: a,b gives a + b x position",
       Deslocamento_Par},
      {kFaixaDeslocImpar, "5,2", false, "range-key shift at odd positions: a,b gives a + b x position",
       Deslocamento_Impar},
      {kPaginasCache, "16384", false,
       "page cache of the local database's connection, in pages (0: the engine's default)", Paginas_Cache},
      {kContatoSuporte, "Suporte: procure a equipe de informática da Secretaria de Saúde da sua instalação.",
       false, "support contact text shown by the about window"},
      // 1 leaves the attestation sum the most room below the 32-bit limit it must fit.
      {"peso_atestado_vepe", "1", false,
       "weight of every term of the VEPE attestation number (agreed with whoever checks it)", Fator_Faixa},
      // Container password rule: (manager + competence) x multiplier + addend
      // stays within 32-bit signed arithmetic for six-digit inputs.
      {"remessa_multiplicador", "13", true, "multiplier of the remittance container password",
       [](std::string& v) -> std::string {
         long long n = 0;
         // Same normalisation as the other integer rules, with a ceiling of 1000.
         if (!Le_Inteiro(v, 1, 1000, n)) return "deve ser um número inteiro de 1 a 1000";
         v = std::to_string(n);
         return "";
       }},
      {"remessa_parcela", "4079", true, "addend of the remittance container password",
       [](std::string& v) -> std::string {
         long long n = 0;
         if (!Le_Inteiro(v, 1, 100000, n)) return "deve ser um número inteiro de 1 a 100000";
         v = std::to_string(n);
         return "";
       }},
      {"senha_vantro", "*ÂR$T529! 17wbâ", true, "archive password VANTRO tries first", Nao_Vazio},
      {"pasta_quirnola", "quirnola", false,
       "QUIRNOLA's folder: production databases, dBase tables, reports (relative: to the program's folder)"},
  };
  return d;
}

Configuracao::Configuracao() {
  // Every known key gets its default here, so Valor and Listagem find each key even when no file
  // was read.
  for (const auto& d : Definicoes()) valores_[d.chave] = d.padrao;
}

Configuracao Configuracao::Carrega(const std::string& caminho) {
  Configuracao c;
  // File names are the system's bytes (UTF-8); messages are Windows-1252 text.
  const std::string nome = texto::Utf8_Para_Cp1252(caminho);
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    // Only a missing file means "keep the defaults"; any other open failure, such as no
    // permission, stops the program with the reason from errno.
    if (errno == ENOENT) return c;
    throw Erro_Configuracao("Arquivo de configuração ilegível: " + nome + " (" + std::strerror(errno) + ")");
  }
  struct stat st {};
  // Any read, write or execute bit for group or others adds a warning to avisos; the load goes on.
  if (::stat(caminho.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
    c.avisos.push_back("Aviso: o arquivo de configuração " + nome +
                       " guarda senhas e pode ser lido por outros usuários (use chmod 600)");
  std::string conteudo;
  try {
    conteudo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    f.setstate(std::ios::badbit);  // a folder, or a read error
  }
  // bad() covers both the caught exception and a read error reported without one.
  if (f.bad()) throw Erro_Configuracao("Arquivo de configuração ilegível: " + nome);
  // The byte order mark is dropped before the UTF-8 test, so a file with a BOM is read like plain
  // UTF-8.
  if (conteudo.rfind("\xEF\xBB\xBF", 0) == 0) conteudo.erase(0, 3);
  // Decided once for the whole file: one invalid byte anywhere makes every line be taken as
  // Windows-1252 as it stands.
  const bool utf8 = Utf8_Valido(conteudo);
  std::istringstream linhas(conteudo);
  std::string linha;
  int numero = 0;
  while (std::getline(linhas, linha)) {
    ++numero;
    if (utf8) {
      // Converting back and comparing is how a lost character is detected.
      std::string convertida = texto::Utf8_Para_Cp1252(linha);
      // A character Windows-1252 cannot hold would silently become '?'.
      if (texto::Cp1252_Para_Utf8(convertida) != linha)
        throw Erro_Configuracao("Arquivo de configuração " + nome + ", linha " + std::to_string(numero) +
                                ": caractere sem representação em Windows-1252");
      linha = convertida;
    }
    std::string l = texto::Trim(linha);
    // Blank lines and lines starting with # or ; are skipped after trimming, but numero still
    // counts them, so messages give the line as an editor shows it.
    if (l.empty() || l[0] == '#' || l[0] == ';') continue;
    const std::string onde = nome + ", linha " + std::to_string(numero);
    // Only the first '=' splits, so a value may itself contain '='.
    auto igual = l.find('=');
    if (igual == std::string::npos) throw Erro_Configuracao("Arquivo de configuração inválido: " + onde);
    std::string chave = texto::Trim(l.substr(0, igual));
    std::string valor = texto::Trim(l.substr(igual + 1));
    const Definicao* d = nullptr;
    // Keys in the table are distinct, so this finds at most one definition.
    for (const auto& def : Definicoes())
      if (def.chave == chave) d = &def;
    // An unknown key stops the load rather than being ignored.
    if (!d) throw Erro_Configuracao("Chave desconhecida no arquivo de configuração " + onde + ": " + chave);
    // The rule may rewrite valor, and its rewritten form is what gets stored; a key with no rule
    // keeps the trimmed text, even if empty.
    if (d->valida) {
      std::string erro = d->valida(valor);
      if (!erro.empty())
        throw Erro_Configuracao("Valor inválido no arquivo de configuração " + onde + ", chave " + chave + ": " + erro);
    }
    // A key repeated in the file keeps its last value.
    c.valores_[chave] = valor;
  }
  return c;
}

const std::string& Configuracao::Valor(const std::string& chave) const {
  auto it = valores_.find(chave);
  // valores_ holds only keys from Definicoes, so any other name is refused here.
  if (it == valores_.end()) throw Erro_Configuracao("Configuração desconhecida: " + chave);
  return it->second;
}

long long Configuracao::Inteiro(const std::string& chave) const {
  long long n = 0;
  // The whole long long range is accepted, so this also reads keys that have no rule of their own.
  if (!Le_Inteiro(Valor(chave), LLONG_MIN, LLONG_MAX, n))
    throw Erro_Configuracao("Configuração " + chave + " deve ser um número inteiro");
  return n;
}

std::pair<int, int> Configuracao::Par(const std::string& chave) const {
  const std::string& v = Valor(chave);
  auto virgula = v.find(',');
  long long a = 0, b = 0;
  // Each half is trimmed and must fit an int, so the casts below keep the value.
  if (virgula == std::string::npos || !Le_Inteiro(texto::Trim(v.substr(0, virgula)), INT_MIN, INT_MAX, a) ||
      !Le_Inteiro(texto::Trim(v.substr(virgula + 1)), INT_MIN, INT_MAX, b))
    throw Erro_Configuracao("Configuração " + chave + " deve ter a forma a,b");
  return {static_cast<int>(a), static_cast<int>(b)};
}

void Configuracao::Define(const std::string& chave, const std::string& valor) {
  for (const auto& d : Definicoes()) {
    if (d.chave != chave) continue;
    // The rule works on a copy; nothing is stored unless it accepts the value.
    std::string v = valor;
    if (d.valida) {
      std::string erro = d.valida(v);
      if (!erro.empty()) throw Erro_Configuracao("Configuração " + chave + ": " + erro);
    }
    valores_[chave] = v;
    return;
  }
  throw Erro_Configuracao("Configuração desconhecida: " + chave);
}

std::vector<std::pair<std::string, std::string>> Configuracao::Listagem() const {
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& d : Definicoes())
    v.emplace_back(d.chave, d.segredo ? std::string("********") : valores_.at(d.chave));
  return v;
}

Configuracao& Atual() {
  // Created on first use with the defaults only; it holds the file's values only after a caller
  // assigns the result of Carrega to it.
  static Configuracao c;
  return c;
}

}  // namespace cfg
