#pragma once

#include "app/operationwindow.h"

#include <QByteArray>
#include <QFile>

#include <memory>

namespace Ui {
class TForm10;
}
namespace vanterel {
class ArchiveWriter;
}

// Crypt archive: encrypts several files, one after another, under one key into one archive.
class TForm10 : public vanterel::gui::OperationWindow {
public:
    explicit TForm10(QWidget *menu);
    ~TForm10() override;

    void Button1Click(); // the password gate
    void Button2Click(); // "Назад"
    void Button3Click(); // "Начать шифрование": the first member
    void Button4Click(); // "Продолжить шифрование": a further member
    void Button5Click(); // "Копировать"
    void BitBtn1Click(); // "Добавить файл в архив"
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click(); // "Закончить шифрование"

private:
    std::unique_ptr<QFile> openSource(); // the file named by Edit2, never the archive
    void appendMember(QFile &source);
    void showChoice(); // the member is written: add another or finish

    std::unique_ptr<Ui::TForm10> ui;
    QByteArray K0;
    int VMAX = 0;
    QString PATHTO;
    std::unique_ptr<QFile> m_archive;
    std::unique_ptr<vanterel::ArchiveWriter> m_writer;
};

extern TForm10 *Form10;
