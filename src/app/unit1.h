#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

// The main menu: the program's main window and the only way into the others.
class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void open(QWidget *window);

    std::unique_ptr<Ui::TForm1> ui;
};

extern TForm1 *Form1;
