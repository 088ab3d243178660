#pragma once

#include "app/clickhandlers.h"
#include "app/dialogs.h"
#include "app/programend.h"
#include "app/progressstrip.h"
#include "app/secondarywindow.h"

#include <QList>

#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace vanterel::gui {

// The base of the operation windows (Crypt and Uncrypt, file and archive). It owns what they
// all have: the password gate at the top, the status box, the progress strip of long passes,
// file drops onto the path boxes, and the busy flag that keeps a second pass from starting
// while one runs. A window hands the base its designed controls with setUpOperation() in its
// constructor, and keeps in its own module only what it alone does.
// What every step of every operation window should do alike (where the focus goes when a
// step is shown, what Enter and Esc do) belongs here too.
// A pass that runs is work at risk: the program's end asks first, and so does closing the
// window, which would otherwise leave the pass running unseen.
class OperationWindow : public SecondaryWindow, public WorkAtRisk {
    Q_OBJECT
public:
    OperationWindow(QWidget *menu, Qt::WindowModality modality);

    QStringList lostOnEnd() const override;

    // Files handed to the program (see handedfilequeue.h). A window takes one while no pass
    // runs and its start button is there to press, or its gate is still closed; the file
    // waits otherwise.
    bool takesHandedFile() const;
    // Puts `path` into the source box and empties the destination, which belonged to the file
    // before; the status says `announcement`. With the gate open, the focus goes to the next
    // box to fill.
    void takeHandedFile(const QString &path, const QString &announcement);
    // Says `announcement` instead of the last one, while the status box still shows that (the
    // count of the files handed over grew meanwhile).
    void reannounce(const QString &announcement);
    // Whether the gate is still closed.
    bool isLocked() const;
    // What the user does to bring the start button back, while it is hidden with no pass
    // running (Crypt file: the key is shown); empty for a window that never hides it so.
    QString startHiddenHint() const { return m_startHiddenHint; }
    // How many times the work of a start button has succeeded in this window.
    int finishedRuns() const { return m_finishedRuns; }
    bool isBusy() const { return m_busy; }
    // The window's title, as its title label shows it.
    QString title() const;

protected:
    // A box for a file's path: it takes dropped files, and its browse button, if it has one,
    // fills it from the file dialog. The first path box of a window holds its source: where a
    // dialog starts when its own box is empty, and what a destination's name is made from.
    struct PathBox {
        QLineEdit *box;
        QAbstractButton *browse; // nullptr: the path is typed or dropped
        FileRole role;
        Suggestion suggestion = Suggestion::None;
    };

    // The designed controls that the base works with.
    struct Controls {
        QLabel *gatePrompt; // "Введите пароль"
        QLabel *gateHint; // "По умолчанию" and the installation's default password
        QLineEdit *password; // the gate's password box
        QAbstractButton *gateOk; // the gate's "Ok"
        QAbstractButton *back; // "Назад"
        QLabel *statusLabel; // "Статус:"
        QLineEdit *status; // the status box
        QList<PathBox> paths; // a drop elsewhere on the window fills the first
        QList<QWidget *> working; // what the open gate shows, in this order, with the status box
        // The start buttons of the steps after the gate, which Enter in any box of a step
        // presses (see pressOnEnter()).
        QList<EnterPresses> starts;
    };

    // Applies the designed look, fills the gate's hint, lets the path boxes take dropped files
    // and their buttons browse, adds the progress strip, puts the focus in the password box,
    // makes the gate's "Ok" run Button1Click and "Назад" Button2Click, and Enter in a box
    // press the gate's "Ok" or the start button its step shows.
    void setUpOperation(const Controls &controls);
    // The same for a designed layout: every operation window has its gate in Label2, Label3,
    // Edit1 and Button1, its "Назад" in Button2 and its status box in Label7 and Edit6.
    template <typename Layout>
    void setUpOperation(
        Layout &ui, QList<PathBox> paths, QList<QWidget *> working, QList<EnterPresses> starts)
    {
        setUpOperation({ ui.Label2, ui.Label3, ui.Edit1, ui.Button1, ui.Button2, ui.Label7,
            ui.Edit6, std::move(paths), std::move(working), std::move(starts) });
    }

    // The gate's "Ok": when the typed password matches, hides the gate, shows the working
    // controls, in their order, and the status box, and puts the focus in the first box shown
    // that is still empty (the first box when all are filled).
    // A wrong password shows no message: the password box takes the focus, its text selected.
    void Button1Click();
    // "Назад": closes the window, which shows the menu again.
    void Button2Click();

    // Esc cancels a running pass, and otherwise does what "Назад" does.
    void escapePressed() override;
    // Closing the window ("Назад", the frame's close control) while a pass runs asks first:
    // the pass goes on (the default), or it is cancelled and the window closes once it stops.
    void closeEvent(QCloseEvent *event) override;

    // Shows `text` in the status box and tells it to a screen reader at once.
    void showStatus(const QString &text);
    // Puts `key` into `box` and tells it to a screen reader with the status, after `label`,
    // digit by digit.
    void showNewKey(QLineEdit *box, const QString &label, const QString &key);

    // The path in the window's first path box, its source (typed relative: from the user's home
    // folder).
    QString typedSource() const;
    // The path in `box`, a file the window writes beside `besideFile` (typed relative: from that
    // file's folder); throws BoxError when it is the password file, under any name.
    static QString typedDestination(QLineEdit *box, const QString &besideFile);
    // The same, once it may be written: refused as above, and asked about when it would replace
    // an existing file (see mayReplace()); nothing when the user keeps that file. Whenever the
    // start goes no further, the status says the window waits again: `waiting`.
    std::optional<QString> destinationToWrite(QLineEdit *box, const QString &besideFile,
        const QString &waiting = QStringLiteral("Ожидание"));

    // The button that starts the window's work, for the windows that take handed files, and
    // what brings it back when it is hidden between passes (see startHiddenHint()).
    void acceptHandedFiles(QAbstractButton *start, const QString &startHiddenHint = {})
    {
        m_start = start;
        m_startHiddenHint = startHiddenHint;
    }

    // Runs `work` with the window marked busy; while it runs (the pass drains the event queue),
    // a further call does nothing, so a click cannot start a second pass in the same window.
    void unlessBusy(const std::function<void()> &work);

    // Work that a start button begins: the button is hidden while it runs. When the work fails
    // or is cancelled, `undo` runs, the button comes back with the status "Ожидание" (and the
    // focus, if it had it), ready for a corrected retry, and the error goes on to the error
    // dialog.
    void runFromStart(QAbstractButton *start, const std::function<void()> &work,
        const std::function<void()> &undo = {});

    // Shows the progress strip for `total` bytes of work while the returned run lives.
    ProgressRun showProgress(qint64 total);

    // The window's key-length box, and the label under it that explains a correction.
    void setUpKeyLength(QLineEdit *box, QLabel *note);
    // The key length in the box (see readKeyLength()). A length out of range is corrected in
    // the box, and when the work of the start button ends, the label says to what and why and
    // the window's next announcements tell it too. Editing the box hides the label again.
    int readKeyLengthBox();

private:
    // The focus goes to the first box of the working controls that is empty, in the order the
    // window shows them from top to bottom (which is not always the tab order).
    void focusNextBoxToFill();
    // Shows the explanation of a correction made by readKeyLengthBox() during this start, and
    // has the announcements that follow in this handler tell it.
    void explainKeyLength();
    // `text` for a screen reader, with the explanation of a correction while it is due.
    QString toldWithNote(const QString &text) const;

    Controls m_controls{};
    ProgressStrip *m_progress = nullptr;
    bool m_busy = false;
    QAbstractButton *m_start = nullptr; // set by the windows that take handed files
    QString m_startHiddenHint;
    QString m_announcement; // what the status box said of the handed file last taken
    int m_finishedRuns = 0;
    bool m_closeWhenIdle = false; // the user chose to cancel the pass and close the window
    QLineEdit *m_keyLength = nullptr;
    QLabel *m_keyLengthNote = nullptr;
    QString m_keyLengthCorrection; // what the label says of the correction of this start
    bool m_keyLengthNoteDue = false; // the announcements of this handler tell it
};

} // namespace vanterel::gui
