#pragma once

#include "app/designedwindow.h"
#include "app/operationwindow.h"
#include "app/windowslot.h"

namespace Ui {
class TForm8;
}

// Uncrypt file: decrypts one file with the key typed back in.
//
// Controls:
//   Label2, Label3, Edit1, Button1 — the password gate; Label7, Edit6 — the status box;
//   Button2 — "Назад" (these, and the browse buttons below, run by OperationWindow)
//   Label6, Edit2 — the encrypted file's path; BitBtn2 — browses for it
//   Label5, Edit3 — the key, as typed
//   Label4, Edit4 — the decrypted file's path; BitBtn1 — browses for it
//   Button3 — "Расшифровать": runs the pass
class TForm8 : public vanterel::gui::DesignedWindow<Ui::TForm8, vanterel::gui::OperationWindow> {
    Q_OBJECT
public:
    explicit TForm8(QWidget *menu);
    ~TForm8() override;

    void Button3Click();
};

extern vanterel::gui::Window<TForm8> Form8;
