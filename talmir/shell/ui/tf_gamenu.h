#pragma once
// The main window: status area, main menu, start-up on first activation,
// the typed-key buffer and the menu commands.
#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "inicio.h"
#include "menu.h"
#include "painel_qt.h"

class QAction;
class QFrame;
class QLabel;

class TF_GAMENU : public QMainWindow {
  Q_OBJECT
 public:
  explicit TF_GAMENU(QWidget* pai = nullptr);
  ~TF_GAMENU() override;

  // The start-up sequence; runs once, when the window first shows.
  void FormActivate();
  // Applies the core's enabled and visible flags to the menu entries.
  void Aplica_Menu();

  QAction* Entrada(const std::string& nome) const;
  const talmir::Inicio_Programa& Inicio() const { return inicio_; }
  bool Terminou() const { return terminou_; }
  int Codigo_Saida() const { return codigo_; }

  // Opens the national reference-table load window (set once that window exists).
  std::function<void()> abre_carga_nacional;
  // Opens the load window after the schema update (set once that window exists).
  std::function<void()> abre_carga;
  // Connects a menu entry to the window another subsystem opens for it.
  void Define_Acao(const std::string& nome, std::function<void()> abre);

 public slots:
  void CONUSUClick();
  void CONSENClick();
  void UTLBKPClick();
  void SobreoSistema1Click();
  void LEIAME1Click();
  void LerArquivoTextotxt1Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* Monta_Status(QWidget* pai);  // the status area; also installs the status bar
  void Monta_Menu();
  void Centraliza_Panel1();
  void Termina(int codigo);
  void Tecla(QKeyEvent* e);
  void Devolve_Teclado();  // after a menu closes, keys reach the window again

  uiqt::Painel_Qt painel_;
  talmir::Inicio_Programa inicio_;
  talmir::Teclas_Principal teclas_;
  std::map<std::string, QAction*> acoes_;
  QWidget* fundo_ = nullptr;
  QFrame* panel1_ = nullptr;
  bool ativado_ = false;
  bool terminou_ = false;
  int codigo_ = 0;
};
