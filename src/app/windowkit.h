#pragma once

// What every window of the program shares: click handlers that report their errors, the
// file dialogs and the error dialog behind replaceable functions (so tests answer them in
// advance), the event draining of long passes, and the frame of a secondary window.

#include "app/designedlook.h"
#include "app/filedrops.h"
#include "cipher/pass.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>

namespace vanterel::gui {

// --- Errors -------------------------------------------------------------------------------

// Shows an error that ended a click: the user may continue or end the program.
// Tests install a recorder instead; passing an empty function restores the dialog.
using ErrorSink = std::function<void(const QString &message)>;
void setErrorSink(ErrorSink sink);
void reportError(const QString &message);

// Runs a click handler; an error it throws is reported and the event loop goes on.
void runHandler(const std::function<void()> &handler);

template <typename Form> void onClick(QAbstractButton *button, Form *form, void (Form::*handler)())
{
    QObject::connect(button, &QAbstractButton::clicked, form,
        [form, handler] { runHandler([form, handler] { (form->*handler)(); }); });
}

// Enter in a line edit acts like a click on its window's button.
template <typename Form> void onReturn(QLineEdit *edit, Form *form, void (Form::*handler)())
{
    QObject::connect(edit, &QLineEdit::returnPressed, form,
        [form, handler] { runHandler([form, handler] { (form->*handler)(); }); });
}

// --- File dialogs ---------------------------------------------------------------------------

enum class FileRole {
    Open, // an existing file to read
    Save, // a file to create or replace; the dialog asks before replacing
};
// Returns the chosen full path, or an empty string when the user cancelled.
using FileChooser = std::function<QString(QWidget *parent, FileRole role, const QString &current)>;
void setFileChooser(FileChooser chooser);
QString chooseFile(QWidget *parent, FileRole role, const QString &current);

// Runs the file dialog for a browse button and, when the user confirms, puts the chosen path
// into the box.
void browseInto(QLineEdit *box, FileRole role);

// --- Passes ----------------------------------------------------------------------------------

// The hook a window gives to a pass or a scan: drains the event queue between blocks (at most
// every 15 ms), and stops the work when the program is ending.
ProgressHook drainEvents();

// Set once the main window closes; running passes stop at their next block.
void requestQuit(bool quit = true);
bool quitRequested();

// --- Clipboard ---------------------------------------------------------------------------------

// Puts a key on the clipboard as plain text, marked so that clipboard managers keep no copy.
void copySecret(const QString &text);

// --- Windows --------------------------------------------------------------------------------

// A secondary window: 300 × 400, its own task-bar button, centred on the main menu when shown.
// Closing it, by its "Назад" or by the frame's close control, shows the menu again.
class SecondaryWindow : public QWidget {
public:
    explicit SecondaryWindow(bool modal);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// Runs `work` with `guard` set, so that a click that arrives during the pass (through the
// drained event queue) cannot start a second pass in the same window.
class BusyGuard {
public:
    explicit BusyGuard(bool &busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_busy;
};

// The gate's hint: "По умолчанию" and the installation's default password.
QString gateHint();

// Shows and hides controls in the order given.
void showAll(std::initializer_list<QWidget *> widgets);
void hideAll(std::initializer_list<QWidget *> widgets);

} // namespace vanterel::gui
