#pragma once

#include "app/designedwindow.h"
#include "app/windowslot.h"

namespace Ui {
class TForm2;
}

// About: the product line, notes on archives and a contact line.
//
// Controls:
//   ListBox1 — the product line (with the build's version) and the notes, one per line
//   Button1 — "Назад"
class TForm2 : public vanterel::gui::DesignedWindow<Ui::TForm2> {
    Q_OBJECT
public:
    explicit TForm2(QWidget *menu);
    ~TForm2() override;

    void Button1Click();
};

extern vanterel::gui::Window<TForm2> Form2;
