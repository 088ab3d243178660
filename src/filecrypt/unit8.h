#pragma once

#include "app/operationwindow.h"

#include <memory>

namespace Ui {
class TForm8;
}

// Uncrypt file: decrypts one file with the key typed back in.
class TForm8 : public vanterel::gui::OperationWindow {
public:
    explicit TForm8(QWidget *menu);
    ~TForm8() override;

    void Button1Click(); // the password gate
    void Button2Click(); // "Назад"
    void Button3Click(); // "Расшифровать"
    void BitBtn1Click();
    void BitBtn2Click();

private:
    std::unique_ptr<Ui::TForm8> ui;
};

extern TForm8 *Form8;
