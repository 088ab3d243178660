#pragma once

#include "app/progressstrip.h"
#include "app/secondarywindow.h"

#include <QList>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace vanterel::gui {

// The base of the operation windows (Crypt and Uncrypt, file and archive). It owns what they
// all have: the password gate at the top, the status box, the progress strip of long passes,
// file drops onto the path boxes, and the busy flag that keeps a second pass from starting
// while one runs. A window builds its designed layout, hands the base its controls with
// setUpOperation() right after setupUi, and keeps in its own module only what it alone does.
// What every step of every operation window should do alike (where the focus goes when a
// step is shown, what Enter and Esc do) belongs here too.
class OperationWindow : public SecondaryWindow {
public:
    OperationWindow(QWidget *menu, Qt::WindowModality modality);

protected:
    // The designed controls that the base works with.
    struct Controls {
        QLabel *gatePrompt; // "Введите пароль"
        QLabel *gateHint; // "По умолчанию" and the installation's default password
        QLineEdit *password; // the gate's password box
        QAbstractButton *gateOk; // the gate's "Ok"
        QLineEdit *status; // the status box
        QList<QLineEdit *> pathBoxes; // take dropped files; a drop elsewhere fills the first
    };

    // Applies the designed look, fills the gate's hint, lets the path boxes take dropped files,
    // adds the progress strip, puts the focus in the password box, makes the gate's "Ok" and
    // Enter in the password box run `gateOk` (the window's designed handler), and "Назад" run
    // Button2Click.
    void setUpOperation(
        const Controls &controls, QAbstractButton *back, std::function<void()> gateOk);
    // The same for a designed layout: every operation window has its gate in Label2, Label3,
    // Edit1 and Button1, its status box in Edit6 and its "Назад" in Button2.
    template <typename Layout>
    void setUpOperation(Layout &ui, QList<QLineEdit *> pathBoxes, std::function<void()> gateOk)
    {
        setUpOperation(
            { ui.Label2, ui.Label3, ui.Edit1, ui.Button1, ui.Edit6, std::move(pathBoxes) },
            ui.Button2, std::move(gateOk));
    }

    // "Назад": closes the window, which shows the menu again.
    void Button2Click();

    // The gate's "Ok": when the typed password matches, hides the gate and shows `working`, in
    // that order, and returns true. A wrong password changes nothing and shows no message.
    bool openGate(std::initializer_list<QWidget *> working);

    void showStatus(const QString &text);

    // Runs `work` with the window marked busy; while it runs (the pass drains the event queue),
    // a further call does nothing, so a click cannot start a second pass in the same window.
    void unlessBusy(const std::function<void()> &work);

    // Work that a start button begins: the button is hidden while it runs. When the work fails
    // or is cancelled, `undo` runs, the button comes back with the status "Ожидание", ready for
    // a corrected retry, and the error goes on to the error dialog.
    void runFromStart(QAbstractButton *start, const std::function<void()> &work,
        const std::function<void()> &undo = {});

    // Shows the progress strip for `total` bytes of work while the returned run lives.
    ProgressRun showProgress(qint64 total);

private:
    Controls m_controls{};
    ProgressStrip *m_progress = nullptr;
    bool m_busy = false;
};

} // namespace vanterel::gui
