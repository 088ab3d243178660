#pragma once

#include "app/designedwindow.h"
#include "app/windowslot.h"

namespace Ui {
class TForm9;
}

// Change password: proves the current password, then writes the new one's digest.
//
// Controls:
//   Label2 — "Введите старый пароль"; Label3 — "Введите новый пароль", in its place after "Ok"
//   Edit1 — the old password, then the new one
//   Button1 — "Ok": checks the old password
//   Button3 — "Применить": writes the new password's digest
//   Label4 — "Успешно", once written
//   Button2 — "Назад"
class TForm9 : public vanterel::gui::DesignedWindow<Ui::TForm9> {
    Q_OBJECT
public:
    explicit TForm9(QWidget *menu);
    ~TForm9() override;

    void Button1Click();
    void Button2Click();
    void Button3Click();
};

extern vanterel::gui::Window<TForm9> Form9;
