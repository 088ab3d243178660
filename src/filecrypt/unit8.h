#pragma once

#include "app/progressstrip.h"
#include "app/secondarywindow.h"

#include <memory>

namespace Ui {
class TForm8;
}

// Uncrypt file: decrypts one file with the key typed back in.
class TForm8 : public vanterel::gui::SecondaryWindow {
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
    vanterel::gui::ProgressStrip *m_progress;
    bool m_busy = false;
};

extern TForm8 *Form8;
