#pragma once

// The program's dialogs: the error dialog that ends a failed click, the question before an
// existing file is replaced, and the file dialogs of the browse buttons. What an answer leads
// to is each dialog's own logic and always runs; only the wait for the user may be answered in
// advance, so that tests take every branch of it with no dialog on the screen.

#include <QString>

#include <functional>

class QLineEdit;
class QMessageBox;
class QWidget;

namespace vanterel::gui {

// The error dialog's two buttons.
enum class ErrorChoice {
    Continue, // "Продолжить" (closing the dialog too): the event loop goes on
    EndProgram, // "Завершить программу": the program ends with status 1, asking first if
                // that would lose work
};

// Shows an error that ended a click and returns the user's choice; ending the program is the
// caller's to do.
ErrorChoice reportError(const QString &message);
// Shows `message` in a box that waits for nobody, over `parent`, and returns at once: for what
// the user must hear about but no click of theirs failed for (a file handed to the program
// that it could not take), where a dialog's own event loop could run inside a pass or a
// socket's handler. `name` is what screen readers call it. The box goes when it is closed; the
// errors watched for in advance hear its message.
QMessageBox *showNotice(QWidget *parent, const QString &message, const QString &name);

// The two answers to "replace the existing file?".
enum class ReplaceChoice {
    Replace, // "Заменить"
    Keep, // "Отмена" (closing the dialog too): nothing is written
};

// Asks before `destination`, the file named in `box`, replaces an existing regular file; true
// when the work that reads `source` may go on. Nothing is asked when the path names no file yet
// or a device or a pipe (written through, not replaced); when `source` is no readable file or
// is the destination itself (the work refuses both, and a question first would be idle); or
// when the user picked this very path in the save dialog, which asked already: that answer
// counts for one replacement, and only while the box holds the picked path unedited.
bool mayReplace(QLineEdit *box, const QString &destination, const QString &source);

// The answers to the question before leaving would lose work.
enum class LeaveChoice {
    Stay, // "Остаться" (Esc and closing the dialog too): nothing is lost
    Leave, // the leaving button: the work is lost
    ShowKey, // "Показать ключ": the key that leaving would lose is shown instead
};

// Asks `question`, which says what leaving would lose; `leave` is the caption of the button
// that leaves anyway, and `offerKey` adds "Показать ключ". Staying is the default.
LeaveChoice askBeforeLeaving(
    QWidget *parent, const QString &question, const QString &leave, bool offerKey);

enum class FileRole {
    Open, // an existing file to read
    Save, // a file to create or replace; the dialog asks before replacing
};

// The name a destination dialog suggests for a file made from `source`.
enum class Suggestion {
    None,
    Encrypted, // the source's name with ".enc" added
    Decrypted, // the source's name without ".enc", or with ".dec" added
};
QString suggestedName(const QString &source, Suggestion suggestion);

// Where a file dialog starts: at the path in the box (its folder, its name selected); else in
// the folder of the window's source, with the suggested name; else in the folder of the file
// chosen last in this run, in any window; else at the user's home. Nothing is kept across runs.
QString dialogStart(const QString &current, const QString &source, Suggestion suggestion);

// Runs the file dialog from `start`; returns the chosen full path, or an empty string when the
// user cancelled.
QString chooseFile(QWidget *parent, FileRole role, const QString &start);

// Runs the file dialog for a browse button from `start` (see dialogStart()) and, when the user
// confirms, puts the chosen path into the box; the box stays as it was until the user chooses.
void browseInto(QLineEdit *box, FileRole role, const QString &start);

// --- Answers in advance ------------------------------------------------------------------------
// From answerDialogsInAdvance() on, no dialog waits for the user: each takes the next answer
// given for its kind or, when none is left, the answer Esc gives ("Продолжить"; "Отмена";
// "Остаться"; a cancelled file dialog). The questions before replacing and before leaving are
// both heard by questionAsked. The watchers hear what each dialog would have shown.
struct DialogWatch {
    std::function<void(const QString &message)> errorShown;
    std::function<void(const QString &question)> questionAsked;
    std::function<void(const QString &start)> fileDialogStarts;
};
void answerDialogsInAdvance(DialogWatch watch);
void answerDialogsInAdvance(std::function<void(const QString &message)> errorShown);
void setNextAnswer(ErrorChoice choice);
void setNextAnswer(ReplaceChoice choice);
void setNextAnswer(LeaveChoice choice);
void setNextAnswer(const QString &chosenPath); // an empty path cancels
// The dialogs wait for the user again; answers not taken are dropped.
void stopAnsweringInAdvance();

} // namespace vanterel::gui
