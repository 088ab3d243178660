#pragma once

#include <QWidget>

#include <initializer_list>

namespace vanterel::gui {

// A secondary window: 300 × 400 and not resizable, its own task-bar button, centred on the
// main menu when shown.
// Closing it, by its "Назад" or by the frame's close control, shows the menu again, unless the
// program is ending.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    SecondaryWindow(QWidget *menu, Qt::WindowModality modality);

    // Shows the window in the menu's place, as the menu's button does.
    void showInsteadOfMenu();

protected:
    // A window moves from step to step by showing and hiding designed controls, in the order
    // given.
    static void showAll(std::initializer_list<QWidget *> widgets);
    static void hideAll(std::initializer_list<QWidget *> widgets);

    // Esc does what "Назад" does.
    virtual void escapePressed() { close(); }

    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_menu;
};

} // namespace vanterel::gui
