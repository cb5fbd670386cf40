#pragma once
// Message boxes of the window programs.
#include <QWidget>

#include "ui.h"

namespace uiqt {

class Sink_Qt : public ui::Sink {
 public:
  // Information box with a question icon and a single OK button.
  void Mensagem(const std::string& texto) override;
  // Warning icon, its own caption.
  void Aviso(const std::string& texto, const std::string& titulo) override;
  // Yes and No.
  bool Pergunta(const std::string& texto) override;
};

}  // namespace uiqt
