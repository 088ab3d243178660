#pragma once

#include "app/handedfiles.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QMessageBox;

namespace vanterel::gui {

class OperationWindow;

// The files handed to the program, from its command line and by later starts, put into their
// windows one at a time in the order given: the next file goes in once the pass of the one
// before has succeeded and the window is ready for another start. A running pass is never
// disturbed, and a window the user is working in is never left for another: a file waits
// until its window is free and no other window is open, and the window that is open comes to
// the front. One note, kept up to date while files wait, says how many wait, what the first
// waits for and what frees it. Each file is checked again as it goes in, and the status box
// announces it with its place among all handed over so far ("Файл 1 из 4").
// Closing the window that holds a handed file ("Назад") drops the files still waiting for it;
// the note says so beforehand.
class HandedFileQueue : public QObject {
    Q_OBJECT
public:
    // The file windows are asked for when a file needs them, which makes them if need be.
    struct Windows {
        std::function<OperationWindow *()> cryptFile;
        std::function<OperationWindow *()> uncryptFile;
        QWidget *menu;
    };
    // More waiting than this and a hand-over is refused: memory stays bounded.
    static constexpr qsizetype kMaxWaiting = 10000;

    HandedFileQueue(const Windows &windows, QObject *parent = nullptr);

    void add(const QList<HandedFile> &files);
    qsizetype waiting() const { return m_waiting.size(); }

private:
    OperationWindow *windowOf(FileWindow window) const;
    // Forgets the window that held the last file once its pass has succeeded, and drops the
    // files still waiting for it once the user left it without one.
    void settle();
    // Puts the next file into its window when that window is free; looks again a moment later
    // while files wait.
    void offerNext();
    void bringToFront(QWidget *window) const;
    // Tells the user, without a dialog that would wait, why the waiting files cannot go in now:
    // shows the note, or brings the one shown up to date; closes it once none waits.
    void tellWhyWaiting();
    // The note's text; empty while no window is open to show it over.
    QString whyWaiting() const;
    // Tells the user that handed files were not taken, in a box that waits for nobody: one
    // box, the last refusal and how many there were while it was shown.
    void tellRefused(const QString &message);
    // The status of the handed file in its window: its place among all handed over.
    QString announcement() const;
    QWidget *openWindow() const; // the window the user sees, the menu included; null if none

    Windows m_windows;
    QList<HandedFile> m_waiting;
    OperationWindow *m_holder = nullptr; // the window holding the handed file last put in
    int m_holderRuns = 0; // its finished runs when the file went in
    int m_taken = 0; // files put in since the queue was last empty
    QTimer m_again;
    QPointer<QMessageBox> m_note;
    QPointer<QMessageBox> m_refusal;
    int m_refusals = 0; // while m_refusal is shown
};

} // namespace vanterel::gui
