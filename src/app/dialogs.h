#pragma once

// The program's dialogs: the error dialog that ends a failed click and the file dialogs of the
// browse buttons. What an answer leads to is each dialog's own logic and always runs; only the
// wait for the user may be answered in advance, so that tests take every branch of it with no
// dialog on the screen.

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace vanterel::gui {

// The error dialog's two buttons.
enum class ErrorChoice {
    Continue, // "Продолжить" (closing the dialog too): the event loop goes on
    EndProgram, // "Завершить программу": running passes stop, the program ends with status 1
};

// Shows an error that ended a click and acts on the user's choice.
void reportError(const QString &message);

enum class FileRole {
    Open, // an existing file to read
    Save, // a file to create or replace; the dialog asks before replacing
};

// Runs the file dialog; returns the chosen full path, or an empty string when the user
// cancelled. An empty `current` starts the dialog at the user's home.
QString chooseFile(QWidget *parent, FileRole role, const QString &current);

// Runs the file dialog for a browse button and, when the user confirms, puts the chosen path
// into the box.
void browseInto(QLineEdit *box, FileRole role);

// --- Answers in advance ------------------------------------------------------------------------
// From answerDialogsInAdvance() on, no dialog waits for the user: each takes the next answer
// given for its kind or, when none is left, the answer Esc gives ("Продолжить"; a cancelled
// file dialog). `errorShown` hears the message of every error dialog.
void answerDialogsInAdvance(std::function<void(const QString &message)> errorShown);
void setNextAnswer(ErrorChoice choice);
void setNextAnswer(const QString &chosenPath); // an empty path cancels
// The dialogs wait for the user again; answers not taken are dropped.
void stopAnsweringInAdvance();

} // namespace vanterel::gui
