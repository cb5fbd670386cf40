#pragma once
// Controls of a Qt window set by name: each name is a child's objectName; the
// window's own name stands for its caption.
#include <QPointer>
#include <QWidget>

#include "ui.h"

namespace uiqt {

class Painel_Qt : public ui::Painel {
 public:
  explicit Painel_Qt(QWidget* janela) : janela_(janela) {}
  void Texto(const std::string& nome, const std::string& valor) override;
  void Progresso(const std::string& nome, long long posicao, long long maximo) override;
  // As 0xRRGGBB: a label's text colour, any other control's background.
  void Cor(const std::string& nome, unsigned rgb) override;
  void Habilita(const std::string& nome, bool sim) override;
  void Processa_Mensagens() override;

 private:
  QPointer<QWidget> janela_;
};

}  // namespace uiqt
