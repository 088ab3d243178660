#pragma once

#include "app/designedwindow.h"
#include "app/operationwindow.h"
#include "app/windowslot.h"

#include <QByteArray>

namespace Ui {
class TForm7;
}

// Crypt file: encrypts one file into another with a fresh key and shows the key once.
//
// Controls:
//   Label2, Label3, Edit1, Button1 — the password gate; Label7, Edit6 — the status box;
//   Button2 — "Назад" (these, and the browse buttons below, run by OperationWindow)
//   Label4, Edit2 — the source path; BitBtn1 — browses for the source
//   Label5, Edit3 — the key length ("6"), corrected in place by the start
//   Label6, Edit4 — the destination path; BitBtn2 — browses for the destination
//   Button3 — "Зашифровать": generates the key and runs the pass
//   Label8, Edit5 — "Твой ключ:" and the key, shown once after the pass
//   Button4 — the small "Ok" beside the key: hides it, ready for the next file
//   Button5 — "Копировать": puts the key on the clipboard
// Module variables:
//   K0 — the key of the last pass, shown in Edit5
//   VMAX — its length, as read from Edit3
class TForm7 : public vanterel::gui::DesignedWindow<Ui::TForm7, vanterel::gui::OperationWindow> {
    Q_OBJECT
public:
    explicit TForm7(QWidget *menu);
    ~TForm7() override;

    void Button3Click(); // the pass; the key is shown
    void Button4Click(); // the key is hidden again
    void Button5Click();

private:
    QByteArray K0;
    int VMAX = 0;
};

extern vanterel::gui::Window<TForm7> Form7;
