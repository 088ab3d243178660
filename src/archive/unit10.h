#pragma once

#include "app/designedwindow.h"
#include "app/operationwindow.h"
#include "app/windowslot.h"

#include <QByteArray>
#include <QFile>

#include <memory>

namespace Ui {
class TForm10;
}
namespace vanterel {
class ArchiveWriter;
class OutputFile;
} // namespace vanterel

// Crypt archive: encrypts several files, one after another, under one key into one archive.
//
// Controls:
//   Label2, Label3, Edit1, Button1 — the password gate; Label7, Edit6 — the status box;
//   Button2 — "Назад" (these, and the browse buttons below, run by OperationWindow)
//   Label4, Edit2 — the next source's path, and at the end the key; BitBtn2 — browses for it
//   Label5, Edit3 — the archive's path; BitBtn3 — browses for it
//   Label6, Edit4 — the key length ("6"), corrected in place by the start
//   Button3 — "Начать шифрование": generates the key, creates the archive, writes member 1
//   BitBtn1 — "Добавить файл в архив": asks for a further source
//   Button4 — "Продолжить шифрование": writes that source as the next member
//   BitBtn4 — "Закончить шифрование": saves the archive at its path, then shows the key in
//             Edit2
//   Label8 — "Ваш ключ:"; Button5 — "Копировать": puts the key on the clipboard
// Module variables:
//   K0 — the archive's key, the same for every member
//   VMAX — its length, as read from Edit4
//   PATHTO — the archive's path, as it stood in Edit3 at the start
class TForm10 : public vanterel::gui::DesignedWindow<Ui::TForm10, vanterel::gui::OperationWindow> {
    Q_OBJECT
public:
    explicit TForm10(QWidget *menu);
    ~TForm10() override;

    void Button3Click(); // member 1; then the choice: another file or finish
    void BitBtn1Click(); // another file
    void Button4Click(); // a further member; then the choice again
    void BitBtn4Click(); // finish: the key is shown
    void Button5Click();

    // An archive begun and not finished is lost with its key, which is not shown yet.
    QStringList lostOnEnd() const override;
    bool canShowKey() const override;
    void showKey() override; // finishes the archive, in sight

private:
    std::unique_ptr<QFile> openSource(); // the file named by Edit2, never the archive
    void appendMember(QFile &source);
    void showChoice(); // the member is written: add another or finish
    void showFinished(); // the archive is saved: its key is shown

    QByteArray K0;
    int VMAX = 0;
    QString PATHTO;
    // Open from the start to the finish, in a temporary file that becomes the file at PATHTO
    // only at the finish, when the key is shown.
    std::unique_ptr<vanterel::OutputFile> m_archive;
    std::unique_ptr<vanterel::ArchiveWriter> m_writer; // appends the members to m_archive
};

extern vanterel::gui::Window<TForm10> Form10;
