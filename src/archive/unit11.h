#pragma once

#include "app/designedwindow.h"
#include "app/operationwindow.h"
#include "app/windowslot.h"

#include <memory>

namespace Ui {
class TForm11;
}
namespace vanterel {
class ArchiveReader;
}

// Uncrypt archive: scans an archive, then extracts its members one by one into files that
// the user names.
//
// Controls:
//   Label2, Label3, Edit1, Button1 — the password gate; Label7, Edit6 — the status box;
//   Button2 — "Назад" (these, and the browse buttons below, run by OperationWindow)
//   Label5, Edit2 — the archive's path; BitBtn2 — browses for it
//   Button3 — "Расшифровать": looks for the archive's first member
//   Label4, Edit4 — "Имя файла №" and the number of the member that comes next
//   Edit5 — the path that member is written to
//   Label8, Edit7 — the key, as typed
//   Button4 — "Продолжить": extracts the member into Edit5's file
//   Label9 — "Успешно!", once the last member is out
// Module variables:
//   PATHTO — the archive's path, as it stood in Edit2 at the scan
//   DELTA — the number of the member that comes next, from 1
//   m_reader — finds each member when the one before it is out, so that any number of
//     members takes the same memory; it opens the archive itself at the first extraction
class TForm11 : public vanterel::gui::DesignedWindow<Ui::TForm11, vanterel::gui::OperationWindow> {
    Q_OBJECT
public:
    explicit TForm11(QWidget *menu);
    ~TForm11() override;

    void Button3Click();
    void Button4Click();

private:
    // Member DELTA into Edit5's file; false when the user keeps an existing file there.
    bool extractMember();

    std::unique_ptr<vanterel::ArchiveReader> m_reader; // knows the member found last
    qint64 DELTA = 1;
    bool m_written = false; // member DELTA is out, the next one not yet looked for
    QString PATHTO;
};

extern vanterel::gui::Window<TForm11> Form11;
