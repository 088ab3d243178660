#pragma once

#include "app/secondarywindow.h"

#include <memory>

namespace Ui {
class TForm9;
}

// Change password: proves the current password, then writes the new one's digest.
class TForm9 : public vanterel::gui::SecondaryWindow {
public:
    explicit TForm9(QWidget *menu);
    ~TForm9() override;

    void Button1Click(); // "Ok": the old password
    void Button2Click(); // "Назад"
    void Button3Click(); // "Применить": the new password

private:
    std::unique_ptr<Ui::TForm9> ui;
};

extern TForm9 *Form9;
