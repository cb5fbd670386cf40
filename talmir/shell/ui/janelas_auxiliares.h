#pragma once
// The read-only auxiliary windows: about, read-me, text-file viewer and the
// verification report viewer.
#include <QDialog>
#include <string>

class QLabel;
class QListWidget;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace talmir { struct Texto_Carregado; }

namespace uiqt {
// A read-only memo in a fixed-pitch font with both scroll bars.
QPlainTextEdit* Memo_Fixo(QWidget* pai, const QString& nome);
void Mostra_Texto(QPlainTextEdit* memo, const talmir::Texto_Carregado& t);
// Opacity from 0 up in steps of 3 / from 255 down in steps of 3, letting messages run.
void Revela_Passos(QWidget* w);
void Esmaece_Passos(QWidget* w);
}  // namespace uiqt

// A modal dialog that fades in once shown and out when it closes.
class Janela_Esmaecida : public QDialog {
  Q_OBJECT
 public:
  explicit Janela_Esmaecida(QWidget* pai, bool esmaece);
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool esmaece_;
  bool revelada_ = false;
};

class TF_CeAbout : public Janela_Esmaecida {
  Q_OBJECT
 public:
  explicit TF_CeAbout(QWidget* pai = nullptr);
  void FormActivate();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* versao_ = nullptr;
};

class TFRM_LEIAME : public Janela_Esmaecida {
  Q_OBJECT
 public:
  explicit TFRM_LEIAME(QWidget* pai = nullptr);
  void FormCreate();
  QPlainTextEdit* Memo1 = nullptr;
};

class TF_LER_ARQ : public Janela_Esmaecida {
  Q_OBJECT
 public:
  explicit TF_LER_ARQ(QWidget* pai = nullptr, const std::string& pasta = "");
  void Muda_Pasta(const QString& pasta);
  void FileListBox1DblClick();
  void BitBtn2Click();
  QString Pasta() const { return pasta_; }
  QComboBox* DriveComboBox1 = nullptr;
  QListWidget* DirectoryListBox1 = nullptr;
  QListWidget* FileListBox1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 private:
  QString pasta_;
};

class TF_rel_talmir : public Janela_Esmaecida {
  Q_OBJECT
 public:
  TF_rel_talmir(QWidget* pai, const std::string& gestor);
  void FormCreate(const std::string& gestor);
  QLabel* Cabecalho = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
};

// Opens the verification report viewer for a manager code (as shown in LE_GESTAO), modally.
void Abre_Relatorio_TALMIR(QWidget* pai, const std::string& gestor);
