#pragma once

#include "app/windowslot.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}

// The main menu: the program's main window and the only way into the others.
//
// Controls:
//   Button1 — "Зашифровать файл": Form7
//   Button2 — "Расшифровать файл": Form8
//   Button6 — "Зашифровать архив": Form10
//   Button7 — "Расшифровать архив": Form11
//   Button5 — "Изменить пароль": Form9
//   Button3 — "О программе": Form2
//   Button4 — "Выход": closes the menu, which ends the program
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The windows the buttons open, handed over by start-up; each is made when first opened.
    struct Windows {
        vanterel::gui::WindowSlot *cryptFile = nullptr; // Button1
        vanterel::gui::WindowSlot *uncryptFile = nullptr; // Button2
        vanterel::gui::WindowSlot *about = nullptr; // Button3
        vanterel::gui::WindowSlot *password = nullptr; // Button5
        vanterel::gui::WindowSlot *cryptArchive = nullptr; // Button6
        vanterel::gui::WindowSlot *uncryptArchive = nullptr; // Button7
    };

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void setWindows(const Windows &windows) { m_windows = windows; }

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The menu comes back where it was, wherever the user moved it: a window manager places a
    // window shown again anew unless the program names its place.
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void open(vanterel::gui::WindowSlot *slot);

    std::unique_ptr<Ui::TForm1> ui;
    Windows m_windows;
    std::optional<QPoint> m_place; // where the menu was when it was hidden
};

extern TForm1 *Form1;
