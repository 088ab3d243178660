/*
 * Lets a fixed-size window take the menu's place: it is centred on the menu when shown and brings
 * the menu back when closed. Without a menu it simply opens and closes on its own.
 */
#include "secondarywindow.h"

#include "app/programend.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

namespace vanterel::gui {

SecondaryWindow::SecondaryWindow(QWidget *menu, Qt::WindowModality modality)
    : QWidget(nullptr, Qt::Window)
    , m_menu(menu)
{
    // The controls keep their designed places, so the window keeps its designed size.
    setFixedSize(300, 400);
    setWindowModality(modality);
}

void SecondaryWindow::showInsteadOfMenu()
{
    if (m_menu)
        m_menu->hide();
    show();
    raise();
    activateWindow();
}

void SecondaryWindow::showAll(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->show();
}

void SecondaryWindow::hideAll(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->hide();
}

void SecondaryWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys that the focused control leaves alone reach the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SecondaryWindow::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, as after minimizing; centring then
    // would undo a move by the user.
    if (m_menu && !event->spontaneous()) {
        QRect frame = frameGeometry();
        frame.moveCenter(m_menu->frameGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

void SecondaryWindow::closeEvent(QCloseEvent *event)
{
    // The menu appears before this window goes, since Qt by default quits once the last visible
    // window has closed.
    if (m_menu && !quitRequested())
        m_menu->show();
    QWidget::closeEvent(event);
}

} // namespace vanterel::gui
