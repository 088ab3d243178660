#pragma once

#include "app/operationwindow.h"

#include <QByteArray>

#include <memory>

namespace Ui {
class TForm7;
}

// Crypt file: encrypts one file into another with a fresh key and shows the key once.
class TForm7 : public vanterel::gui::OperationWindow {
public:
    explicit TForm7(QWidget *menu);
    ~TForm7() override;

    void Button1Click(); // the password gate
    void Button2Click(); // "Назад"
    void Button3Click(); // "Зашифровать"
    void Button4Click(); // the small "Ok" beside the key
    void Button5Click(); // "Копировать"
    void BitBtn1Click();
    void BitBtn2Click();

private:
    std::unique_ptr<Ui::TForm7> ui;
    QByteArray K0;
    int VMAX = 0;
};

extern TForm7 *Form7;
